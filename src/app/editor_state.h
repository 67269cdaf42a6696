#pragma once
// Everything the main window holds: the grid, the shared variables, what the
// window shows, and the outside services it reaches through.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/edit_history.h"
#include "app/main_view.h"
#include "app/playing_step.h"
#include "app/prompter.h"
#include "link/clock.h"
#include "link/line_pacer.h"
#include "link/serial_line.h"
#include "robot/robot.h"
#include "app/editor_grid.h"
#include "app/shared_state.h"
#include "app/sound_attachment.h"

namespace kalvor {

// How often column moves call EditorState::pump, so that the screen follows
// them closely.
inline constexpr double kInputCheckSeconds = 0.005;

// The editor's mode. Neither is selected before start-up selects one.
enum class LineMode { NotChosen, OffLine, OnLine };

struct EditorState {
    EditorGrid grid{kGridRows, 3};
    Robot robot;
    // The robot as the configuration file in use holds it: the dialogs, the
    // baud rate and the port change `robot`, and any difference is unsaved.
    Robot savedRobot;
    SharedState vars;
    MainView view;

    // Set only by the On Line and Off Line switches and by a stop; the
    // window's option buttons show it.
    LineMode lineMode = LineMode::NotChosen;
    // Set while a played stream goes out on the line, so that a playhead or a
    // progress count follows only the bytes of a playback.
    bool playing = false;
    // The length of the stream being played (or last played), in bytes.
    std::uint64_t playBytes = 0;
    // While a stream plays, the step it has reached (see pacer).
    PlayingStep playingStep;
    int stepBeingPlayed() const { return playing ? playingStep.at(pacer.handedOver().bytes()) : 0; }

    // Outside services; the owner of the session keeps them alive.
    Prompter* prompter = nullptr;
    SerialLine* line = nullptr;
    Clock* clock = nullptr;
    Clipboard* clipboard = nullptr;

    // What is on its way to the line, written as the line moves.
    LinePacer pacer;
    // Set from outside (a signal handler): the sends stop at the next command
    // boundary. Null where nothing can ask for that.
    const std::atomic<bool>* interrupt = nullptr;
    bool interrupted() const { return (interrupt && interrupt->load()) || stopRequested(); }
    // A stop left the servos between two steps, at the positions the pacer
    // last handed over; the next move starts from those, not from the grid.
    bool servosBetweenSteps = false;
    // Why the port last failed to open (device and system's reason), empty
    // once a port opened.
    std::string portProblem;

    // The configuration folder (the program's fixed settings place).
    std::string configDir;
    // Folders of the data and export files last chosen in a file dialog (the
    // data folder also of a file opened or saved another way).
    std::string lastDataFolder;
    std::string lastExportFolder;
    // Where data dialogs start before any data file was opened or saved:
    // Open Data in the demo sequences, Save Data As in the user's documents.
    std::string demoSequencesFolder;
    std::string documentsFolder;

    // Undo and redo of the sequence and its notes; also knows whether they
    // differ from the file.
    EditHistory history;
    // The sound track beside the sequence.
    SoundAttachment sound;

    // A request to end the motion being sent (Esc, a Stop control, SIGINT).
    // Loops that send poll it; it is cleared when the next command starts.
    // Atomic, so that a signal handler may set it.
    struct StopFlag {
        std::atomic<bool> value{false};
        StopFlag() = default;
        StopFlag(const StopFlag& o) : value(o.value.load()) {}
        StopFlag& operator=(const StopFlag& o)
        {
            value.store(o.value.load());
            return *this;
        }
    } stopFlag;
    void requestStop() { stopFlag.value.store(true); }
    bool stopRequested() const { return stopFlag.value.load(); }
    void clearStopRequest() { stopFlag.value.store(false); }

    // Long work calls this now and then so that the screen can follow
    // (progress bar, a virtual controller's window).
    std::function<void()> onWorkProgress;
    void pump() const
    {
        if (onWorkProgress)
            onWorkProgress();
    }
    // Where a motion waits for the line or for its next command's time: the
    // window lets its event loop run meanwhile; without one the thread rests
    // on the clock.
    std::function<void(double until)> onRest;
    void restUntil(double until) const
    {
        if (onRest)
            onRest(until);
        else if (clock)
            clock->sleepUntil(until);
    }

    bool configurationUnsaved() const { return robot != savedRobot; }
    bool onLine() const { return lineMode == LineMode::OnLine; }
    bool offLine() const { return lineMode == LineMode::OffLine; }
    void setStatus(const std::string& text) { view.status = text; }
    int lastDataCol() const { return grid.columnCount() - 2; }
    int spareCol() const { return grid.columnCount() - 1; }
};

} // namespace kalvor
