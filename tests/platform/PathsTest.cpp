// Looking at paths before writing: what a path names and whether two name
// the same file, whether a file or folders could be created there (as root
// and as nobody), the digest that reads regular files only, and the
// standard descriptors a program opens at its start.
#include <gtest/gtest.h>

// Windows has its own table of cases (PathsWin32Test.cpp): no FIFOs, device
// nodes, fork or setuid there.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Sha256.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// AsNobody switches the child to this user and group id, so that permission checks apply which
// root would skip.
constexpr uid_t Nobody = 65534;

// Resolves symbolic links, so an expected resolved path matches however the temporary folder is
// reached.
std::string RealPathOf(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Runs `check` in a child process as user and group nobody; returns what it
// returned (an errno-style status), or fails the test when the child could
// not become nobody.
int AsNobody(const std::function<int()>& check) {
    // The child reports its result through this pipe, since a return value cannot cross the fork.
    int result[2];
    if (::pipe(result) != 0) {
        ADD_FAILURE() << "no pipe";
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        // The group goes first, because once the user is no longer root setgid would be refused.
        // Exit 90 marks a child that could not switch.
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) _exit(90);
        const int status = check();
        // The child uses _exit, not exit, so it runs none of the parent's exit handlers and
        // flushes none of its copied output buffers; exit 91 marks a failed write.
        if (::write(result[1], &status, sizeof status) != sizeof status) _exit(91);
        _exit(0);
    }
    ::close(result[1]);
    int status = -1;
    // The parent has closed its own write end, so read comes back short when the child exits
    // without writing, instead of waiting. A failed fork also counts as no result.
    const bool got = child > 0 && ::read(result[0], &status, sizeof status) == sizeof status;
    ::close(result[0]);
    int exit = 0;
    if (child > 0) ::waitpid(child, &exit, 0);
    if (!got) ADD_FAILURE() << "the child could not become nobody (exit status " << exit << ")";
    // On failure status stays -1, which no row expects, so the row's comparison fails as well.
    return status;
}

// A folder that nobody may search but not write, and one anybody may write.
struct Folders {
    TempDir dir;
    std::string closed, open;
    // The temporary folder is set to 0755 so nobody can reach the folders inside it. closed lets
    // nobody search but not write, and open lets anybody write.
    Folders() : closed(dir.File("closed")), open(dir.File("open")) {
        ::chmod(dir.Path().c_str(), 0755);
        std::filesystem::create_directory(closed);
        std::filesystem::create_directory(open);
        ::chmod(closed.c_str(), 0755);
        ::chmod(open.c_str(), 0777);
    }
};

struct InspectCase {
    const char* name;
    std::function<void(const std::string& path, const TempDir& dir)> make;  // makes `path`
    bool exists;
    bool isSymlink;
    PathKind kind;
};

void MakeRegular(const std::string& path, const TempDir&) { WriteFileBytes(path, {1, 2, 3}); }

