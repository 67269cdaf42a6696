// A stop during Play all Sequence against a pseudo-terminal read at the
// line's pace: within a few tens of milliseconds nothing more reaches the
// controller, and it never receives part of a command. The bound here is
// generous for a loaded machine; bench_stop measures the figures.
#include <gtest/gtest.h>

#include "app/motion_stop.h"
#include "support/stop_latency.h"

namespace kalvor::test {
namespace {

class StopOnPacedPty : public ::testing::TestWithParam<int> {};

TEST_P(StopOnPacedPty, NothingArrivesLongAfterTheStop)
{
    const int baud = GetParam();
    // 1.5 s into steps of 1 s: within step 2.
    const auto m = measureStopLatency(baud, 1.5, 4);
    if (!m)
        GTEST_SKIP() << "no pseudo-terminal";
    std::printf("[ stop ] %d baud: last command %.1f ms after the stop\n", baud, m->latency * 1e3);
    EXPECT_LE(m->latency, 0.100);
    EXPECT_EQ(m->bytes, 3 * m->commands);
    // About 1.5 s of commands went out, not the whole 3 s.
    EXPECT_LT(m->commands, static_cast<std::size_t>(baud / 30 * 2));
    EXPECT_EQ(m->status, stoppedAtStepText(2));
    EXPECT_EQ(m->servoColumn, 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, StopOnPacedPty, ::testing::Values(2400, 9600),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace kalvor::test
