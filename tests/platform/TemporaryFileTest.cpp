// Temporary files of outputs leave nothing behind: unnamed until committed
// where the file system allows, otherwise under a hidden name that a signal
// ending the process removes; and, when asked, flushed to stable storage.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/FaultInjection.h"
#include "platform/OutputFile.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::ReadFileBytes;
using test::TempDir;

const std::vector<uint8_t> Abc{'a', 'b', 'c'};

// Whether `folder`'s file system makes unnamed files (never on Windows).
#ifdef _WIN32
bool UnnamedFilesWork(const std::string&) { return false; }
#else
bool UnnamedFilesWork(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
#endif

[[maybe_unused]] bool IsHiddenName(const std::string& name) { return name.rfind(".orvandel-", 0) == 0 && name.size() == 16; }

// Where the file system allows, the file being written has no directory
// entry at all until Commit; it then appears under its final name only,
// with the usual permissions.
TEST(TemporaryFileTest, UnnamedUntilCommitWhereTheFileSystemAllows) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no unnamed files: outputs have a hidden name from the start";
#else
    TempDir dir;
    ASSERT_TRUE(UnnamedFilesWork(dir.Path())) << "the test folder's file system has no O_TMPFILE: " << dir.Path();
    const mode_t mask = ::umask(022);
    const std::string path = dir.File("new.qvt");
    {
        OutputFile out;
        ASSERT_EQ(out.Create(path), 0);
        out.Write("abc", 3);
        EXPECT_EQ(out.TempPath(), "");
        EXPECT_EQ(dir.List(), std::vector<std::string>{});
        out.Commit();
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"new.qvt"});
    EXPECT_EQ(ReadFileBytes(path), Abc);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    {
        OutputFile out;
        ASSERT_EQ(out.Create(dir.File("dropped.qvt")), 0);
        out.Write("xyz", 3);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"new.qvt"});
    }  // destroyed without commit
    EXPECT_EQ(dir.List(), std::vector<std::string>{"new.qvt"});
    ::umask(mask);
#endif
}

struct CommitFailure {
    const char* name;
    fault::Operation op;  // armed to fail, or Open for none
    bool folderUnderTheName;
    FileOperation thrown;
};

// Whichever way the file was made, a failed commit leaves neither a
// temporary name nor anything under the final name.
TEST(TemporaryFileTest, FailedCommitsLeaveNothingInEitherWay) {
    const CommitFailure cases[] = {
        {"close fails", fault::Operation::Close, false, FileOperation::Close},
        {"rename fails", fault::Operation::Rename, false, FileOperation::Rename},
        {"a folder has the name", fault::Operation::Open, true, FileOperation::Rename},
    };
    for (const bool hiddenName : {false, true}) {
        for (const CommitFailure& c : cases) {
            const std::string row = std::string(c.name) + (hiddenName ? ", hidden name" : ", unnamed");
            TempDir dir;
            const std::string path = dir.File("out.qvt");
            if (c.folderUnderTheName) std::filesystem::create_directory(path);
            fault::RefuseUnnamedFiles(hiddenName);
            if (c.op != fault::Operation::Open) fault::Arm(c.op, EIO);
            OutputFile out;
            ASSERT_EQ(out.Create(path), 0) << row;
            out.Write("abc", 3);
            const bool named = hiddenName || !UnnamedFilesWork(dir.Path());
            EXPECT_EQ(dir.List().size(), (named ? 1u : 0u) + (c.folderUnderTheName ? 1u : 0u)) << row;
            try {
                out.Commit();
                ADD_FAILURE() << row << ": the commit must fail";
            } catch (const FileException& e) {
                EXPECT_EQ(e.Operation(), c.thrown) << row;
                EXPECT_EQ(e.FileName(), path) << row;
            }
            fault::Reset();
            EXPECT_EQ(dir.List(), c.folderUnderTheName ? std::vector<std::string>{"out.qvt"} : std::vector<std::string>{})
                << row;
        }
    }
}

