/*
 * Tests the platform layer of files, outputs, mappings, messages and progress. File reports open
 * failures as errno values and throws FileException from operations on an open file. fault::Scoped
 * arms a one-time failure of a chosen operation, optionally only for one file name and after a
 * number of passing calls, and disarms it when it leaves scope. OutputFile keeps data away from
 * the final name until Commit, and the tests check that failures leave nothing behind. Messages
 * and progress windows are captured by recording sinks installed with ScopedMessageSink and
 * ScopedProgressSink, and the tests compare what was recorded.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <sysinfoapi.h>
#else
#include <unistd.h>
#endif

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/MappedFile.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"
#include "platform/Progress.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(FileTest, OpenMissingFileReturnsOsError) {
    TempDir dir;
    File file;
    // Open returns the errno instead of throwing, and a failed open leaves the File closed.
    EXPECT_EQ(file.Open(dir.File("missing.qvt"), File::Mode::Read), ENOENT);
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileTest, ReadsShortAtEndAndReportsNameWithoutFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("a.qvt"), {1, 2, 3});
    File file;
    ASSERT_EQ(file.Open(dir.File("a.qvt"), File::Mode::Read), 0);
    EXPECT_EQ(file.GetLength(), 3u);
    uint8_t buffer[8] = {};
    // The buffer holds 8 bytes but the file has 3, so the first Read returns 3 and the next
    // returns 0 at the end. Seek(1) then makes a one-byte read return the second byte, 2.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    file.Seek(1);
    EXPECT_EQ(file.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 2);
    // GetFileName drops the folder part of the path that was opened.
    EXPECT_EQ(file.GetFileName(), "a.qvt");
}

TEST(FileTest, SeamFailsChosenOperationWithChosenError) {
    TempDir dir;
    std::string path = dir.File("out.bin");
    {
        // A failure armed for Create is returned as the errno from Open, not thrown.
        fault::Scoped armed(fault::Operation::Create, ENOSPC, "out.bin");
        File file;
        EXPECT_EQ(file.Open(path, File::Mode::Create), ENOSPC);
    }
    File file;
    // The seam was disarmed when the previous scope ended, so the same Create now succeeds.
    ASSERT_EQ(file.Open(path, File::Mode::Create), 0);
    {
        // The last argument lets one matching call through, so only the second Write fails. It
        // throws a FileException carrying EIO and FileOperation::Write.
        fault::Scoped armed(fault::Operation::Write, EIO, "out.bin", 1);
        file.Write("ab", 2);  // the first write passes
        try {
            file.Write("cd", 2);
            FAIL() << "the second write must fail";
        } catch (const FileException& e) {
            EXPECT_EQ(e.OsError(), EIO);
            EXPECT_EQ(e.Operation(), FileOperation::Write);
        }
        file.Write("ef", 2);  // armed failures fire once
    }
#ifdef EDQUOT
    // No file name is given here, so the failure applies to whichever file closes next.
    fault::Scoped armed(fault::Operation::Close, EDQUOT);
#else
    fault::Scoped armed(fault::Operation::Close, ENOSPC);  // Windows has no quotas' errno
#endif
    EXPECT_THROW(file.Close(), FileException);
    // Close throws, yet the File still ends up closed.
    EXPECT_FALSE(file.IsOpen());
}

TEST(OutputFileTest, NothingUnderFinalNameUntilCommit) {
    TempDir dir;
    std::string path = dir.File("new.qvt");
    {
        OutputFile out;
        ASSERT_EQ(out.Create(path), 0);
        out.Write("abc", 3);
        // Data written before Commit is not visible under the final name.
        EXPECT_FALSE(test::FileExists(path));
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
    {
        OutputFile out;
        ASSERT_EQ(out.Create(path), 0);
        out.Write("xyz!", 4);
    }  // destroyed without commit
    // The dropped second output leaves the committed bytes untouched. The listing shows that no
    // temporary name is left behind either.
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"new.qvt"});
}

TEST(OutputFileTest, CommitReplacesSymlinkWithoutWritingThroughIt) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    TempDir dir;
    std::string target = dir.File("input.qvt");
    WriteFileBytes(target, {9, 9});
    std::string link = dir.File("link.qvt");
    // link.qvt points at input.qvt.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    OutputFile out;
    ASSERT_EQ(out.Create(link), 0);
    out.Write("new", 3);
    out.Commit();
    // Commit replaces the link itself. The target keeps its bytes 9, 9 and the link path becomes a
    // regular file holding "new".
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{9, 9}));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(link), (std::vector<uint8_t>{'n', 'e', 'w'}));
#endif
}

TEST(OutputFileTest, FailuresCarryOsErrorAndLeaveNoTemporaryFile) {
    TempDir dir;
    std::string folderName = dir.File("taken.qvt");
    std::filesystem::create_directory(folderName);
    {
        OutputFile out;
        // Create succeeds even though a folder has the name. The conflict shows up only at Commit,
        // as a Rename failure with EISDIR.
        ASSERT_EQ(out.Create(folderName), 0);
        out.Write("x", 1);
        try {
            out.Commit();
            FAIL();
        } catch (const FileException& e) {
            EXPECT_EQ(e.Operation(), FileOperation::Rename);
            EXPECT_EQ(e.OsError(), EISDIR);
        }
    }
    {
        OutputFile out;
        // Both a 300-character name and a missing folder are refused at Create with an errno, so
        // nothing is created.
        EXPECT_EQ(out.Create(dir.File(std::string(300, 'n'))), ENAMETOOLONG);
        EXPECT_EQ(out.Create(dir.File("nofolder/x.qvt")), ENOENT);
    }
    {
        // The Rename failure is armed with no file name, so the Commit of r.qvt throws.
        fault::Scoped armed(fault::Operation::Rename, EXDEV);
        OutputFile out;
        ASSERT_EQ(out.Create(dir.File("r.qvt")), 0);
        EXPECT_THROW(out.Commit(), FileException);
    }
    // After all three failed outputs only the folder is left, so none of them left a temporary or
    // a final file.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"taken.qvt"});
}

TEST(OutputFileTest, GatheredWriteKeepsPieceOrder) {
    TempDir dir;
    OutputFile out;
    ASSERT_EQ(out.Create(dir.File("g.bin")), 0);
    std::vector<uint8_t> expected;
    std::vector<std::vector<uint8_t>> pieces;
    // There are 3000 pieces of 1 + i % 7 bytes, each filled with i cut to one byte. For example,
    // piece 8 is two bytes of value 8.
    for (int i = 0; i < 3000; ++i) pieces.push_back(std::vector<uint8_t>(1 + i % 7, static_cast<uint8_t>(i)));
    std::vector<ByteSpan> spans;
    for (auto& piece : pieces) {
        spans.push_back({piece.data(), piece.size()});
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    // WriteGathered must append the pieces in array order.
    out.WriteGathered(spans.data(), spans.size());
    out.Commit();
    EXPECT_EQ(ReadFileBytes(dir.File("g.bin")), expected);
}

TEST(MappedFileTest, MapsWholeFileAndRefusesEmptyOne) {
    TempDir dir;
    WriteFileBytes(dir.File("m"), {5, 6, 7});
    WriteFileBytes(dir.File("empty"), {});
    File file;
    ASSERT_EQ(file.Open(dir.File("m"), File::Mode::Read), 0);
    MappedFile map;
    // Mapping with the full length gives a view of all 3 bytes.
    ASSERT_EQ(map.Map(file, file.GetLength()), 0);
    EXPECT_EQ(map.Size(), 3u);
    EXPECT_EQ(map.Data()[2], 7);
    File empty;
    ASSERT_EQ(empty.Open(dir.File("empty"), File::Mode::Read), 0);
    MappedFile none;
    // Mapping an empty file with length 0 fails with a nonzero result and leaves nothing mapped.
    EXPECT_NE(none.Map(empty, 0), 0);
    EXPECT_FALSE(none.IsMapped());
}

// Dropping a view's mappings, whole pages or a ragged range, anywhere in the
// view or past its end, never changes what it shows; reads at an offset get
// the same bytes, and a read past the end says so.
TEST(MappedFileTest, ReleasedPagesReadTheSameAndReadsAtAnOffsetMatch) {
    TempDir dir;
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
#else
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
#endif
    // The file is five pages plus 123 bytes, so it ends partway through a page.
    std::vector<uint8_t> bytes(5 * page + 123);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
    WriteFileBytes(dir.File("v"), bytes);
    File file;
    ASSERT_EQ(file.Open(dir.File("v"), File::Mode::Read), 0);
    MappedFile view;
    ASSERT_EQ(view.Map(file, file.GetLength()), 0);
    const std::pair<uint64_t, uint64_t> releases[] = {
        {0, page}, {page + 1, 2 * page}, {0, bytes.size()}, {4 * page, UINT64_MAX}, {bytes.size(), 5}, {7, 0}};
    for (auto [offset, length] : releases) {
        view.Release(offset, length);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), view.Data())) << offset << "+" << length;
    }

    std::vector<uint8_t> got(page + 10);
    // ReadAt returns a bool. This read of page + 10 bytes starts 5 bytes before the end of page 3
    // and so crosses two pages.
    ASSERT_TRUE(file.ReadAt(got.data(), got.size(), 3 * page - 5));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(3 * page - 5)));
    // Starting 3 bytes before the end, the read cannot supply page + 10 bytes and returns false.
    EXPECT_FALSE(file.ReadAt(got.data(), got.size(), bytes.size() - 3));
    // A File that was never opened also returns false.
    EXPECT_FALSE(File().ReadAt(got.data(), 1, 0));
}

// A failure with an OS error code keeps its text and code and names the
// file and the system's words for the code.
TEST(MessageTest, OsErrorNamesTheFileAndTheErrorInWords) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // ReportOsError appends the code to the text, then in parentheses the file name and the
    // system's words for the code. A code of -1 gets "the system gave no reason".
    ReportOsError("Error opening file; microsoft error code:", ENOENT, "nosuch.qvt");
    ReportOsError("Write failed, Error = ", EFBIG, "/data/run_DupRem.qvt");
    ReportOsError("Write failed, Error = ", -1, "a.qvt");
    EXPECT_EQ(sink.messages,
              (std::vector<std::string>{"Error opening file; microsoft error code:2 (nosuch.qvt: No such file or directory)",
                                        "Write failed, Error = 27 (/data/run_DupRem.qvt: File too large)",
                                        "Write failed, Error = -1 (a.qvt: the system gave no reason)"}));
    // A FileException's what() names the operation in lower case and the file, then repeats the
    // code with the same parenthesised part.
    EXPECT_EQ(std::string(FileException(ENOSPC, FileOperation::Write, "out.qvt").what()),
              "file write failed on out.qvt, error 28 (out.qvt: No space left on device)");
}

TEST(MessageTest, FormatsTextAndNumber) {
    struct Case {
        std::string text;
        int64_t value;
        std::string expected;
    };
    const std::string long600(600, 'x');
    // The value is printed as a full 64-bit decimal, as the rows above INT32_MAX and at INT64_MIN
    // show. The 600-character text is cut to 479 characters before the number, giving 480 in all.
    // An empty text leaves just the number.
    const Case cases[] = {
        {"Empty File.  NumRecs = 0.", 0, "Empty File.  NumRecs = 0."},
        {"Error creating file mapping, last error = ", 5, "Error creating file mapping, last error = 5"},
        {"Attempting to request record past end of file; record index = ", -1,
         "Attempting to request record past end of file; record index = -1"},
        {"n:", 2147483648LL, "n:2147483648"},
        {"m:", INT64_MIN, "m:-9223372036854775808"},
        {long600, 7, std::string(479, 'x') + "7"},
        {"", 42, "42"},
    };
    for (const auto& c : cases) {
        RecordingMessageSink sink;
        ScopedMessageSink scoped(sink);
        ReportMessage(c.text.c_str(), c.value);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], c.expected) << c.text.substr(0, 30);
    }
}

// With a high of 1000, the redraw step is 20. A jump to 500 raises NextUpdate only from 20 to 40,
// so 501 and 502 are drawn too, and NextUpdate reaches 80. With a high of 30, NextUpdate stays 0,
// so every position is drawn.
TEST(ProgressDialogTest, RedrawsOnlyAtThresholds) {
    struct Case {
        const char* name;
        int32_t high;
        std::vector<int32_t> positions;
        std::vector<int32_t> drawn;
        int32_t nextUpdate;
    };
    const Case cases[] = {
        {"below first threshold", 1000, {5}, {}, 20},
        {"at threshold", 1000, {5, 20}, {20}, 40},
        {"jump catches up one step at a time", 1000, {500, 501, 502}, {500, 501, 502}, 80},
        {"short range redraws every position", 30, {0, 1, 2}, {0, 1, 2}, 0},
        {"empty range", 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        test::RecordingProgressSink sink;
        {
            ScopedProgressSink scoped(sink);
            ProgressDialog dialog;
            dialog.SetCaption("Phase");
            dialog.SetRange(0, c.high);
            dialog.Show();
            for (int32_t p : c.positions) dialog.SetPos(p);
            EXPECT_EQ(dialog.NextUpdate(), c.nextUpdate) << c.name;
        }
        // Each dialog opens exactly one window in the sink, which is shown and then closed when
        // the dialog is destroyed.
        ASSERT_EQ(sink.windows.size(), 1u);
        EXPECT_EQ(sink.windows[0].positions, c.drawn) << c.name;
        EXPECT_TRUE(sink.windows[0].shown && sink.windows[0].closed) << c.name;
    }
}

TEST(ProgressDialogTest, PhaseOverWholeRangeRedrawsAboutFiftyTimes) {
    test::RecordingProgressSink sink;
    {
        ScopedProgressSink scoped(sink);
        ProgressDialog dialog;
        dialog.SetRange(0, 100000);
        for (int32_t i = 0; i < 100000; ++i) dialog.SetPos(i);
    }
    // NextUpdate starts at the first step, 2000, so position 0 is not drawn. Positions 2000 to
    // 98000 give 49 redraws, and 100000 itself is never set.
    EXPECT_EQ(sink.windows[0].positions.size(), 49u);
    EXPECT_EQ(sink.windows[0].positions.back(), 98000);
}

// Once the sink asks for the run to stop, the phase throws at its next
// step: as it is shown, or before its next position (drawn or not); the
// window is closed on the way out.
TEST(ProgressDialogTest, CancelledPhaseThrowsAtItsNextStep) {
    class Cancelling : public test::RecordingProgressSink {
    public:
        // CancelRequested returns a flag that the loop below sets at the chosen moment.
        bool CancelRequested() const override { return cancel; }
        bool cancel = false;
    };
    struct Case {
        const char* name;
        int cancelAfter;  // positions set before the request; -1: before Show
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        {"before it is shown", -1, {}},
        {"at once", 0, {}},
        {"after two positions, the next one not drawn", 2, {0, 1}},
    };
    for (const Case& c : cases) {
        Cancelling sink;
        bool thrown = false;
        try {
            ScopedProgressSink scoped(sink);
            ProgressDialog dialog;
            dialog.SetRange(0, 10);
            // When cancelAfter is -1, the flag is set before Show, so Show throws and nothing is
            // drawn.
            sink.cancel = c.cancelAfter < 0;
            dialog.Show();
            for (int32_t p = 0; p < 10; ++p) {
                // With cancelAfter 2, positions 0 and 1 are drawn because a range of 10 redraws
                // every position. SetPos(2) then throws before drawing.
                if (p == c.cancelAfter) sink.cancel = true;
                dialog.SetPos(p);
            }
        } catch (const RunCancelled&) {
            // RunCancelled is caught only after the dialog and the scoped sink have been
            // destroyed. This is why the window is already closed when the expectations below
            // check it.
            thrown = true;
        }
        EXPECT_TRUE(thrown) << c.name;
        ASSERT_EQ(sink.windows.size(), 1u);
        EXPECT_TRUE(sink.windows[0].shown && sink.windows[0].closed) << c.name;
        EXPECT_EQ(sink.windows[0].positions, c.drawn) << c.name;
    }
}

} // namespace
} // namespace orvandel
