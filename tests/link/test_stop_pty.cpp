// A stop during Play all Sequence against a pseudo-terminal read at the
// line's pace: what is left to reach the controller after the stop is at most
// what the line had been handed (the 40 ms lead) and one more piece, and it
// never receives part of a command. Judged by the pacer's own clock readings,
// so a loaded machine that runs a thread late changes nothing; bench_stop
// measures the times.
#include <gtest/gtest.h>

#include "app/motion_stop.h"
#include "link/line_pacer.h"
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
    const double byteTime = 10.0 / baud;
    const double lead = LinePacer::kLeadSeconds / byteTime; // in bytes
    std::printf("[ stop ] %d baud: last command %.1f ms after the stop; %.0f bytes in flight then, %zu handed over "
                "after it\n",
                baud, m->latency * 1e3, m->inFlightAtStop, m->handedAfterStop);
    // In flight when the stop came: at most the lead. After it, at most the
    // one piece the program may have been writing as the stop came. 80 ms of
    // line in all.
    EXPECT_LE(m->inFlightAtStop, lead);
    EXPECT_LE(m->writesAfterStop, 1u);
    EXPECT_LE(static_cast<double>(m->handedAfterStop), lead);
    EXPECT_EQ(m->bytes, 3 * m->commands);
    // The stop cut the stream short (1.5 s of 3 s) ...
    EXPECT_LT(m->bytes, m->streamBytes);
    // ... in the step whose move was going out: three moves of 1 s each.
    EXPECT_EQ(m->servoColumn, 1 + static_cast<int>(3 * m->bytes / m->streamBytes));
    EXPECT_EQ(m->status, stoppedAtStepText(m->servoColumn));
}

INSTANTIATE_TEST_SUITE_P(Rates, StopOnPacedPty, ::testing::Values(2400, 9600),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace kalvor::test
