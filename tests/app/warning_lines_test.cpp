// Near-identical trajectory warnings grouped into one line per step and kind.
#include <gtest/gtest.h>

#include "app/warning_lines.h"

using namespace kalvor;

namespace {

using Kind = TrajectoryWarning::Kind;

// Captions indexed by servo number, 0 to 7; warning() writes the same captions into each text, and
// groupWarnings is handed this table, so it can cut the "Step N, caption: " prefix off each text.
const std::array<std::string, 8> kNames = {"Base", "Shoulder", "Elbow", "Wrist", "Hand", "Servo 6", "Servo 7", "Tilt"};

// Builds a warning whose text carries the "Step N, caption: " prefix. The two numeric fields after
// the servo are left at 0, so only kind, step, servo and text can matter to the grouping here.
TrajectoryWarning warning(Kind kind, int step, int servo, const std::string& what)
{
    return {kind, step, servo, 0, 0, "Step " + std::to_string(step) + ", " + kNames[servo] + ": " + what};
}

// std::to_string gives six decimals (4.5 becomes "4.500000"), so substr(0, 3) keeps "4.5"; this
// holds only for one-digit figures such as the ones used below.
std::string lag(double units)
{
    return "the line cannot keep up; the sent position lags the curve by up to " + std::to_string(units).substr(0, 3) +
        " units (3 servos moving, 80 commands a second). Try 9600 baud or a longer dT.";
}

} // namespace

// Warnings of the same step and kind merge into one line that lists the captions in servo order
// and takes its text from the worst member. Clamped and OutsideLimits warnings are split by
// direction: for step 4, 262 stands alone, and -3 with -9 share one line.
TEST(WarningLines, OneLinePerStepAndKindNamingTheServosWithTheWorstFigure)
{
    const std::vector<TrajectoryWarning> ws = {
        warning(Kind::LineTooSlow, 2, 3, lag(4.5)),
        warning(Kind::LineTooSlow, 2, 0, lag(7.5)),
        warning(Kind::LineTooSlow, 2, 1, lag(2.5)),
        warning(Kind::TooFast, 2, 1, "dT is shorter than the servo needs at its Fast velocity (1.20 s needed, 0.50 s given)."),
        warning(Kind::LineTooSlow, 3, 0, lag(1.5)),
        warning(Kind::TooFast, 2, 4, "dT is shorter than the servo needs at its Fast velocity (2.40 s needed, 0.50 s given)."),
        // Past 255 and below 0 in one step are two faults; so are over and
        // under a limit.
        warning(Kind::Clamped, 4, 0, "the curve reaches 262, outside 0..255; the line carries 255 instead."),
        warning(Kind::Clamped, 4, 1, "the curve reaches -3, outside 0..255; the line carries 0 instead."),
        warning(Kind::Clamped, 4, 2, "the curve reaches -9, outside 0..255; the line carries 0 instead."),
        warning(Kind::OutsideLimits, 5, 7, "the curve reaches 5, beyond its limits 10..240."),
        warning(Kind::OutsideLimits, 5, 6, "the curve reaches 8, beyond its limits 20..200."),
        warning(Kind::OutsideLimits, 5, 5, "the curve reaches 250, beyond its limits 10..240."),
    };
    // members are indices into ws, worst first: for step 2's lag, 7.5 (index 1), then 4.5 (index
    // 0), then 2.5 (index 2).
    const struct {
        std::string text;
        std::vector<std::size_t> members;
    } expected[] = {
        {"Step 2, Base, Shoulder, Wrist: " + lag(7.5), {1, 0, 2}},
        {"Step 2, Shoulder, Hand: dT is shorter than the servo needs at its Fast velocity (2.40 s needed, 0.50 s "
         "given).",
         {5, 3}},
        {"Step 3, Base: " + lag(1.5), {4}},
        {"Step 4, Base: the curve reaches 262, outside 0..255; the line carries 255 instead.", {6}},
        {"Step 4, Shoulder, Elbow: the curve reaches -9, outside 0..255; the line carries 0 instead.", {8, 7}},
        {"Step 5, Servo 7, Tilt: the curve reaches 5, beyond its limits 10..240.", {9, 10}},
        {"Step 5, Servo 6: the curve reaches 250, beyond its limits 10..240.", {11}},
    };
    const std::vector<WarningLine> lines = groupWarnings(ws, kNames);
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].members, expected[i].members) << expected[i].text;
    }
}

// Captions holding digits or a colon must not be taken for the figure, nor end the prefix early;
// -7 still beats -2, so the line takes index 1's text.
TEST(WarningLines, ACaptionWithDigitsOrAColonDoesNotConfuseTheFigures)
{
    std::array<std::string, 8> names = kNames;
    names[0] = "Arm 300: left";
    // A caption that reads like a negative figure itself.
    names[1] = "-5";
    const std::vector<TrajectoryWarning> ws = {
        {Kind::Clamped, 1, 0, 0, 0, "Step 1, Arm 300: left: the curve reaches -2, outside 0..255; the line carries 0 instead."},
        {Kind::Clamped, 1, 1, 0, 0, "Step 1, -5: the curve reaches -7, outside 0..255; the line carries 0 instead."},
    };
    const std::vector<WarningLine> lines = groupWarnings(ws, names);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Step 1, Arm 300: left, -5: the curve reaches -7, outside 0..255; the line carries 0 instead.");
    EXPECT_EQ(lines[0].members, (std::vector<std::size_t>{1, 0}));
}
