#pragma once
// Keeping the line locked to the sound card. The two clocks drift apart
// (tens of parts per million), and the sound card's is the master: before
// commands are handed to the line, the lock compares where the stream will
// be when they are carried with where the sound will be then, and evens the
// difference out with fillers, commands that repeat what a servo already
// holds and so move nothing. It repeats one to hold the line back, and
// leaves fillers out to let it catch up. A command that moves a servo is
// never added, left out or reordered.
//
// All times in seconds. The show's time axis starts at the first command of
// Play all Sequence; the sound's second t plays at show time t + offset.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::sound {

class SoundLock {
public:
    // `startSeconds`: the show time of the first command that will pass
    // (a play from a later step starts there).
    SoundLock(int baud, double offsetSeconds, double startSeconds = 0);

    double slotSeconds() const { return slot_; }

    // Commands (whole, 3 bytes each) about to be handed to the line, given
    // the second of the sound the card reports played and the seconds of
    // line time the line has carried since the first command passed here.
    // Returns what to hand over instead: the same commands with fillers
    // repeated or left out.
    std::string pass(std::string_view commands, double soundPlayed, double lineCarried);

    // Fillers the line needs now: above 0 to repeat, below 0 to leave out.
    long long correction(double soundPlayed, double lineCarried) const;

    // The show time of the stream's command being carried when the line has
    // carried `lineCarried` seconds (what the line is playing now).
    double showTimeCarried(double lineCarried) const;

    long long repeated() const { return repeated_; }
    long long leftOut() const { return leftOut_; }
    std::int64_t streamCommands() const { return stream_; } // of the stream passed so far
    std::int64_t lineCommands() const { return wire_; }     // handed to the line

private:
    bool isFiller(unsigned char servo, unsigned char position) const;
    void hold(std::string& out, long long count);

    double slot_;
    double offset_;
    double start_;
    std::int64_t wire_ = 0;   // commands handed to the line
    std::int64_t stream_ = 0; // commands of the stream they carried
    long long repeated_ = 0, leftOut_ = 0;
    std::array<int, 8> held_{-1, -1, -1, -1, -1, -1, -1, -1};
    int lastServo_ = -1;
    // Where the line and the stream parted: from wire on, the stream stays
    // at stream for `holdFor` commands, then goes on one for one.
    struct Bend {
        std::int64_t wire, stream, holdFor;
    };
    std::vector<Bend> bends_;
};

} // namespace kalvor::sound
