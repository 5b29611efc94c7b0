// A view whose file is shortened under it: the pages past the new end read
// as zeros instead of ending the process, only that view is marked broken,
// and reads on two threads at once both get through.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/File.h"
#include "platform/MappedFile.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr size_t Pages = 64;

// A file of `Pages` pages, each filled with its number plus one (never 0).
std::string WritePages(const test::TempDir& dir, const std::string& name) {
    const size_t page = test::PageSize();
    std::vector<uint8_t> bytes(Pages * page);
    for (size_t p = 0; p < Pages; ++p) std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(p * page), page, p + 1);
    test::WriteFileBytes(dir.File(name), bytes);
    return dir.File(name);
}

// Sum of every byte of [from, to) of the view, read the way the scans read.
uint64_t SumOf(const MappedFile& view, size_t from, size_t to) {
    const volatile uint8_t* bytes = view.Data();
    uint64_t sum = 0;
    for (size_t at = from; at < to; ++at) sum += bytes[at];
    return sum;
}

struct Mapped {
    File file;
    MappedFile view;
    void Open(const std::string& path) {
        ASSERT_EQ(file.Open(path, File::Mode::Read), 0);
        ASSERT_EQ(view.Map(file, file.GetLength()), 0);
    }
};

TEST(ViewGuardTest, ShortenedFileReadsZerosPastItsEndAndOnlyItsViewIsBroken) {
    test::TempDir dir;
    const size_t page = test::PageSize();
    Mapped shortened, other;
    shortened.Open(WritePages(dir, "shortened"));
    other.Open(WritePages(dir, "other"));
    ASSERT_EQ(SumOf(shortened.view, 0, page), page);  // page 0 mapped before the cut
    EXPECT_FALSE(shortened.view.Broken());

    // Cut in the middle of page 10: its tail reads zeros as the system gives
    // them, and every later page is gone.
    ASSERT_TRUE(test::ShortenFile(dir.File("shortened"), 10 * page + page / 2));
    const uint64_t kept = SumOf(shortened.view, 0, 10 * page + page / 2);
    const uint64_t gone = SumOf(shortened.view, 10 * page + page / 2, Pages * page);
    uint64_t expected = 0;
    for (size_t p = 0; p < 10; ++p) expected += (p + 1) * page;
    EXPECT_EQ(kept, expected + 11 * (page / 2));
    EXPECT_EQ(gone, 0u);
    EXPECT_TRUE(shortened.view.Broken());

    // The other file's view reads all of its bytes and is not broken.
    EXPECT_EQ(SumOf(other.view, 0, Pages * page), page * Pages * (Pages + 1) / 2);
    EXPECT_FALSE(other.view.Broken());

    // A view mapped again over the same file starts unbroken.
    ASSERT_EQ(shortened.view.Unmap(), 0);
    EXPECT_FALSE(shortened.view.Broken());
}

TEST(ViewGuardTest, TwoThreadsReadingAViewCutUnderThemBothGetThrough) {
    test::TempDir dir;
    const size_t page = test::PageSize();
    for (int round = 0; round < 5; ++round) {
        const std::string name = "cut" + std::to_string(round);
        Mapped mapped;
        mapped.Open(WritePages(dir, name));
        std::atomic<int> started{0};
        uint64_t sums[2] = {};
        const auto readHalf = [&](int half) {
            started.fetch_add(1);
            while (started.load() < 3) {
            }
            const size_t from = half * (Pages / 2) * page;
            sums[half] = SumOf(mapped.view, from, from + (Pages / 2) * page);
        };
        std::thread first(readHalf, 0), second(readHalf, 1);
        while (started.load() < 2) {
        }
        // Each half loses its last pages, so both threads meet missing pages.
        ASSERT_TRUE(test::ShortenFile(dir.File(name), (Pages / 4) * page));
        started.fetch_add(1);
        first.join();
        second.join();
        [[maybe_unused]] const uint64_t firstQuarter = page * (Pages / 4) * (Pages / 4 + 1) / 2;
        EXPECT_LE(sums[0], page * (Pages / 2) * (Pages / 2 + 1) / 2);
        EXPECT_TRUE(mapped.view.Broken());
        // After the cut everything past it reads as zeros. On Windows the
        // whole view is replaced (a view cannot be unmapped in part), so the
        // pages before the cut read as zeros too once a thread met the cut.
        EXPECT_EQ(SumOf(mapped.view, (Pages / 4) * page, Pages * page), 0u);
#ifdef _WIN32
        EXPECT_EQ(SumOf(mapped.view, 0, (Pages / 4) * page), 0u);
#else
        EXPECT_GE(sums[0], firstQuarter);
        EXPECT_EQ(SumOf(mapped.view, 0, (Pages / 4) * page), firstQuarter);
#endif
    }
}

#ifndef _WIN32
// A bus error that no view caused still ends the process as before: killed
// by the signal, or, under a sanitizer, by its report (an exit status of 1
// or 66, or an abort when the sanitizer is told to).
bool EndedByBusError(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT;
    return WIFEXITED(status) && (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 66);
}

TEST(ViewGuardDeathTest, BusErrorOutsideEveryViewStillEndsTheProcess) {
    test::TempDir dir;
    Mapped guarded;
    guarded.Open(WritePages(dir, "guarded"));  // the handler is installed
    const std::string path = WritePages(dir, "unguarded");
    EXPECT_EXIT(
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            const size_t page = test::PageSize();
            void* raw = ::mmap(nullptr, Pages * page, PROT_READ, MAP_SHARED, fd, 0);
            if (::ftruncate(::open(path.c_str(), O_WRONLY), 0) != 0) std::_Exit(3);
            const volatile uint8_t* bytes = static_cast<const uint8_t*>(raw);
            std::_Exit(bytes[page * 5]);
        },
        EndedByBusError, "");
}

#else
TEST(ViewGuardDeathTest, BusErrorOutsideEveryViewStillEndsTheProcess) {
    GTEST_SKIP() << "a bus error is a POSIX signal; Windows passes an exception no view caused on as before";
}
#endif

} // namespace
} // namespace orvandel
