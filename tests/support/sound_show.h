#pragma once
// A show played against a sound clock that drifts from the line's, for the
// lock's test and its benchmark. The line is the reference clock: it carries
// one command per slot while it has any. Every 5 ms the player tops the line
// up to 40 ms ahead, passing the commands through the lock, as the real
// player does; the stand-in sound output runs at `rate` of the line's clock.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/sound_lock.h"
#include "sound/stand_in_output.h"

namespace kalvor::test {

// A stream of `commands` commands in which every `every`-th moves a servo
// (each of the 8 in turn, always to a new position) and the rest are
// fillers.
inline std::string showStream(long long commands, int every)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(commands) * 3);
    int held[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    long long moves = 0;
    for (long long i = 0; i < commands; ++i) {
        if (i < 8) { // every servo's start position first
            s += {static_cast<char>(255), static_cast<char>(i), static_cast<char>(100)};
            held[i] = 100;
            continue;
        }
        if (i % every == 0) {
            const int servo = static_cast<int>(moves++ % 8);
            held[servo] = (held[servo] + 7) % 256;
            s += {static_cast<char>(255), static_cast<char>(servo), static_cast<char>(held[servo])};
        } else {
            s += {static_cast<char>(255), static_cast<char>(0), static_cast<char>(held[0])};
        }
    }
    return s;
}

// The commands that move a servo (every one that is not a repeat of what
// its servo holds), in order.
inline std::string servoCommands(const std::string& stream)
{
    std::string out;
    int held[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (std::size_t i = 0; i + 3 <= stream.size(); i += 3) {
        const int servo = static_cast<unsigned char>(stream[i + 1]) & 7;
        const int position = static_cast<unsigned char>(stream[i + 2]);
        if (held[servo] != position)
            out.append(stream, i, 3);
        held[servo] = position;
    }
    return out;
}

struct ShowResult {
    std::vector<double> differences; // line minus sound (and offset), each second, in seconds
    double worst = 0;
    long long repeated = 0, leftOut = 0;
    std::string line; // what the line carried
};

// Plays `stream` from show time `startSeconds` with the sound's clock at
// `rate` and the lock's offset; measures every second of line time.
inline ShowResult playShow(const std::string& stream, int baud, double rate, double offsetSeconds,
                           double startSeconds = 0)
{
    double now = 0;
    sound::StandInSoundOutput out([&now] { return now; }, rate);
    out.setLength(1e9);
    const double slot = 30.0 / baud;
    out.start(startSeconds - offsetSeconds);
    sound::SoundLock lock(baud, offsetSeconds, startSeconds);
    ShowResult r;
    const long long total = static_cast<long long>(stream.size() / 3);
    long long next = 0;     // stream commands taken
    long long handed = 0;   // line commands handed over
    double carried = 0;     // line seconds carried
    const double tick = 0.005;
    double nextMeasure = 1;
    while (next < total || carried < static_cast<double>(handed) * slot - 1e-12) {
        const double ahead = static_cast<double>(handed) * slot - carried;
        if (next < total && ahead < 0.04) {
            const long long n = std::min(total - next, static_cast<long long>((0.04 - ahead) / slot));
            const std::string piece = lock.pass(std::string_view(stream).substr(static_cast<std::size_t>(next) * 3,
                                                                                 static_cast<std::size_t>(n) * 3),
                                                out.playedSeconds(), carried);
            next += n;
            handed += static_cast<long long>(piece.size() / 3);
            r.line += piece;
        }
        // The line runs for a tick, measured each whole second on the way.
        const double until = now + tick;
        while (nextMeasure <= until) {
            const double at = std::min(static_cast<double>(handed) * slot, carried + (nextMeasure - now));
            now = nextMeasure;
            carried = at;
            if (carried < static_cast<double>(handed) * slot) {
                const double d = lock.showTimeCarried(carried) - (out.playedSeconds() + offsetSeconds);
                r.differences.push_back(d);
                r.worst = std::max(r.worst, std::abs(d));
            }
            nextMeasure += 1;
        }
        carried = std::min(static_cast<double>(handed) * slot, carried + (until - now));
        now = until;
    }
    r.repeated = lock.repeated();
    r.leftOut = lock.leftOut();
    return r;
}

} // namespace kalvor::test