// A symbolic link to a FIFO is reported as a link of kind Fifo, while a link to a regular file has
// a kind of its own. A dangling link does not exist but is still a link, and a hard link is a
// plain regular file. The device rows need root for mknod.
TEST(PathsTest, InspectsEveryKindOfPath) {
    const InspectCase cases[] = {
        {"regular file", MakeRegular, true, false, PathKind::Regular},
        {"symbolic link to a regular file",
         [](const std::string& path, const TempDir& dir) {
             WriteFileBytes(dir.File("target"), {1});
             ASSERT_EQ(::symlink("target", path.c_str()), 0);
         },
         true, true, PathKind::SymlinkToRegular},
        {"hard link",
         [](const std::string& path, const TempDir& dir) {
             WriteFileBytes(dir.File("first"), {1});
             ASSERT_EQ(::link(dir.File("first").c_str(), path.c_str()), 0);
         },
         true, false, PathKind::Regular},
        {"FIFO", [](const std::string& path, const TempDir&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, true,
         false, PathKind::Fifo},
        {"character device",
         [](const std::string& path, const TempDir&) {
             ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0)
                 << "mknod failed (the tests run as root): " << std::strerror(errno);
         },
         true, false, PathKind::CharacterDevice},
        {"block device",
         [](const std::string& path, const TempDir&) {
             ASSERT_EQ(::mknod(path.c_str(), S_IFBLK | 0644, makedev(7, 200)), 0)
                 << "mknod failed (the tests run as root): " << std::strerror(errno);
         },
         true, false, PathKind::BlockDevice},
        {"folder", [](const std::string& path, const TempDir&) { std::filesystem::create_directory(path); }, true,
         false, PathKind::Directory},
        {"symbolic link to a FIFO",
         [](const std::string& path, const TempDir& dir) {
             ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
             ASSERT_EQ(::symlink("fifo", path.c_str()), 0);
         },
         true, true, PathKind::Fifo},
        {"missing file in an existing folder", [](const std::string&, const TempDir&) {}, false, false, PathKind::None},
        {"dangling symbolic link",
         [](const std::string& path, const TempDir&) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }, false,
         true, PathKind::None},
    };
    for (const InspectCase& c : cases) {
        // Each row gets a fresh folder, so names such as target do not collide across rows.
        TempDir dir;
        const std::string path = dir.File("the.qvt");
        c.make(path, dir);
        const PathFacts facts = InspectPath(path);
        EXPECT_EQ(facts.exists, c.exists) << c.name;
        EXPECT_EQ(facts.isSymlink, c.isSymlink) << c.name;
        EXPECT_EQ(facts.kind, c.kind) << c.name;
        if (c.exists) {
            struct stat info;
            // stat follows links, so the identity expected for a link is its target's device and
            // inode.
            ASSERT_EQ(::stat(path.c_str(), &info), 0) << c.name;
            EXPECT_EQ(facts.identity, (FileIdentity{info.st_dev, info.st_ino})) << c.name;
            EXPECT_EQ(facts.error, 0) << c.name;
        } else {
            // For a missing path, the resolved path is the canonical folder plus the name, and the
            // error is ENOENT.
            EXPECT_EQ(facts.resolved, RealPathOf(dir.Path()) + "/the.qvt") << c.name;
            EXPECT_EQ(facts.error, ENOENT) << c.name;
        }
    }
    // A name with an embedded NUL, which C calls would cut short, is refused with EINVAL.
    EXPECT_EQ(InspectPath(std::string("a\0b", 3)).error, EINVAL);
}

// Paths name the same file by identity where it exists, by resolved path
// where it does not, whatever way they are spelled.
TEST(PathsTest, SameFileByIdentityOrByResolvedPath) {
    TempDir dir;
    WriteFileBytes(dir.File("a.qvt"), {1});
    WriteFileBytes(dir.File("b.qvt"), {1});
    ASSERT_EQ(::link(dir.File("a.qvt").c_str(), dir.File("hard.qvt").c_str()), 0);
    ASSERT_EQ(::symlink("a.qvt", dir.File("soft.qvt").c_str()), 0);
    std::filesystem::create_directory(dir.File("sub"));
    // alias is a link to the folder sub, so paths through it name the same place even where no
    // file exists yet.
    ASSERT_EQ(::symlink("sub", dir.File("alias").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir.File("a.qvt"), dir.File("hard.qvt"), true},
        {dir.File("a.qvt"), dir.File("soft.qvt"), true},
        {dir.File("a.qvt"), dir.File("sub/../a.qvt"), true},
        {dir.File("a.qvt"), dir.File("b.qvt"), false},
        {dir.File("sub/new.qvt"), dir.File("alias/new.qvt"), true},
        {dir.File("sub/new.qvt"), dir.File("./sub//new.qvt"), true},
        {dir.File("sub/new.qvt"), dir.File("sub/other.qvt"), false},
        {dir.File("new/deeper/x.qvt"), dir.File("new/./deeper/x.qvt"), true},
        {dir.File("a.qvt"), dir.File("a.qvt.missing"), false},
    };
    // Rows where both files exist compare by identity: hard links, soft links and .. steps. Rows
    // with missing files compare resolved paths, which works even for new/deeper, where neither
    // folder exists. a.qvt and a.qvt.missing differ.
    for (const auto& c : cases) EXPECT_EQ(SameFile(InspectPath(c.a), InspectPath(c.b)), c.same) << c.a << " " << c.b;
}

