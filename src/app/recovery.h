#pragma once
// Recovery copies: while the sequence or the robot configuration has unsaved
// changes, a copy of them is kept in a folder of the program's own (never
// beside the user's files), written at most once a minute. A save that leaves
// nothing unsaved, or a clean exit, removes it. A copy whose program ended
// without removing it (a crash, a kill, a power cut) is offered at the next
// start: Restore or Discard.
//
// Each running program keeps its copy in a subfolder of its own and holds a
// lock on it while it runs, so a second program never takes the copy of one
// that is still running for a crash's.
#include <optional>
#include <string>
#include <vector>

namespace kalvor {

struct EditorState;

inline constexpr double kRecoveryIntervalSeconds = 60.0;

class RecoveryKeeper {
public:
    // `folder`: where the programs' copies live; made when first needed.
    explicit RecoveryKeeper(std::string folder);
    ~RecoveryKeeper();
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // After each command, and when the wait it returned is over (`now` on
    // the session's clock, in seconds): writes a copy when something is
    // unsaved and the last copy is a minute old or older, removes the copy
    // when nothing is. Returns the seconds until a change made since the
    // last copy is due to be written; 0 when nothing waits.
    double update(const EditorState& s, double now);
    // The clean end of the program: the copy goes.
    void remove();

    // Where this program's copy is written (its subfolder).
    const std::string& copyFolder() const { return copyFolder_; }

private:
    bool write(const EditorState& s);
    // A part that was saved since the copy leaves it at once.
    void dropSaved(bool sequence, bool configuration);
    bool writeInfo(bool sequence, bool configuration);

    std::string folder_;
    std::string copyFolder_;
    int lockFd_ = -1;
    double lastWrite_ = -1;
    // What the copy holds now.
    bool hasSequence_ = false, hasConfiguration_ = false;
    std::string names_, time_, sequenceBytes_, configurationBytes_;
};

// A copy left by a program that ended without removing it.
struct LeftCopy {
    std::string folder;
    std::string sequenceFile;      // the sequence's file name; empty: untitled
    std::string configurationFile; // the configuration file in use
    std::string time;              // when the copy was written, local time
    bool hasSequence = false;
    bool hasConfiguration = false;
};

std::vector<LeftCopy> findLeftCopies(const std::string& folder);

// The question naming what a copy holds and when it was written.
std::string recoveryQuestion(const LeftCopy& copy);

// Lays the copy's sequence and configuration into the session: they keep
// their file names and stay unsaved. The copy is removed. False (and the
// session unchanged) when the copy cannot be read.
bool restoreLeftCopy(EditorState& s, const LeftCopy& copy);
void discardLeftCopy(const LeftCopy& copy);

// At start-up: offers each copy left in `folder`, newest first, until one is
// restored. True when one was.
bool offerLeftCopies(EditorState& s, const std::string& folder);

} // namespace kalvor
