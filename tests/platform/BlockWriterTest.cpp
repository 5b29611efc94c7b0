// The block writer behind every output file: blocks reach the file in the
// order handed over, whatever the timing, and a failed block is reported
// once and found at a fixed point (driven through the failure seam).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "platform/BlockWriter.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr size_t BlockSize = 64;
constexpr int Buffers = 3;
constexpr int Blocks = 8;
constexpr char FailureText[] = "Block failed, Error = ";

// Block k holds bytes k * 7 + i.
void Fill(uint8_t* block, int k) {
    for (size_t i = 0; i < BlockSize; ++i) block[i] = static_cast<uint8_t>(k * 7 + static_cast<int>(i));
}

std::vector<uint8_t> Expected(int blocks) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * BlockSize);
    for (int k = 0; k < blocks; ++k) Fill(bytes.data() + static_cast<size_t>(k) * BlockSize, k);
    return bytes;
}

struct Outcome {
    int failedAt = -1;   // the block whose Next or Put first said a block failed
    int finish = 0;      // what Finish said
    std::vector<uint8_t> writtenHook;
};

class BlockWriterTest : public ::testing::TestWithParam<bool> {
protected:
    BlockWriter::Options Options() const {
        BlockWriter::Options options;
        options.blockSize = BlockSize;
        options.buffers = Buffers;
        options.ownThread = GetParam();
        options.failureText = FailureText;
        return options;
    }

    // Hands over `Blocks` blocks, then finishes.
    Outcome Write(OutputFile& file) {
        Outcome outcome;
        BlockWriter writer(file, Options(), [&](const uint8_t* bytes, size_t count) {
            outcome.writtenHook.insert(outcome.writtenHook.end(), bytes, bytes + count);
        });
        for (int k = 0; k < Blocks && outcome.failedAt < 0; ++k) {
            uint8_t* block = writer.Next();
            if (!block) {
                outcome.failedAt = k;
                break;
            }
            Fill(block, k);
            if (writer.Put(BlockSize) != 0) outcome.failedAt = k;
        }
        outcome.finish = writer.Finish();
        return outcome;
    }

    test::TempDir dir;
    RecordingMessageSink messages;
    ScopedMessageSink scoped{messages};
};

TEST_P(BlockWriterTest, BlocksArriveInOrderWhenWritesAreSlow) {
    OutputFile file;
    ASSERT_EQ(file.Create(dir.File("out")), 0);
    fault::SlowWrites(2000);
    const Outcome outcome = Write(file);
    fault::Reset();
    EXPECT_EQ(outcome.failedAt, -1);
    EXPECT_EQ(outcome.finish, 0);
    file.Commit();
    EXPECT_EQ(test::ReadFileBytes(dir.File("out")), Expected(Blocks));
    EXPECT_EQ(outcome.writtenHook, Expected(Blocks));
    EXPECT_TRUE(messages.messages.empty());
}

// Block k fails: one message, nothing after it reaches the file, and the
// failure is found where the rule says, however the threads ran: by the Put
// of block k without a thread; with one, when block k's buffer is wanted
// again (Buffers blocks later) or at Finish.
TEST_P(BlockWriterTest, FailedBlockIsFoundAtItsFixedPoint) {
    for (int k = 0; k < Blocks; ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        messages.messages.clear();
        OutputFile file;
        ASSERT_EQ(file.Create(dir.File("out")), 0);
        fault::Scoped failure(fault::Operation::Write, ENOSPC, "out", k);
        const Outcome outcome = Write(file);
        const int expectedAt = !GetParam() ? k : k + Buffers < Blocks ? k + Buffers : -1;
        EXPECT_EQ(outcome.failedAt, expectedAt);
        EXPECT_EQ(outcome.finish, ENOSPC);
        EXPECT_EQ(messages.messages, std::vector<std::string>{FailureText + std::to_string(ENOSPC) + " (" +
                                                              dir.File("out") + ": No space left on device)"});
        // Only the blocks before k were written.
        EXPECT_EQ(outcome.writtenHook, Expected(k));
        file.Abandon();
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

// Abandoning while a slow write is under way waits for it and drops the
// rest; nothing is reported and later calls fail.
TEST_P(BlockWriterTest, AbandonDuringAWriteDropsTheRest) {
    OutputFile file;
    ASSERT_EQ(file.Create(dir.File("out")), 0);
    fault::SlowWrites(20000);
    {
        BlockWriter writer(file, Options());
        for (int k = 0; k < Buffers; ++k) {
            uint8_t* block = writer.Next();
            ASSERT_NE(block, nullptr);
            Fill(block, k);
            ASSERT_EQ(writer.Put(BlockSize), 0);
        }
        writer.Abandon();
        EXPECT_EQ(writer.Next(), nullptr);
        EXPECT_NE(writer.Put(BlockSize), 0);
        EXPECT_NE(writer.Finish(), 0);
    }
    fault::Reset();
    file.Abandon();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

// Appended bytes are cut into blocks and joined again in the file.
TEST_P(BlockWriterTest, AppendedBytesSpanBlocks) {
    OutputFile file;
    ASSERT_EQ(file.Create(dir.File("out")), 0);
    std::vector<uint8_t> bytes(5 * BlockSize + 13);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    {
        BlockWriter writer(file, Options());
        ASSERT_EQ(writer.Append(bytes.data(), 10), 0);
        ASSERT_EQ(writer.Append(bytes.data() + 10, bytes.size() - 10), 0);
        ASSERT_EQ(writer.Finish(), 0);
    }
    file.Commit();
    EXPECT_EQ(test::ReadFileBytes(dir.File("out")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Platform, BlockWriterTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OwnThread" : "CallersThread"; });

} // namespace
} // namespace orvandel
