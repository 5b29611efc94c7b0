// Paths on Windows: '\' and '/' both separate folders, names are the same
// whatever their case, a file is known by its volume and file index, and
// the null device is a device. The POSIX table is PathsTest.cpp.
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

TEST(PathsWin32Test, InspectsFilesFoldersAndTheNullDevice) {
    TempDir dir;
    test::WriteFileBytes(dir.File("a.qvt"), {1, 2, 3});
    std::filesystem::create_directory(dir.File("sub"));
    const struct {
        const char* name;
        std::string path;
        bool exists;
        PathKind kind;
    } cases[] = {
        {"a file", dir.File("a.qvt"), true, PathKind::Regular},
        {"a file, '\\' separated", dir.Path() + "\\a.qvt", true, PathKind::Regular},
        {"a folder", dir.File("sub"), true, PathKind::Directory},
        {"the null device", "NUL", true, PathKind::CharacterDevice},
        {"nothing", dir.File("none.qvt"), false, PathKind::None},
    };
    for (const auto& c : cases) {
        const PathFacts facts = InspectPath(c.path);
        EXPECT_EQ(facts.exists, c.exists) << c.name;
        EXPECT_EQ(facts.kind, c.kind) << c.name;
        EXPECT_FALSE(facts.isSymlink) << c.name;
        // A missing path still has to give ENOENT and a non-empty resolved form, so a caller can
        // name it in a message.
        if (!c.exists) {
            EXPECT_EQ(facts.error, ENOENT) << c.name;
            EXPECT_FALSE(facts.resolved.empty()) << c.name;
        }
    }
    // The string is built with an explicit length of 3 so that the embedded zero stays in it.
    // InspectPath must then report EINVAL instead of looking at the name "a".
    EXPECT_EQ(InspectPath(std::string("a\0b", 3)).error, EINVAL);
}

// SameFile compares two InspectPath results. A hard link shares the original's volume and file
// index. Names that do not exist are expected to match when they differ only in case, in separator
// or by a ".." step. Two different missing names, or a missing name and an existing file, are
// expected not to match.
TEST(PathsWin32Test, SameFileWithoutCaseAndWithEitherSeparator) {
    TempDir dir;
    test::WriteFileBytes(dir.File("a.qvt"), {1});
    test::WriteFileBytes(dir.File("b.qvt"), {1});
    std::filesystem::create_directory(dir.File("sub"));
    // CreateHardLinkW takes wide strings, so each name is passed through std::filesystem::path to
    // get wchar_t text. The new link is the first argument and the existing file is the second.
    ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(dir.File("hard.qvt")).c_str(),
                                std::filesystem::path(dir.File("a.qvt")).c_str(), nullptr));
    const struct {
        const char* name;
        std::string a, b;
        bool same;
    } cases[] = {
        {"a hard link", dir.File("a.qvt"), dir.File("hard.qvt"), true},
        {"another case", dir.File("a.qvt"), dir.File("A.QVT"), true},
        {"another file", dir.File("a.qvt"), dir.File("b.qvt"), false},
        {"new names without case", dir.File("s_OrdCor.qvt"), dir.File("S_ORDCOR.qvt"), true},
        {"new names, either separator", dir.File("sub/x.qvt"), dir.Path() + "\\sub\\x.qvt", true},
        {"new names through ..", dir.File("sub/../x.qvt"), dir.File("x.qvt"), true},
        {"new names that differ", dir.File("x.qvt"), dir.File("y.qvt"), false},
        {"a file and a new name", dir.File("a.qvt"), dir.File("x.qvt"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameFile(InspectPath(c.a), InspectPath(c.b)), c.same) << c.name;
}

// A result of 0 means a create would succeed, and an existing file also gives 0. Each failing row
// expects the errno that the create itself would give. Examples are a file used as a folder
// (ENOTDIR), a folder under the name (EISDIR) and '?' in a name (EINVAL).
TEST(PathsWin32Test, CheckCreatableGivesTheErrnoACreateWould) {
    TempDir dir;
    test::WriteFileBytes(dir.File("file"), {1});
    std::filesystem::create_directory(dir.File("taken"));
    const struct {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"a new name", dir.File("new.qvt"), 0},
        {"an existing file", dir.File("file"), 0},
        {"'\\' separated", dir.Path() + "\\new.qvt", 0},
        {"no folder", dir.File("none/new.qvt"), ENOENT},
        {"the folder is a file", dir.File("file/new.qvt"), ENOTDIR},
        {"a folder has the name", dir.File("taken"), EISDIR},
        {"ends in a separator", dir.File("taken") + "\\", EISDIR},
        {"a character no name may hold", dir.File("a?b.qvt"), EINVAL},
        {"a name too long", dir.File(std::string(256, 'n')), ENAMETOOLONG},
        {"a NUL", dir.File(std::string("a\0b", 3)), EINVAL},
        {"empty", "", ENOENT},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckCreatable(c.path), c.error) << c.name;
    // The listing after all rows shows that CheckCreatable made nothing on disk. Only the two
    // entries set up above remain.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"file", "taken"}));
}

TEST(PathsWin32Test, CreatesFoldersWithEitherSeparator) {
    TempDir dir;
    test::WriteFileBytes(dir.File("file"), {1});
    const std::string nested = dir.Path() + "\\one/two\\three";
    // CheckFoldersCreatable only checks the path, which the next expectation confirms because
    // "one" is still absent afterwards.
    EXPECT_EQ(CheckFoldersCreatable(nested), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("one")));
    EXPECT_EQ(CreateFolders(nested), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("one/two/three")));
    EXPECT_EQ(CreateFolders(nested), 0);  // there already
    // "file" is a regular file, so neither the check nor the create can pass through it. Both give
    // ENOTDIR.
    EXPECT_EQ(CheckFoldersCreatable(dir.File("file/sub")), ENOTDIR);
    EXPECT_EQ(CreateFolders(dir.File("file/sub")), ENOTDIR);
    // A single folder name of 256 characters makes the check give ENAMETOOLONG.
    EXPECT_EQ(CheckFoldersCreatable(dir.File(std::string(256, 'n'))), ENAMETOOLONG);
}

TEST(PathsWin32Test, DigestReadsRegularFilesOnly) {
    TempDir dir;
    test::WriteFileBytes(dir.File("abc"), {'a', 'b', 'c'});
    std::filesystem::create_directory(dir.File("sub"));
    // DigestRegularFile returns a status, the byte count and the SHA-256 as lowercase hex. A
    // status of 0 means the digest is valid.
    const FileDigest abc = DigestRegularFile(dir.File("abc"));
    EXPECT_EQ(abc.status, 0);
    EXPECT_EQ(abc.size, 3u);
    // This is the lowercase hex SHA-256 of the three bytes 'a', 'b', 'c' written above.
    EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The second argument is the size the caller expects. The file holds 3 bytes but 4 are asked
    // for, so the status is SizeDiffers.
    EXPECT_EQ(DigestRegularFile(dir.File("abc"), 4).status, SizeDiffers);
    // The null device and a folder give the NotARegularFile status, not an errno, while a missing
    // file gives the OS errno ENOENT.
    EXPECT_EQ(DigestRegularFile("NUL").status, NotARegularFile);
    EXPECT_EQ(DigestRegularFile(dir.File("sub")).status, NotARegularFile);
    EXPECT_EQ(DigestRegularFile(dir.File("none")).status, ENOENT);
}

} // namespace
} // namespace orvandel
#endif
