// The trajectory model: the line's stream decoded into held positions, the
// envelopes against a brute-force decoding, and the warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "motion/motion_fixture.h"
#include "motion/stream_generator.h"
#include "app/editor_trajectory.h"
#include "motion/trajectory.h"
#include "motion/trajectory_curve.h"
#include "sequence/numbers.h"
#include "sequence/step_numbers.h"
#include "app/configuration_commands.h"
#include "storage/config_file.h"
#include "app/sequence_files.h"

using namespace kalvor;
using namespace kalvor::test;

namespace {

// Lays the columns into the editor, sets the line's baud and builds the trajectory through the
// editor path. It expects updateTrajectory to report a change and no failure reason, so every case
// built with it starts from a valid sequence.
Trajectory traced(EditorState& s, const std::vector<Col>& cols, int baud)
{
    setSequence(s, cols);
    s.robot.baudRate = static_cast<std::int16_t>(baud);
    Trajectory t;
    EXPECT_TRUE(updateTrajectory(t, s));
    EXPECT_EQ(t.failure(), "");
    return t;
}

// One expected step curve. col() names servos from 1, but servo here counts from 0, so {1, 100} in
// a column is checked as servo 0. Held has one entry per slot, read at the slot's midpoint, and
// its length must equal totalSlots.
struct CurveCase {
    const char* name;
    std::vector<Col> cols;
    int baud;
    int servo;             // 0..7
    std::vector<int> held; // during slots 0, 1, 2, ...
    int final;             // after the last command
};

TEST(TrajectoryDecoding, SmallStreamsGiveTheirStepCurves)
{
    // Each case goes from a step of 100 to 104 or similar. In "one slot overshoots", dT 1 gives
    // two slots and the second holds 225, past the target 200, before the final position settles
    // at 200. A servo that no column sets holds 127 throughout.
    const std::vector<CurveCase> cases = {
        {"code 1",
         {col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})},
         2400,
         0,
         {100, 100, 101, 102, 102, 102, 103, 104},
         104},
        {"code 2",
         {col("2", "10", {{1, 100}}), col("0", "", {{1, 104}})},
         2400,
         0,
         {100, 100, 101, 101, 102, 103, 103, 104},
         104},
        {"two servos, first",
         {col("1", "10", {{1, 100}, {2, 50}}), col("0", "", {{1, 103}, {2, 47}})},
         2400,
         0,
         {100, 100, 101, 101, 102, 102, 102, 103},
         103},
        {"two servos, second",
         {col("1", "10", {{1, 100}, {2, 50}}), col("0", "", {{1, 103}, {2, 47}})},
         2400,
         1,
         {50, 50, 50, 49, 49, 48, 48, 48},
         47},
        {"code 3",
         {col("3", "5", {{1, 100}}), col("0", "5", {{1, 110}}), col("0", "", {{1, 100}})},
         2400,
         0,
         {100, 102, 106, 109, 110, 109, 106, 102},
         100},
        {"one slot overshoots", {col("1", "1", {{1, 100}}), col("0", "", {{1, 200}})}, 2400, 0, {100, 225}, 200},
        {"standing servo",
         {col("1", "10", {{1, 100}}), col("0", "", {{1, 104}})},
         2400,
         4,
         {127, 127, 127, 127, 127, 127, 127, 127},
         127},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorState s;
        const Trajectory t = traced(s, c.cols, c.baud);
        // Asserted rather than expected, so a wrong slot count stops the case before the loop
        // reads past its list.
        ASSERT_EQ(t.totalSlots(), static_cast<long long>(c.held.size()));
        for (std::size_t j = 0; j < c.held.size(); ++j)
            EXPECT_EQ(t.heldAt(c.servo, static_cast<double>(j) + 0.5), c.held[j]) << "slot " << j;
        // Three slots past the end, heldAt gives the position after the last command.
        EXPECT_EQ(t.heldAt(c.servo, static_cast<double>(c.held.size()) + 3), c.final);
        // A slot lasts 30 / baud seconds. At 2400 baud that is 0.0125 s.
        EXPECT_DOUBLE_EQ(t.slotSeconds(), 30.0 / c.baud);
    }
}

