// orvandel-cli built without Qt Charts: plot says that it cannot draw, with
// the usage status.
#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

TEST(PlotUnavailable, SaysSoAndFails) {
    TempDir dir;
    const std::string input = WriteVideoFile(dir.File("in.qvt"), {0, 33333, 66666});
    CliRun run = RunCli({"plot", input, "-o", dir.File("intervals.png")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.ErrLines(),
              std::vector<std::string>{"orvandel-cli: plot: this orvandel-cli was built without Qt Charts and cannot draw"});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.qvt"});
}

} // namespace
} // namespace orvandel::test
