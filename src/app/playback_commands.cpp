#include "app/playback_commands.h"

#include "sequence/step_numbers.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "app/command_result.h"
#include "app/editor_state.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/motion_stop.h"
#include "app/port_commands.h"
#include "motion/stream_generator.h"
#include "app/selection_stream.h"
#include "app/sound_play.h"
#include "app/editing.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

const char* const kLineFailed = "Playback stopped: the serial line failed.";

// A block's moves, planned: the stream's length and where each move starts
// are known before a byte of it exists.
struct PlannedBlock {
    StepNumbers steps;
    std::shared_ptr<const StreamPlan> plan;
};

// Throws StreamError as generating the block would, before anything is sent.
PlannedBlock planBlock(const EditorState& s, const std::string& block, int ply)
{
    PlannedBlock b;
    b.steps = parseSequenceBlock(block);
    b.plan = std::make_shared<const StreamPlan>(b.steps, ply, s.robot.baudRate);
    b.plan->rethrowFault();
    return b;
}

// The plan's stream in pieces of whole moves, generated as the line takes
// them: the first small, so the first command leaves at once, then larger
// ones, so that a long stream is never held whole.
LinePacer::Source streamPieces(std::shared_ptr<const StreamPlan> plan)
{
    auto next = std::make_shared<std::size_t>(0);
    return [plan = std::move(plan), next](std::string& out) {
        const std::size_t first = *next;
        if (first >= plan->moves())
            return false;
        const std::uint64_t want = first == 0 ? 4096 : 1024 * 1024;
        const std::size_t last = std::clamp(plan->moveAtOrAfter(plan->offsetOf(first) + want), first + 1, plan->moves());
        const std::size_t base = out.size();
        out.resize(base + static_cast<std::size_t>(plan->offsetOf(last) - plan->offsetOf(first)));
        plan->generateInto(first, last, out.data() + base);
        *next = last;
        return true;
    };
}

// The step whose move a stop cut short: the move that holds the first
// command not handed over. firstCol is the grid column of the block's first
// column, lastCol that of its last; a stop after the whole stream was handed
// over leaves the servos at lastCol.
int stoppedStep(const StreamPlan& plan, std::uint64_t handed, int firstCol, int lastCol)
{
    if (handed >= plan.bytes())
        return lastCol;
    int step = firstCol;
    for (std::size_t m = 0; m < plan.moves() && plan.offsetOf(m) <= handed; ++m)
        step = firstCol + plan.startColumn(m) - 1;
    return step;
}

// Sends the stream with its status text, and waits until the line can have
// carried it, so that "Done." means the servos have their last command. When
// the line fails on the way, where the servos stopped is unknown: the
// selection goes back to the column they left. After a stop the servos stand
// within the step whose move was cut short. A failure tells the caller to stop.
CommandResult playStream(EditorState& s, const PlannedBlock& played, int firstCol, int lastCol)
{
    s.setStatus("Playing movement...");
    const std::uint64_t before = s.pacer.handedOver().bytes();
    const StreamPlan& plan = *played.plan;
    s.vars.outputStream.clear();
    s.playBytes = plan.bytes();
    s.playingStep.start(StreamPlan(played.steps, lastCol - firstCol + 1, s.robot.baudRate), firstCol, before);
    s.playing = true;
    bool sent = true;
    // An empty stream needs no line (nor a sound).
    if (plan.bytes() > 0) {
        // The sequence's sound track plays along, the line locked to it.
        const PlaySound sound(s, firstCol);
        sent = sendStreamPieces(s, streamPieces(played.plan)) && waitForLine(s);
    }
    s.playing = false;
    s.playingStep.stop();
    if (sent) {
        s.servosBetweenSteps = false;
        return commandSucceeded(s);
    }
    if (s.interrupted() && s.onLine()) {
        reportStop(s, stoppedStep(plan, s.pacer.handedOver().bytes() - before, firstCol, lastCol));
        return commandFailed(s, kStoppedReason);
    }
    s.setStatus(kLineFailed);
    s.grid.selectSteps(s.vars.servosAtColumn, s.vars.servosAtColumn);
    refreshStepControls(s);
    s.view.focus = FocusTarget::Grid;
    return commandFailed(s, kLineFailedReason);
}

} // namespace

std::string seqGenFailureReason(const StreamError& e, int firstCol)
{
    const std::string step = formatInt(firstCol + e.col - 1);
    switch (e.kind) {
    case StreamError::Kind::NotANumber: return "step " + step + " has a value that is not a number: " + e.what();
    case StreamError::Kind::TooManySteps: return "more than 500 steps";
    case StreamError::Kind::MoveTooLong: return "3-point move at step " + step + " is too long";
    case StreamError::Kind::NoEndStep: return "3-point move at step " + step + " has no end step";
    case StreamError::Kind::BadBaudRate: return "the baud rate is 0";
    }
    return e.what();
}

std::string playFailureText(const StreamError& e, int firstCol)
{
    return "Cannot play: " + seqGenFailureReason(e, firstCol) + ".";
}