TEST(TrajectoryDecoding, TheIdealCurveIsTheGeneratorsFormulaBeforeRounding)
{
    // One servo moving slowly gets a command in every slot where its rounded
    // position changes: that position is the ideal curve's, rounded.
    for (const char* code : {"1", "2", "3"}) {
        SCOPED_TRACE(code);
        EditorState s;
        // Servo 3 (index 2) goes 20, 60, 40 for codes 1 and 2. For code 3 it goes 20, 120, 40, so
        // the middle point differs from both ends.
        const Trajectory t = traced(
            s,
            {col(code, "150", {{3, 20}}), col("0", "150", {{3, code[0] == '3' ? 120 : 60}}), col("0", "", {{3, 40}})},
            9600);
        const auto& m = t.moves().front();
        // The check runs n from 1 to the move's command count less curve.moving. Each ideal value,
        // rounded half to even and clamped to 0..255, must be what the servo holds in that slot.
        const long long loop = m.trace->commands - m.trace->curve.moving;
        for (long long n = 1; n <= loop; ++n) {
            double ideal = 0;
            ASSERT_TRUE(t.ideal(2, static_cast<double>(n), ideal));
            EXPECT_EQ(t.heldAt(2, static_cast<double>(n) + 0.5), std::clamp<int>(roundHalfEven(ideal), 0, 255))
                << "slot " << n;
        }
    }
}

// A brute-force decoding of the whole sequence's stream: the position of
// every servo during every slot.
std::vector<std::array<int, 8>> bruteHeld(const StepNumbers& P, int steps, int baud, std::string& stream)
{
    // The stream is cleared first, so the caller may pass a string that is already filled.
    stream.clear();
    generateStream(P, steps, baud, stream);
    std::array<int, 8> held{};
    // Before any command, each servo holds step 1's position from rows 4..11, clamped to 0..255.
    for (int s = 0; s < 8; ++s)
        held[s] = std::clamp<int>(P(1, s + 4), 0, 255);
    std::vector<std::array<int, 8>> out;
    // Each command is three bytes. Byte 1 indexes held, so it must be 0..7, and byte 2 is the new
    // position; byte 0 is not read. The state is pushed before the command applies, so entry i is
    // what slot i shows. The list ends with one extra entry, giving slots + 1 entries.
    for (std::size_t i = 0; i < stream.size(); i += 3) {
        out.push_back(held);
        held[static_cast<unsigned char>(stream[i + 1])] = static_cast<unsigned char>(stream[i + 2]);
    }
    out.push_back(held); // after the end
    return out;
}

Span bruteSpan(const std::vector<std::array<int, 8>>& h, long long from, long long to, int servo)
{
    Span sp;
    // Covers slots [from, to), clipped below at 0 and above at the last real slot, so the
    // after-the-end entry is never counted. A range outside the sequence gives an empty span.
    for (long long j = std::max(0LL, from); j < to && j < static_cast<long long>(h.size()) - 1; ++j)
        sp.add(h[static_cast<std::size_t>(j)][servo]);
    return sp;
}

