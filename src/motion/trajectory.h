#pragma once
// The whole sequence as the line carries it, for drawing: where each step
// begins on the line, the positions the controller holds (as envelopes),
// the ideal curves and the warnings. Rebuilt from the session after every
// change; only moves whose columns changed are generated again.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "motion/trajectory_trace.h"

namespace kalvor {

struct Robot;
class StepNumbers;

struct TrajectoryWarning {
    enum class Kind { Clamped, OutsideLimits, LineTooSlow, TooFast };
    Kind kind;
    int step;        // the grid column where the move starts
    int servo;       // 0..7
    double slot;     // where on the line (slots from the start)
    double position; // where on the curve
    std::string text;
};

// A position range; empty when low > high.
struct Span {
    std::uint8_t low = 255, high = 0;
    bool empty() const { return low > high; }
    void add(int v)
    {
        low = std::min<std::uint8_t>(low, static_cast<std::uint8_t>(v));
        high = std::max<std::uint8_t>(high, static_cast<std::uint8_t>(v));
    }
};

class Trajectory {
public:
    struct Move {
        int firstCol = 0, lastCol = 0;
        long long offset = 0; // slot where the move begins on the line
        std::shared_ptr<const MoveTrace> trace;
        std::array<int, kServoCount> entry{}; // what the servos hold as it begins
    };

    // Brings the model up to date with a sequence block of `steps` columns
    // (rows 1..11: cells joined by TAB, rows by CR) and the robot's
    // configuration; false when neither changed since the last call.
    bool update(int steps, const std::string& sequenceBlock, const Robot& robot);
    // The same from an already parsed block of `steps` columns.
    void build(const StepNumbers& P, int steps, int baud);

    // Why the sequence cannot be generated; empty when it can.
    const std::string& failure() const { return failure_; }
    int baud() const { return baud_; }
    double slotSeconds() const { return baud_ > 0 ? 30.0 / baud_ : 0; }
    long long totalSlots() const { return total_; }
    int steps() const { return steps_; }
    const std::vector<Move>& moves() const { return moves_; }
    // The slot at which the line reaches a column (1..steps).
    double columnSlot(int col) const;
    // The column whose step is under a slot: the last one reached at or
    // before it.
    int columnAt(double slot) const;
    const std::array<int, kServoCount>& initial() const { return initial_; }
    // Servo names: the caption, or "Servo n".
    const std::array<std::string, kServoCount>& names() const { return names_; }
    // Limits as a band; none where the configuration gives none.
    bool hasLimits(int servo) const { return limits_[servo][0] <= limits_[servo][1]; }
    int lowerLimit(int servo) const { return limits_[servo][0]; }
    int upperLimit(int servo) const { return limits_[servo][1]; }
    const std::vector<TrajectoryWarning>& warnings() const { return warnings_; }
    // Bumped whenever the drawing would change.
    unsigned long revision() const { return revision_; }

    // The held positions of every servo over `pixels` equal slices of the
    // line starting at slot0; out gets pixels * 8 spans (pixel-major).
    void envelope(double slot0, double slotsPerPixel, int pixels, std::vector<Span>& out) const;
    // Exact range of one bucket of one move, what the servo held included.
    Span bucket(std::size_t move, std::size_t level, std::size_t index, int servo) const;
    // The ideal position of a servo at a slot, when it moves there.
    bool ideal(int servo, double slot, double& position) const;
    // What the servo holds during a slot (exact, from the stream).
    int heldAt(int servo, double slot) const;
    // The move under a slot (index into moves()), -1 outside the line.
    int moveAt(double slot) const;
    // Bytes kept for drawing.
    std::size_t memoryBytes() const;

private:
    void fail(const std::string& reason);
    void makeWarnings(const StepNumbers& P);
    const std::string& streamOf(const Move& m) const;

    std::string failure_;
    int baud_ = 0;
    int steps_ = 0;
    long long total_ = 0;
    std::vector<Move> moves_;
    std::vector<double> colSlot_; // index by column
    std::array<int, kServoCount> initial_{};
    std::array<std::string, kServoCount> names_;
    std::array<std::array<int, 2>, kServoCount> limits_{};
    std::array<int, kServoCount> fastVelocity_{};
    std::vector<TrajectoryWarning> warnings_;
    std::unordered_map<MoveKey, std::shared_ptr<const MoveTrace>, MoveKeyHash> cache_;
    unsigned long revision_ = 0;
    // What the last update saw.
    int stepsSeen_ = -1;
    std::string blockSeen_;
    std::string settingsSeen_;
    // Streams of the moves last drawn up close.
    mutable std::unordered_map<MoveKey, std::string, MoveKeyHash> streams_;
};

} // namespace kalvor
