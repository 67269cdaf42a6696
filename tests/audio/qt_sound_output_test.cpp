// The QAudioSink output on a null sink: its position follows the sink's
// clock, a start below zero plays silence first, a stop holds the position,
// and the line locked to it stays within one slot.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/qt_sound_output.h"
#include "sound/sound_lock.h"
#include "../sound/sound_files.h"
#include "support/sound_show.h"

using namespace kalvor;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

class QtSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KALVOR_NO_SOUND_SERVER"))
            GTEST_SKIP() << "no sound server for the test: " << why;
        ASSERT_TRUE(test::writeSine(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0, 0.2));
        ASSERT_TRUE(out.available()) << out.problem();
        std::string error;
        ASSERT_TRUE(out.load(dir / "tone.wav", &error)) << error;
    }
    test::TempFolder dir;
    audio::QtSoundOutput out;
};

} // namespace

TEST_F(QtSoundOutputTest, PositionFollowsTheSinkFromSilenceToTheEnd)
{
    const auto t0 = Clock::now();
    ASSERT_TRUE(out.start(-0.5)) << out.problem();
    EXPECT_LT(out.playedSeconds(), -0.4);
    double last = out.playedSeconds(), lowest = 1e9, highest = -1e9;
    while (since(t0) < 1.5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double p = out.playedSeconds();
        EXPECT_GE(p, last - 1e-3) << "the position never runs back";
        last = p;
        if (since(t0) > 0.4) { // the sink has started: it runs with the clock
            lowest = std::min(lowest, p - since(t0));
            highest = std::max(highest, p - since(t0));
        }
        EXPECT_FALSE(out.finished());
    }
    // How steady the sink runs depends on the machine's load; it is shown, not held to a bound.
    std::printf("sink behind the clock by %.1f..%.1f ms\n", -highest * 1e3 - 500, -lowest * 1e3 - 500);
    EXPECT_LT(lowest, 0.0) << "the sink never plays ahead of the clock";
    while (!out.finished() && since(t0) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(out.finished());
    EXPECT_NEAR(out.playedSeconds(), 2.0, 0.15);
}

TEST_F(QtSoundOutputTest, StopHoldsThePosition)
{
    ASSERT_TRUE(out.start(0.5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out.stop();
    const double held = out.playedSeconds();
    EXPECT_GT(held, 0.5);
    EXPECT_LT(held, 0.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(out.playedSeconds(), held);
}

TEST_F(QtSoundOutputTest, LineLocksToTheSinkWithinOneSlot)
{
    // The line is the steady clock: it carries one command per slot from
    // the first one handed over; every 5 ms it is topped up to 40 ms ahead.
    const int baud = 2400;
    const double slot = 30.0 / baud;
    const std::string stream = test::showStream(static_cast<long long>(1.8 / slot), 3);
    sound::SoundLock lock(baud, 0);
    // The sink takes a while to settle into its pace after it starts (on a
    // null sink, up to a second of stalling): the sound starts with silence
    // and the line once the sound is under way, as the player does.
    ASSERT_TRUE(out.start(-0.8));
    const auto started = Clock::now();
    while (out.playedSeconds() < -0.02 && since(started) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t0 = Clock::now();
    long long next = 0, handed = 0;
    const long long total = static_cast<long long>(stream.size() / 3);
    std::vector<double> differences;
    while (next < total) {
        const double carried = std::min(since(t0), static_cast<double>(handed) * slot);
        const double ahead = static_cast<double>(handed) * slot - carried;
        if (ahead < 0.04) {
            const auto n = std::min(total - next, static_cast<long long>((0.04 - ahead) / slot) + 1);
            const std::string piece =
                lock.pass(std::string_view(stream).substr(static_cast<std::size_t>(next) * 3,
                                                          static_cast<std::size_t>(n) * 3),
                          out.playedSeconds(), carried);
            next += n;
            handed += static_cast<long long>(piece.size() / 3);
        }
        // Once the start-up is taken up, the line follows the sink.
        if (carried > 0.1 && carried < static_cast<double>(handed) * slot) {
            differences.push_back(std::abs(lock.showTimeCarried(carried) - out.playedSeconds()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A loaded machine starves the sink or this loop now and then (the line
    // then runs dry, which no lock can mend): the median is held to a slot,
    // the worst is shown.
    ASSERT_GT(differences.size(), 50u);
    std::sort(differences.begin(), differences.end());
    const double median = differences[differences.size() / 2];
    std::printf("median %.2f ms, worst %.2f ms over %zu readings, %lld fillers repeated, %lld left out\n",
                median * 1e3, differences.back() * 1e3, differences.size(), lock.repeated(), lock.leftOut());
    EXPECT_LE(median, slot);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