TEST(TrajectoryEnvelope, BucketsMatchABruteForceDecodingOnRandomSequences)
{
    // A fixed seed makes every round repeat exactly.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const int steps = 2 + static_cast<int>(rng() % 10);
        const int baud = rng() % 2 ? 2400 : 9600;
        StepNumbers P;
        for (int k = 1; k <= steps; ++k) {
            // Codes 0..3 with dT mostly 0..899, but one time in five 0..2, which gives moves a
            // slot or two long. Positions repeat the step before one time in three, so some servos
            // stand still over a move.
            int code = static_cast<int>(rng() % 4);
            if (k >= steps - 1 && code == 3)
                code = 1; // a 3-point move needs its end step
            // The last step is always code 0.
            P(k, 1) = static_cast<std::int16_t>(k == steps ? 0 : code);
            P(k, 2) = static_cast<std::int16_t>(rng() % 5 == 0 ? rng() % 3 : rng() % 900);
            for (int r = 4; r <= 11; ++r)
                P(k, r) = static_cast<std::int16_t>(rng() % 3 == 0 && k > 1 ? P(k - 1, r) : rng() % 256);
        }
        Trajectory t;
        // Built straight from the numbers, without an editor.
        t.build(P, steps, baud);
        ASSERT_EQ(t.failure(), "");
        std::string whole;
        const auto h = bruteHeld(P, steps, baud, whole);

        // The moves' own streams laid end to end are the sequence's stream.
        std::string joined;
        // Each move's trace can regenerate its own stream from its key. Joined in move order,
        // these streams must equal the whole sequence's stream byte for byte.
        for (const auto& m : t.moves())
            joined += moveStream(m.trace->key);
        ASSERT_EQ(joined, whole);
        ASSERT_EQ(t.totalSlots(), static_cast<long long>(whole.size() / 3));

        // Every bucket of every level of every move is checked for all eight servos. Bucket b
        // covers bucketSlots slots from the move's offset, and the last bucket is cut off at the
        // move's final command.
        for (std::size_t mi = 0; mi < t.moves().size(); ++mi) {
            const auto& m = t.moves()[mi];
            for (std::size_t lv = 0; lv < m.trace->levels.size(); ++lv) {
                const auto& level = m.trace->levels[lv];
                for (std::size_t b = 0; b < level.buckets(); ++b) {
                    const long long from = m.offset + static_cast<long long>(b) * level.bucketSlots;
                    const long long to = std::min(from + level.bucketSlots, m.offset + m.trace->commands);
                    for (int s = 0; s < 8; ++s) {
                        const Span want = bruteSpan(h, from, to, s), got = t.bucket(mi, lv, b, s);
                        ASSERT_EQ(got.low, want.low)
                            << "move " << mi << " level " << lv << " bucket " << b << " servo " << s << " first "
                            << m.trace->firstCommand[s] << " entry " << m.entry[s] << " from " << from << " to " << to
                            << " C " << m.trace->commands << " code " << m.trace->key.code << " baud " << baud;
                        ASSERT_EQ(got.high, want.high) << "move " << mi << " level " << lv << " bucket " << b;
                    }
                }
            }
        }

        // Up close, every pixel shows exactly the slots it covers; further
        // out, at least those.
        for (double w : {0.37, 5.0, 70.0, 300.0}) {
            // The envelope fills pixels * 8 spans, pixel-major. Starting at slot -3.5 puts the
            // first pixels before the sequence, where the brute spans are empty.
            std::vector<Span> px;
            const int pixels = 300;
            const double slot0 = -3.5;
            t.envelope(slot0, w, pixels, px);
            for (int p = 0; p < pixels; ++p) {
                const double a = slot0 + p * w;
                for (int s = 0; s < 8; ++s) {
                    const Span got = px[static_cast<std::size_t>(p) * 8 + s];
                    // Below kFinestBucket, a pixel must match exactly the slots it touches,
                    // [floor(a), ceil(a + w)). For w 0.37, pixel 10 starts at a = 0.2 and covers
                    // slot 0 only.
                    if (w < kFinestBucket) {
                        const Span want = bruteSpan(h, static_cast<long long>(std::floor(a)),
                                                    static_cast<long long>(std::ceil(a + w)), s);
                        ASSERT_EQ(got.low, want.low) << "w " << w << " pixel " << p;
                        ASSERT_EQ(got.high, want.high) << "w " << w << " pixel " << p;
                    } else {
                        // From kFinestBucket up, only the slots wholly inside the pixel, [ceil(a),
                        // floor(a + w)), must fall within its span, which may be wider.
                        const Span inner = bruteSpan(h, static_cast<long long>(std::ceil(a)),
                                                     static_cast<long long>(std::floor(a + w)), s);
                        if (!inner.empty()) {
                            ASSERT_LE(got.low, inner.low);
                            ASSERT_GE(got.high, inner.high);
                        }
                    }
                }
            }
        }
    }
}

TEST(TrajectoryModel, FollowsTheSequenceAndRobotNotEveryGridChange)
{
    EditorState s;
    Trajectory t = traced(s, {col("2", "100", {{1, 20}}), col("0", "100", {{1, 200}})}, 9600);
    // The revision is unchanged when nothing that shapes the drawing changed.
    const unsigned long drawn = t.revision();
    // The cursor, the selection, the heading row and a cell rewritten with
    // its own text leave the drawing as it is.
    s.grid.setCurrentRow(3);
    s.grid.select(1, 1, 11, 2);
    s.grid.setCell(0, 1, "x");
    s.grid.setCell(4, 2, s.grid.cell(4, 2));
    EXPECT_FALSE(updateTrajectory(t, s));
    EXPECT_EQ(t.revision(), drawn);

    // Row 4 is the first servo's row, so its caption becomes names()[0].
    s.robot.atRow(4).caption = "Base";
    EXPECT_TRUE(updateTrajectory(t, s));
    EXPECT_EQ(t.names()[0], "Base");
    s.grid.setColumnCount(s.grid.columnCount() + 1); // one more, empty step
    EXPECT_TRUE(updateTrajectory(t, s));
    EXPECT_EQ(t.steps(), 3);
}

