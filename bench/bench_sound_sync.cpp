// A plain program: the line locked to a sound clock that runs 500 ppm fast,
// 500 ppm slow and exact, over a simulated 10-minute show: the worst
// difference between the line's carried time and the sound's played
// position at each second, and the fillers repeated or left out. With
// --real SECONDS it also plays that long against the sound card (QAudioSink;
// run it under tests/audio/with_null_sink.sh for a null sink).
#include <QCoreApplication>

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "audio/qt_sound_output.h"
#include "support/sound_show.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each slot is 30 bit times on the line (three bytes per command), so 9600 baud gives 3.125 ms and
// 2400 gives 12.5 ms. The inner loop runs the +500, -500 and 0 ppm clocks in that order for each
// of the two rates.
void simulated(double minutes)
{
    std::printf("simulated %g-minute show, 1 command in 4 moves a servo, measured each second\n", minutes);
    std::printf("%6s %8s %10s %12s %10s %10s %14s\n", "baud", "ppm", "slot ms", "worst ms", "repeated", "left out",
                "servo cmds");
    for (int baud : {9600, 2400})
        for (double ppm : {500.0, -500.0, 0.0}) {
            const double slot = 30.0 / baud;
            // Slot count is the show length over the slot, so a 10-minute show at 9600 baud is 600
            // / 0.003125 = 192000 commands.
            const std::string stream = kalvor::test::showStream(static_cast<long long>(minutes * 60 / slot), 4);
            // The sound clock rate is 1 + ppm * 1e-6, so +500 ppm plays at 1.0005 of real time and
            // -500 at 0.9995.
            const auto r = kalvor::test::playShow(stream, baud, 1 + ppm * 1e-6, 0);
            // Only the servo commands are compared, so repeated or left-out fillers do not count
            // as a change; any difference prints CHANGED.
            const bool intact = kalvor::test::servoCommands(r.line) == kalvor::test::servoCommands(stream);
            std::printf("%6d %+8.0f %10.3f %12.3f %10lld %10lld %14s\n", baud, ppm, slot * 1e3, r.worst * 1e3,
                        r.repeated, r.leftOut, intact ? "all, in order" : "CHANGED");
        }
}

// The lock against the sound card for `seconds`, the line being the steady
// clock as in the simulation.
void real(double seconds, int baud)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-bench-sync-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable std::string
    // passed through data().
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());
    const std::string wav = (dir / "silence.wav").string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
    // One second of stereo silence at 44100 Hz is 44100 frames of two floats each; libsndfile
    // converts them to 16-bit PCM on write.
    std::vector<float> zeros(2 * 44100);
    // The file runs the whole seconds plus 3, e.g. --real 2.5 writes 5 s, so it outlasts the 0.8 s
    // lead-in and the run.
    for (int s = 0; s < static_cast<int>(seconds) + 3; ++s)
        sf_writef_float(f, zeros.data(), 44100);
    sf_close(f);

    kalvor::audio::QtSoundOutput out;
    std::string error;
    // When no output exists or the file fails to load, the reason is printed, the folder is
    // removed and nothing is measured.
    if (!out.available() || !out.load(wav, &error)) {
        std::printf("\nreal sound card: not measured (%s)\n", out.available() ? error.c_str() : "no audio output");
        std::filesystem::remove_all(dir);
        return;
    }
    const double slot = 30.0 / baud;
    const std::string stream = kalvor::test::showStream(static_cast<long long>(seconds / slot), 4);
    kalvor::sound::SoundLock lock(baud, 0);
    out.start(-0.8); // the sink settles during the silence first
    // Playback starts 0.8 s before the clip's zero, and the wait holds until the played position
    // is within 20 ms of zero, so the line's time starts with the sound's.
    while (out.playedSeconds() < -0.02)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t0 = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    long long next = 0, handed = 0;
    const long long total = static_cast<long long>(stream.size() / 3);
    std::vector<double> perSecond;
    double worstThisSecond = 0;
    int second = 1;
    while (next < total) {
        // The line cannot have carried more than it was handed, so carried time is the elapsed
        // time capped at handed commands times the slot.
        const double carried = std::min(since(), static_cast<double>(handed) * slot);
        const double ahead = static_cast<double>(handed) * slot - carried;
        if (ahead < 0.04) {
            // Keeps about 40 ms queued ahead of the line: at 9600 baud with nothing ahead this
            // hands (0.04 / 0.003125) + 1 = 13 commands, fewer near the end.
            const auto n = std::min(total - next, static_cast<long long>((0.04 - ahead) / slot) + 1);
            // The lock may return more or fewer commands than it was given, so next counts input
            // commands and handed counts output commands.
            const std::string piece = lock.pass(
                std::string_view(stream).substr(static_cast<std::size_t>(next) * 3, static_cast<std::size_t>(n) * 3),
                out.playedSeconds(), carried);
            next += n;
            handed += static_cast<long long>(piece.size() / 3);
        }
        // Measures only after the first 0.1 s and while the line still has handed commands to
        // carry, so a starved line is not counted.
        if (carried > 0.1 && carried < static_cast<double>(handed) * slot)
            worstThisSecond =
                std::max(worstThisSecond, std::abs(lock.showTimeCarried(carried) - out.playedSeconds()));
        if (since() >= second) {
            perSecond.push_back(worstThisSecond);
            worstThisSecond = 0;
            ++second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.stop();
    std::sort(perSecond.begin(), perSecond.end());
    // Takes the sorted value at index q * (count - 1), truncated: with 10 seconds, 0.9 gives index
    // 8.
    const auto pick = [&](double q) { return perSecond[static_cast<std::size_t>(q * (perSecond.size() - 1))] * 1e3; };
    std::printf("\nreal sound card, %g s at %d baud (slot %.3f ms): worst difference in each second, "
                "median %.2f ms, 90%% %.2f ms, worst %.2f ms; %lld repeated, %lld left out\n",
                seconds, baud, slot * 1e3, pick(0.5), pick(0.9), pick(1.0), lock.repeated(), lock.leftOut());
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists before any Qt sound output is made.
    QCoreApplication app(argc, argv);
    double realSeconds = 0, minutes = 10;
    // Arguments are read in flag-value pairs; a flag in the last position has no value and is
    // ignored, and a non-number reads as 0, which skips the real run.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--real") == 0)
            realSeconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
    }
    simulated(minutes);
    if (realSeconds > 0) {
        real(realSeconds, 9600);
        real(realSeconds, 2400);
    }
    return 0;
}