struct CreatableCase {
    const char* name;
    std::string path;
    bool asNobody;
    int expected;
};

// The errno a create would give, checked without creating anything, as
// root and, where permissions matter, as nobody.
TEST(PathsTest, CheckCreatableGivesTheErrnoACreateWould) {
    Folders folders;
    const TempDir& dir = folders.dir;
    WriteFileBytes(dir.File("file"), {1});
    std::filesystem::create_directory(dir.File("taken"));
    ASSERT_EQ(::symlink("taken", dir.File("link").c_str()), 0);
    // Root would pass the permission rows, so those run in a nobody child. An existing file and a
    // link to a folder give 0, because creating replaces them; a folder, or a name ending in a
    // slash, gives EISDIR.
    const CreatableCase cases[] = {
        {"new name in a folder", dir.File("new.qvt"), false, 0},
        {"existing file", dir.File("file"), false, 0},
        {"name too long for the folder", dir.File(std::string(300, 'n')), false, ENAMETOOLONG},
        {"path too long", dir.File(std::string(5000, 'p')), false, ENAMETOOLONG},
        {"no folder", dir.File("nofolder/x.qvt"), false, ENOENT},
        {"folder is a file", dir.File("file/x.qvt"), false, ENOTDIR},
        {"a folder has the name", dir.File("taken"), false, EISDIR},
        {"a link to a folder has the name: the link is replaced", dir.File("link"), false, 0},
        {"name ends in a slash", dir.File("new/"), false, EISDIR},
        {"NUL in the name", std::string("a\0b", 3), false, EINVAL},
        {"folder nobody may not write", folders.closed + "/x.qvt", true, EACCES},
        {"folder anybody may write, as nobody", folders.open + "/x.qvt", true, 0},
    };
    // The listings before and after show that no check created or removed anything.
    const std::vector<std::string> before = dir.List();
    for (const CreatableCase& c : cases) {
        const int got = c.asNobody ? AsNobody([&] { return CheckCreatable(c.path); }) : CheckCreatable(c.path);
        EXPECT_EQ(got, c.expected) << c.name << ": " << std::strerror(got);
    }
    EXPECT_EQ(dir.List(), before);
}

// Each row checks first and then creates. Both must give the same errno, the check must leave the
// folder as it was, and creating an existing folder again succeeds.
TEST(PathsTest, CreatesFoldersAndChecksThemFirst) {
    Folders folders;
    const TempDir& dir = folders.dir;
    WriteFileBytes(dir.File("file"), {1});
    const struct {
        const char* name;
        std::string path;
        bool asNobody;
        int expected;
    } cases[] = {
        {"existing folder", dir.Path(), false, 0},
        {"three missing levels", dir.File("a/b/c"), false, 0},
        {"under a file", dir.File("file/a"), false, ENOTDIR},
        {"the path is a file", dir.File("file"), false, ENOTDIR},
        {"a level too long", dir.File("a/" + std::string(300, 'n') + "/c"), false, ENAMETOOLONG},
        {"NUL in the name", std::string("a\0b", 3), false, EINVAL},
        {"under a folder nobody may not write", folders.closed + "/a/b", true, EACCES},
        {"under a folder anybody may write, as nobody", folders.open + "/a/b", true, 0},
    };
    for (const auto& c : cases) {
        // The folder is listed per row, since an earlier row's CreateFolders may have made
        // folders.
        const std::vector<std::string> before = dir.List();
        const int checked =
            c.asNobody ? AsNobody([&] { return CheckFoldersCreatable(c.path); }) : CheckFoldersCreatable(c.path);
        EXPECT_EQ(checked, c.expected) << c.name;
        EXPECT_EQ(dir.List(), before) << c.name << ": the check created something";
        // The nobody rows create in a child too, so the folders are made with nobody's rights.
        const int created = c.asNobody ? AsNobody([&] { return CreateFolders(c.path); }) : CreateFolders(c.path);
        EXPECT_EQ(created, c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_TRUE(std::filesystem::is_directory(c.path)) << c.name;
            EXPECT_EQ(CreateFolders(c.path), 0) << c.name << ": again";
        }
    }
}