struct SyncCase {
    const char* name;
    bool sync;
    int syncFailsAt;  // -1: no failure; 0: the file's flush; 1: the folder's
    bool throws;
    bool inPlace;
};

// With sync on, the file is flushed before its rename and the folder after
// it; a failed flush fails the commit. Off, nothing is flushed.
TEST(TemporaryFileTest, SyncFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    const SyncCase cases[] = {
        {"off: nothing flushed", false, 0, false, true},
        {"on", true, -1, false, true},
        {"on, the file's flush fails: nothing in place", true, 0, true, false},
        {"on, the folder's flush fails: the file is in place", true, 1, true, true},
    };
    for (const bool hiddenName : {false, true}) {
        for (const SyncCase& c : cases) {
            const std::string row = std::string(c.name) + (hiddenName ? ", hidden name" : ", unnamed");
            TempDir dir;
            const std::string path = dir.File("out.qvt");
            fault::RefuseUnnamedFiles(hiddenName);
            if (c.syncFailsAt >= 0) fault::Arm(fault::Operation::Sync, EIO, "out.qvt", c.syncFailsAt);
            OutputFile out;
            out.SetSync(c.sync);
            ASSERT_EQ(out.Create(path), 0) << row;
            out.Write("abc", 3);
            bool threw = false;
            try {
                out.Commit();
            } catch (const FileException& e) {
                threw = true;
                EXPECT_EQ(e.Operation(), FileOperation::Sync) << row;
                EXPECT_EQ(e.OsError(), EIO) << row;
            }
            fault::Reset();
            EXPECT_EQ(threw, c.throws) << row;
            EXPECT_EQ(dir.List(), c.inPlace ? std::vector<std::string>{"out.qvt"} : std::vector<std::string>{}) << row;
        }
    }
    OutputFile::SetSyncDefault(true);
    EXPECT_TRUE(OutputFile().Sync());
    OutputFile::SetSyncDefault(false);
    EXPECT_FALSE(OutputFile().Sync());
}

#ifndef _WIN32
struct SignalCase {
    const char* name;
    int signal;
    // The child's own disposition of the signal before it writes: the
    // default, or a handler of its own that exits with 42.
    bool ownHandler;
};

void ExitWith42(int) { _exit(42); }

// A child writes an output under a hidden name (as on a file system without
// unnamed files) and waits; another process signals it. The hidden name is
// gone and the child ended by that signal; a handler the child installed
// itself is left in place.
TEST(TemporaryFileTest, HiddenNameRemovedWhenASignalEndsTheProcess) {
    const SignalCase cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGPIPE", SIGPIPE, false},
        {"SIGTERM with the program's own handler", SIGTERM, true},
    };
    for (const SignalCase& c : cases) {
        TempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << "cannot fork";
        if (child == 0) {
            ::close(ready[0]);
            if (c.ownHandler) ::signal(c.signal, ExitWith42);
            fault::RefuseUnnamedFiles(true);
            OutputFile out;
            if (out.Create(dir.File("out.qvt")) != 0) _exit(90);
            out.Write("partial", 7);
            if (::write(ready[1], "r", 1) != 1) _exit(91);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!started) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << c.name << ": the child did not start writing";
        }
        const std::vector<std::string> during = dir.List();
        ASSERT_EQ(during.size(), 1u) << c.name;
        EXPECT_TRUE(IsHiddenName(during[0])) << c.name << ": " << during[0];
        ASSERT_EQ(::kill(child, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.ownHandler) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << c.name << ": status " << status;
            EXPECT_EQ(dir.List(), during) << c.name;  // that handler removes nothing
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": status " << status;
            EXPECT_EQ(dir.List(), std::vector<std::string>{}) << c.name;
        }
    }
}
#else
TEST(TemporaryFileTest, HiddenNameRemovedWhenASignalEndsTheProcess) {
    GTEST_SKIP() << "POSIX signals; on Windows a console control event removes the name, and Wine gives a "
                    "test's child no console to send one to";
}
#endif

} // namespace
} // namespace orvandel
