#include "app/take_recording.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/editor_state.h"
#include "app/live_drive_step.h"
#include "app/playback_commands.h"
#include "app/port_commands.h"
#include "app/selection_stream.h"
#include "app/sound_play.h"
#include "app/tap_step_times.h"
#include "live/fair_slots.h"
#include "motion/stream_generator.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"
#include "sound/sound_output.h"

namespace kalvor {

namespace {

// How often the count-in reads the controls and feeds the line.
constexpr double kCountInTick = 0.002;
// Commands on their way ahead of the one being queued while recording: two
// keep the line busy between the window's wake-ups, which come a slot apart
// at best.
constexpr int kTakeAhead = 2;

// The sequence's positions slot by slot from a step on, as Play from that
// step would send them; generated a move at a time as the take reaches it.
class SequenceSlots {
public:
    // Throws StreamError.
    SequenceSlots(const EditorState& s, int firstCol)
    {
        EditorGrid g = s.grid;
        const int last = std::max(firstCol, g.columnCount() - 2);
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            now_[static_cast<std::size_t>(r - kFirstServoRow)] =
                static_cast<int>(std::clamp<int>(cellIntOr0(g.cell(r, firstCol)), 0, 255));
        const int ply = last - firstCol + 1;
        if (ply < 2)
            return;
        g.select(1, firstCol, 11, last);
        std::string block = g.selectionBlock();
        // From the middle of a 3-point move the rest plays as a move of its
        // own, as Play from that step does.
        if (firstCol > 1 && g.cell(kInRow, firstCol) == "0")
            block.replace(0, 1, "1");
        steps_ = std::make_unique<StepNumbers>(parseSequenceBlock(block));
        plan_ = std::make_unique<StreamPlan>(*steps_, ply, s.robot.baudRate);
        plan_->rethrowFault();
    }

    // Where the servos stand after slot n (n counts from 1); past the
    // stream's end they hold.
    const std::array<int, 8>& at(std::uint64_t n)
    {
        while (slot_ < n) {
            if (head_ + 3 > bytes_.size() && !nextMove()) {
                slot_ = n;
                break;
            }
            now_[static_cast<unsigned char>(bytes_[head_ + 1]) & 7] = static_cast<unsigned char>(bytes_[head_ + 2]);
            head_ += 3;
            ++slot_;
        }
        return now_;
    }

private:
    bool nextMove()
    {
        if (!plan_ || move_ >= plan_->moves())
            return false;
        bytes_.resize(static_cast<std::size_t>(plan_->offsetOf(move_ + 1) - plan_->offsetOf(move_)));
        plan_->generateInto(move_, move_ + 1, bytes_.data());
        ++move_;
        head_ = 0;
        return bytes_.size() >= 3 || nextMove();
    }

    std::unique_ptr<StepNumbers> steps_;
    std::unique_ptr<StreamPlan> plan_;
    std::size_t move_ = 0;
    std::string bytes_;
    std::size_t head_ = 0;
    std::uint64_t slot_ = 0;
    std::array<int, 8> now_{};
};

SlotPositions asSlot(const std::array<int, 8>& p)
{
    SlotPositions out{};
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(p[i], 0, 255));
    return out;
}

void readControls(LiveInput* input, LiveDrive& drive, std::vector<LiveEvent>& events)
{
    events.clear();
    if (input)
        input->poll(events);
    drive.feed(events);
}

} // namespace