// A row for DigestRegularFile: make returns the path to digest, and expectedSize, when set, must
// match the file's size.
struct DigestCase {
    const char* name;
    std::function<std::string(const TempDir& dir)> make;  // returns the path
    std::optional<uint64_t> expectedSize;
    int status;
    PathKind kind;
};

// Only regular files are read; a FIFO without a writer, a device or a
// folder is refused at once, and a size other than the expected one is
// refused without hashing.
TEST(PathsTest, DigestReadsRegularFilesOnly) {
    const std::vector<uint8_t> bytes{'a', 'b', 'c'};
    // The SHA-256 expected for the three bytes abc.
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const auto regular = [&](const TempDir& dir) {
        WriteFileBytes(dir.File("r.qvt"), bytes);
        return dir.File("r.qvt");
    };
    // A FIFO without a writer must be refused by its kind rather than waited on. A size mismatch
    // gives SizeDiffers and no digest.
    const DigestCase cases[] = {
        {"regular file", regular, std::nullopt, 0, PathKind::Regular},
        {"regular file of the expected size", regular, 3, 0, PathKind::Regular},
        {"size differs", regular, 4, SizeDiffers, PathKind::Regular},
        {"symbolic link to a regular file",
         [&](const TempDir& dir) {
             regular(dir);
             EXPECT_EQ(::symlink("r.qvt", dir.File("link").c_str()), 0);
             return dir.File("link");
         },
         std::nullopt, 0, PathKind::SymlinkToRegular},
        {"FIFO without a writer",
         [](const TempDir& dir) {
             EXPECT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
             return dir.File("fifo");
         },
         std::nullopt, NotARegularFile, PathKind::Fifo},
        {"zero device",
         [](const TempDir& dir) {
             EXPECT_EQ(::mknod(dir.File("zero").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0)
                 << "mknod failed (the tests run as root): " << std::strerror(errno);
             return dir.File("zero");
         },
         std::nullopt, NotARegularFile, PathKind::CharacterDevice},
        {"folder", [](const TempDir& dir) { return dir.Path(); }, std::nullopt, NotARegularFile, PathKind::Directory},
        {"missing", [](const TempDir& dir) { return dir.File("missing"); }, std::nullopt, ENOENT, PathKind::None},
        {"NUL in the name", [](const TempDir&) { return std::string("a\0b", 3); }, std::nullopt, EINVAL,
         PathKind::None},
    };
    for (const DigestCase& c : cases) {
        TempDir dir;
        const FileDigest digest = DigestRegularFile(c.make(dir), c.expectedSize);
        EXPECT_EQ(digest.status, c.status) << c.name;
        EXPECT_EQ(digest.kind, c.kind) << c.name;
        // The digest is empty whenever status is not 0.
        EXPECT_EQ(digest.sha256, c.status == 0 ? abc : "") << c.name;
        // The size read is reported for regular files and links to them even when it differs from
        // the expected one, as in the size-differs row.
        if (c.kind == PathKind::Regular || c.kind == PathKind::SymlinkToRegular) {
            EXPECT_EQ(digest.size, 3u) << c.name;
        }
    }
}

// With stdout and stderr closed, the program's first file must not take
// their numbers: they are opened on the null device first.
TEST(ProcessTest, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
    // Runs in a child, because closing stdout and stderr would disturb the test runner.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(1);
        ::close(2);
        // Exit codes tell the parent where the child failed: 10 for the call, 21 or 22 for a
        // descriptor not on the null device, and 30 for a new file landing on 1 or 2.
        if (OpenMissingStandardDescriptors() != 0) _exit(10);
        for (int fd : {1, 2}) {
            // readlink does not end its result with a NUL, so the buffer starts zeroed and one
            // byte is kept free.
            char target[64] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            if (::readlink(link.c_str(), target, sizeof target - 1) < 0 || std::string(target) != "/dev/null")
                _exit(20 + fd);
        }
        // open takes the lowest free descriptor, so it returns above 2 only when 0, 1 and 2 are
        // all in use.
        const int next = ::open("/proc/self/stat", O_RDONLY);
        _exit(next > 2 ? 0 : 30);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace orvandel
#endif
