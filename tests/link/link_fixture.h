#pragma once
// A session wired to a fake line, a virtual clock and a scripted prompter,
// with a small robot: limits 20..235, home 127, Fast velocity 30.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor_state.h"
#include "sequence/numbers.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {

class LinkTest : public ::testing::Test {
protected:
    VirtualClock clock;
    FakeLine line{&clock};
    ScriptedPrompter prompter;
    EditorState s;

    void SetUp() override
    {
        s.line = &line;
        s.clock = &clock;
        s.prompter = &prompter;
        // A reading costs microseconds, not the default tenth of a
        // millisecond, so a move's passes see every unit of travel.
        clock.tick = 2e-6;
        test::setLimits(s.robot, 20, 235);
        test::setHomes(s.robot, 0, 127);
        test::setVelocities(s.robot, {30, 30, 30, 30, 30});
        s.grid.setCell(1, 0, "In");
        s.grid.setCell(2, 0, "dT");
        s.grid.setCell(3, 0, "tT");
        setColumns({{127, 127, 127, 127, 127, 127, 127, 127}});
        s.grid.select(1, 1, 11, 1);
        s.grid.setCurrentRow(1);
        s.grid.setCurrentColumn(1);
    }

    // Data columns 1..n with the given servo positions, 127 for those not
    // given (n + 2 grid columns).
    void setColumns(const std::vector<std::vector<int>>& cols)
    {
        EditorGrid& g = s.grid;
        g.setColumnCount(static_cast<int>(cols.size()) + 2);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const int col = static_cast<int>(c) + 1;
            g.setCell(0, col, formatInt(col));
            g.setCell(1, col, c + 1 == cols.size() ? "0" : "1");
            g.setCell(2, col, "50");
            for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
                const auto i = static_cast<std::size_t>(r - kFirstServoRow);
                g.setCell(r, col, formatInt(i < cols[c].size() ? cols[c][i] : 127));
            }
        }
    }

    std::vector<std::pair<int, int>> column(int col) const
    {
        std::vector<std::pair<int, int>> out;
        for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
            out.emplace_back(r - kFirstServoRow, std::stoi("0" + s.grid.cell(r, col)));
        return out;
    }

    // Every cell of the grid, to compare before and after.
    std::vector<std::string> cells() const
    {
        std::vector<std::string> out;
        for (int c = 0; c < s.grid.columnCount(); ++c)
            for (int r = 0; r < s.grid.rowCount(); ++r)
                out.push_back(s.grid.cell(r, c));
        return out;
    }

    // On Line with the port open, without running the switch.
    void forceOnLine()
    {
        line.forceOpen(1);
        s.lineMode = LineMode::OnLine;
    }
};

// Splits a command list into the commands of single servos.
inline std::vector<int> positionsOf(const std::vector<std::pair<int, int>>& cmds, int servo)
{
    std::vector<int> out;
    for (const auto& [sv, p] : cmds)
        if (sv == servo)
            out.push_back(p);
    return out;
}

inline std::vector<std::pair<int, int>> slice(const std::vector<std::pair<int, int>>& v, std::size_t from,
                                              std::size_t count)
{
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + count)};
}

inline std::vector<std::pair<int, int>> finals(std::vector<int> positions)
{
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < positions.size(); ++i)
        out.emplace_back(static_cast<int>(i), positions[i]);
    return out;
}

} // namespace kalvor::test