CommandResult recordTake(EditorState& s, LiveDrive& drive, LiveInput* input, Take& take,
                         const RecordTakeOptions& options)
{
    take = Take{};
    if (!liveDriveAllowed(s) || !s.clock)
        return commandFailed(s, kNotOnLineReason);
    const int baud = s.robot.baudRate > 0 ? s.robot.baudRate : 9600;
    const double slot = 30.0 / baud;
    const int firstCol = std::clamp(s.grid.currentColumn(), 1, std::max(1, s.lastDataCol()));

    std::optional<SequenceSlots> sequence;
    if (options.underSequence) {
        try {
            sequence.emplace(s, firstCol);
        } catch (const StreamError& e) {
            s.setStatus(playFailureText(e, firstCol));
            return commandFailed(s, seqGenFailureReason(e, firstCol));
        }
    }

    std::vector<LiveEvent> events;
    double from = s.clock->seconds();
    for (int left = options.countInSeconds; left > 0; --left) {
        s.setStatus(countInStatus(left));
        s.pump();
        const double until = from + 1;
        for (double now = s.clock->seconds(); now < until; now = s.clock->seconds()) {
            if (s.interrupted()) {
                s.setStatus("Record Take stopped before the take began.");
                return commandFailed(s, kStoppedReason);
            }
            readControls(input, drive, events);
            liveDriveStep(s, drive, now);
            s.pump();
            if (!liveDriveAllowed(s))
                return commandFailed(s, kLineFailedReason);
            s.restUntil(std::min(until, now + kCountInTick));
        }
        from = until;
    }

    // The sound track from the step the take starts at: the take starts
    // once the sound is under way. A sound that cannot be heard is said once
    // and the take goes on without it.
    SoundPlay sound;
    const std::string before = s.view.status;
    const bool heard = sound.begin(s, soundSecondOfColumn(s, firstCol) + s.sound.offsetSeconds(), baud);
    const std::string soundProblem = heard || s.view.status == before ? "" : " " + s.view.status;
    for (double now = s.clock->seconds(); !sound.ready(now); now = s.clock->seconds()) {
        if (s.interrupted()) {
            sound.end();
            s.setStatus("Record Take stopped before the take began.");
            return commandFailed(s, kStoppedReason);
        }
        readControls(input, drive, events);
        liveDriveStep(s, drive, now);
        if (!liveDriveAllowed(s)) {
            sound.end();
            return commandFailed(s, kLineFailedReason);
        }
        s.pump();
        s.restUntil(now + kCountInTick);
    }

    // The line's own count of slots from here on: sample i is where the
    // servos were sent by the end of slot i.
    FairSlots line(drive.robot());
    line.setSent(handedOverPositions(s, drive.sent()));
    take.baudRate = baud;
    take.start = asSlot(line.sent());
    s.setStatus(kRecordingStatus + soundProblem);
    s.pump();
    const LiveMapping& mapping = drive.mapping();
    const double t0 = s.clock->seconds();
    std::uint64_t recorded = 0;
    bool lost = false;
    while (!s.interrupted()) {
        const double now = s.clock->seconds();
        if (now - t0 > kLongestTakeSeconds)
            break;
        const auto due = static_cast<std::uint64_t>((now - t0) / slot);
        const SlotPositions sent = asSlot(line.sent());
        for (; recorded < due; ++recorded)
            take.samples.push_back(sent);
        readControls(input, drive, events);
        drive.advance(now);
        std::array<std::optional<double>, 8> wanted = drive.wanted();
        if (sequence) {
            const auto& under = sequence->at(due + 1);
            for (std::size_t i = 0; i < 8; ++i)
                if (mapping.servos[i].source.kind == ControlSource::Kind::None)
                    wanted[i] = under[i];
        }
        while (lineHasRoom(s, now, kTakeAhead)) {
            const auto c = line.next(wanted);
            if (!c)
                break;
            if (!queueCommand(s, c->servo, c->position))
                break;
        }
        if (!liveDriveAllowed(s)) {
            lost = true;
            break;
        }
        s.pump();
        s.restUntil(t0 + static_cast<double>(due + 1) * slot);
    }
    sound.end();
    s.servosBetweenSteps = true;
    if (lost)
        return commandFailed(s, kLineFailedReason);
    s.setStatus("Take recorded: " + formatInt(static_cast<int>(std::lround(static_cast<double>(take.samples.size()) * slot))) + " s.");
    return commandSucceeded(s);
}

} // namespace kalvor