CommandResult playSequence(EditorState& s)
{
    // Playing sends: only On Line, where the port is open.
    if (!s.onLine())
        return commandFailed(s, kNotOnLineReason);
    // Servos left between steps by a stop are not at column 1 either.
    if (s.vars.servosAtColumn > 1 || s.servosBetweenSteps) {
        goOffLine(s);
        // The port may have gone on the way; the switch has said why. A stop
        // there has said where it stopped.
        if (CommandResult onLine = goOnLine(s); !onLine)
            return onLine;
        if (s.interrupted())
            return commandFailed(s, kStoppedReason);
    }
    // The stream starts where the servos stand: column 1.
    return playStepsFrom(s, 1);
}

CommandResult playStepsFrom(EditorState& s, int firstCol)
{
    if (!s.onLine())
        return commandFailed(s, kNotOnLineReason);
    EditorGrid& g = s.grid;
    const int last = g.columnCount() - 2;
    firstCol = std::clamp(firstCol, 1, std::max(1, last));
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    g.setSelectionStartColumn(firstCol);
    g.setSelectionEndColumn(last);
    const int ply = last - firstCol + 1;
    std::string block = g.selectionBlock();
    // From the middle of a 3-point move, the rest of it plays as a move of
    // its own, as it would once the steps before were cut away.
    if (firstCol > 1 && firstCol < last && g.cell(kInRow, firstCol) == "0")
        block.replace(0, 1, "1");
    PlannedBlock played;
    try {
        played = planBlock(s, block, ply);
    } catch (const StreamError& e) {
        // A stream cut short plays nothing that makes sense: drop it.
        s.vars.outputStream.clear();
        s.setStatus(playFailureText(e, firstCol));
        g.selectSteps(s.vars.servosAtColumn, s.vars.servosAtColumn);
        s.view.focus = FocusTarget::Grid;
        return commandFailed(s, seqGenFailureReason(e, firstCol));
    }
    if (CommandResult result = playStream(s, played, firstCol, last); !result)
        return result;
    s.setStatus("Done.");
    g.setSelectionStartColumn(g.selectionEndColumn());
    s.vars.servosAtColumn = static_cast<std::int16_t>(g.columnCount() - 2);
    g.setCurrentColumn(g.columnCount() - 2);
    refreshStepControls(s);
    s.view.focus = FocusTarget::Grid;
    return commandSucceeded(s);
}

CommandResult playOneStep(EditorState& s)
{
    if (!s.onLine())
        return commandFailed(s, kNotOnLineReason);
    EditorGrid& g = s.grid;
    g.setCurrentRow(kDtRow);
    const auto dT = readCellNumber(g.currentText());
    if (!dT) {
        const GridBlockError where(GridBlockError::Kind::Conversion, g.currentColumn(), kDtRow, "",
                                   g.currentText());
        const std::string reason =
            "step " + formatInt(g.currentColumn()) + " has a value that is not a number: " + badSequenceCell(where);
        s.setStatus("Cannot play: " + reason + ".");
        s.view.focus = FocusTarget::Grid;
        return commandFailed(s, reason);
    }
    if (!(*dT > 0)) {
        s.setStatus("Please enter dT first.");
        s.view.focus = FocusTarget::Grid;
        return commandFailed(s, "the step has no dT");
    }
    const int col = g.currentColumn();
    // A stop left the servos short of this step: they go to it first, so
    // that the step's stream starts where they stand.
    if (s.servosBetweenSteps) {
        moveServosBetweenColumns(s, s.vars.servosAtColumn, col);
        if (s.interrupted()) {
            reportStop(s, s.vars.servosAtColumn);
            return commandFailed(s, kStoppedReason);
        }
        // The port failed or the move was refused; the status line says why.
        if (!s.onLine())
            return commandFailed(s, kLineFailedReason);
        if (s.servosBetweenSteps)
            return commandFailed(s, "the move to the step was refused");
        g.setCurrentColumn(col);
    }
    g.setSelectionStartRow(1);
    g.setSelectionEndRow(11);
    g.setSelectionStartColumn(col);
    g.setCurrentRow(kInRow);
    const std::string code = g.currentText();
    int ply = 0;
    if (code == "1" || code == "2")
        ply = 2;
    else if (code == "3")
        ply = 3;
    // A move must end on a data column; the spare column is no step.
    if (ply != 0 && col + ply - 1 > g.columnCount() - 2)
        ply = 0;
    if (ply != 0)
        g.setSelectionEndColumn(col + ply - 1);

    PlannedBlock played;
    s.vars.outputStream.clear();
    if (ply == 0) {
        played.plan = std::make_shared<const StreamPlan>(played.steps, 0, s.robot.baudRate);
    } else {
        try {
            played = planBlock(s, g.selectionBlock(), ply);
        } catch (const StreamError& e) {
            s.vars.outputStream.clear();
            s.setStatus(playFailureText(e, col));
            g.selectSteps(col, col);
            s.view.focus = FocusTarget::Grid;
            return commandFailed(s, seqGenFailureReason(e, col));
        }
    }
    g.setSelectionStartColumn(g.selectionEndColumn());
    if (CommandResult result = playStream(s, played, col, ply == 0 ? col : col + ply - 1); !result)
        return result;
    if (ply == 2 || ply == 3)
        s.vars.servosAtColumn = static_cast<std::int16_t>(s.vars.servosAtColumn + ply - 1);
    g.setCurrentColumn(s.vars.servosAtColumn);
    s.setStatus("Done.");
    refreshStepControls(s);
    s.view.focus = FocusTarget::Grid;
    return commandSucceeded(s);
}

} // namespace kalvor