TEST(TrajectoryModel, AnEditRetracesOnlyTheMovesItTouches)
{
    EditorState s;
    std::vector<Col> cols;
    for (int k = 0; k < 10; ++k)
        cols.push_back(col(k == 9 ? "0" : "2", "100", {{1, 20 + 20 * k}, {2, 200 - 15 * k}}));
    Trajectory t = traced(s, cols, 9600);
    // Trace addresses are kept so reuse can be told by pointer identity: an untouched move keeps
    // the very same trace object.
    std::vector<const MoveTrace*> before;
    for (const auto& m : t.moves())
        before.push_back(m.trace.get());
    EXPECT_FALSE(updateTrajectory(t, s)); // nothing changed

    s.grid.setCell(5, 4, "99"); // servo 2 at step 4: moves 3 and 4 change
    ASSERT_TRUE(updateTrajectory(t, s));
    ASSERT_EQ(t.moves().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(t.moves()[i].trace.get() == before[i], i != 2 && i != 3) << "move " << i;
    // Half a slot before step 4 is reached, servo 2 (index 1) is already at or near its new 99.
    EXPECT_EQ(t.heldAt(1, t.columnSlot(4) - 0.5) >= 98, true);

    // Steps are found where the line reaches them.
    for (int c = 1; c <= 9; ++c)
        EXPECT_EQ(t.columnAt(t.columnSlot(c) + 0.1), c);
}

TEST(TrajectoryModel, ASequenceThatCannotBeGeneratedGivesTheReason)
{
    EditorState s;
    setSequence(s,
                {col("1", "10"), col("1", "10"), col("1", "10"), col("1", "10"), col("1", "10"), col("1", "10"),
                 col("1", "1x"), col("0", "")});
    Trajectory t;
    updateTrajectory(t, s);
    // The reason names the step, the offending text and the row. A failed build leaves no moves.
    EXPECT_EQ(t.failure(),
              "Cannot draw the trajectories: step 7 has a value that is not a number: \"1x\" in row 2 (dT).");
    EXPECT_TRUE(t.moves().empty());

    // A 3 at the next-to-last step has no step after its middle point.
    setSequence(s, {col("1", "10"), col("3", "10"), col("0", "")});
    updateTrajectory(t, s);
    EXPECT_EQ(t.failure(), "Cannot draw the trajectories: the 3-point move at step 2 has no end step.");

    setSequence(s, {col("1", "10"), col("0", "")});
    updateTrajectory(t, s);
    // Reusing the same trajectory, a valid sequence clears the previous failure.
    EXPECT_EQ(t.failure(), "");
}

std::vector<TrajectoryWarning> warningsOf(const Trajectory& t, TrajectoryWarning::Kind kind)
{
    // Keeps the warnings of one kind, in the order the trajectory lists them.
    std::vector<TrajectoryWarning> out;
    for (const auto& w : t.warnings())
        if (w.kind == kind)
            out.push_back(w);
    return out;
}

TEST(TrajectoryWarnings, EachIsFoundAtItsStepAndServo)
{
    using Kind = TrajectoryWarning::Kind;
    {
        // A quartic whose last two positions are equal overshoots them.
        EditorState s;
        // Step 2 is a code 3 move of servo 6 (index 5) from 30 through 250 to 250. The single
        // Clamped warning comes after step 3 begins, and no other warning is raised.
        const Trajectory t = traced(
            s, {col("1", "50"), col("3", "20", {{6, 30}}), col("0", "180", {{6, 250}}), col("0", "", {{6, 250}})},
            9600);
        const auto w = warningsOf(t, Kind::Clamped);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].step, 2);
        EXPECT_EQ(w[0].servo, 5);
        EXPECT_GT(w[0].slot, t.columnSlot(3));
        EXPECT_NE(w[0].text.find("Step 2, Servo 6: the curve reaches "), std::string::npos) << w[0].text;
        EXPECT_EQ(t.warnings().size(), 1u) << t.warnings().back().text;
    }
    {
        // Eight servos travelling 30 units in a second: 240 commands for 80
        // slots at 2400 baud; at 9600 there is room.
        std::vector<std::pair<int, int>> from, to;
        for (int k = 1; k <= 8; ++k) {
            from.push_back({k, 100});
            to.push_back({k, 130});
        }
        auto column = [](const char* in, const char* dT, const std::vector<std::pair<int, int>>& p) {
            Col c = col(in, dT);
            for (auto [servo, v] : p)
                c.pos[servo - 1] = std::to_string(v);
            return c;
        };
        const std::vector<Col> cols = {column("1", "100", from), column("2", "100", from), column("0", "", to)};
        EditorState s;
        const Trajectory slow = traced(s, cols, 2400);
        const auto w = warningsOf(slow, Kind::LineTooSlow);
        // One warning per servo, all at step 2. Servos are compared after sorting, so the order of
        // the warnings is not relied on.
        ASSERT_EQ(w.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(w[static_cast<std::size_t>(k)].step, 2);
            EXPECT_NE(w[static_cast<std::size_t>(k)].text.find("Try 9600 baud or a longer dT."), std::string::npos);
        }
        std::vector<int> servos;
        for (const auto& x : w)
            servos.push_back(x.servo);
        std::sort(servos.begin(), servos.end());
        EXPECT_EQ(servos, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        EditorState s2;
        EXPECT_TRUE(traced(s2, cols, 9600).warnings().empty());
    }
    {
        // Velocity 20 moves 850 units a second: 85 units need dT 10.
        for (const char* dT : {"5", "10"}) {
            EditorState s;
            // Row 6 is servo 3 (index 2), the servo moved here from 100 to 185. dT is in
            // hundredths of a second: 10 gives 0.10 s, and the 5 case warns with 0.05 s.
            s.robot.atRow(6).velocity[3] = 20;
            const Trajectory t = traced(s, {col("1", "20"), col("1", dT, {{3, 100}}), col("0", "", {{3, 185}})}, 9600);
            const auto w = warningsOf(t, Kind::TooFast);
            if (std::string(dT) == "10") {
                EXPECT_TRUE(w.empty());
                continue;
            }
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].step, 2);
            EXPECT_EQ(w[0].servo, 2);
            EXPECT_EQ(w[0].text,
                      "Step 2, Servo 3: dT is shorter than the servo needs at its Fast velocity "
                      "(0.10 s needed, 0.05 s given).");
        }
    }
    {
        // Beyond the limits, but within 0..255.
        EditorState s;
        // Row 4 is servo 1. With a caption, the warning names the servo by it instead of by
        // number.
        s.robot.atRow(4).lower = 50;
        s.robot.atRow(4).upper = 150;
        s.robot.atRow(4).caption = "Base";
        const Trajectory t = traced(s, {col("2", "50", {{1, 100}}), col("0", "", {{1, 200}})}, 9600);
        const auto w = warningsOf(t, Kind::OutsideLimits);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].text, "Step 1, Base: the curve reaches 200, beyond its limits 50..150.");
    }
}

TEST(TrajectoryWarnings, NoneOnTheDemoSequence)
{
    EditorState s;
    // Uses the demo's own configuration and sequence files from the KALVOR_DEMO directory.
    const auto config = readConfigRecord(std::string(KALVOR_DEMO) + "/config/Default.CFG");
    ASSERT_TRUE(config);
    applyConfiguration(s, config->settings, config->captions);
    ASSERT_TRUE(openSequenceFile(s, std::string(KALVOR_DEMO) + "/sequences/wave.KLV"));
    for (int baud : {9600}) {
        s.robot.baudRate = static_cast<std::int16_t>(baud);
        Trajectory t;
        updateTrajectory(t, s);
        ASSERT_EQ(t.failure(), "");
        EXPECT_GT(t.moves().size(), 3u);
        // Every warning is reported as a failure, so the demo must draw without any.
        for (const auto& w : t.warnings())
            ADD_FAILURE() << baud << ": " << w.text;
    }
}

} // namespace
