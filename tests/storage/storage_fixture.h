/*
 * Gives storage tests an EditorState wired to shared fakes, a fresh temporary folder per test,
 * byte-exact file helpers and a Snapshot of the session state a command can change. SetUp wires
 * the fixture's session, creates the folder with mkdtemp and points configDir at it; TearDown
 * removes the folder with its contents. Extra sessions built inside a test call wire, so all of
 * them share one prompter, line, clock and clipboard. A test snapshots a session before a command
 * and compares it afterwards to show that a rejected command changed nothing.
 */
#pragma once
// A session wired to fakes, a scratch folder per test, and a snapshot of what
// a failed command must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/editor_state.h"
#include "support/fake_line.h"
#include "support/robot_setup.h"
#include "support/scripted_prompter.h"

namespace kalvor::test {

// Holds the grid and its cursor and selection, view texts and action states, the file paths, the
// line state and the robot. Only the fields listed in operator== take part in a comparison.
struct Snapshot {
    std::vector<std::vector<std::string>> cells;
    int row = 0, col = 0, selStartCol = 0, selEndCol = 0, selStartRow = 0, selEndRow = 0;
    std::string notes, title, dataFile, configFile;
    bool onLine = false, offLine = false, saveDataAction = false, saveConfigurationAction = false;
    Robot robot;
    std::int16_t servosAtColumn = 0;
    std::array<std::string, 8> servoLabels;

    static Snapshot of(const EditorState& s)
    {
        Snapshot z;
        const EditorGrid& g = s.grid;
        // Cells are stored column by column, so a change in either the column count or the row
        // count makes two snapshots differ.
        for (int c = 0; c < g.columnCount(); ++c) {
            z.cells.emplace_back();
            for (int r = 0; r < g.rowCount(); ++r)
                z.cells.back().push_back(g.cell(r, c));
        }
        z.row = g.currentRow();
        z.col = g.currentColumn();
        z.selStartCol = g.selectionStartColumn();
        z.selEndCol = g.selectionEndColumn();
        z.selStartRow = g.selectionStartRow();
        z.selEndRow = g.selectionEndRow();
        z.notes = s.view.notes;
        z.title = s.view.title;
        z.dataFile = s.vars.dataFilePath;
        z.configFile = s.vars.configFilePath;
        z.onLine = s.onLine();
        z.offLine = s.offLine();
        z.saveDataAction = s.view.saveDataAction.enabled;
        z.saveConfigurationAction = s.view.saveConfigurationAction.enabled;
        z.robot = s.robot;
        z.servosAtColumn = s.vars.servosAtColumn;
        z.servoLabels = s.view.servoLabels;
        return z;
    }

    // Compares field by field; the robot is compared with Robot's own equality.
    bool operator==(const Snapshot& o) const
    {
        return cells == o.cells && row == o.row && col == o.col && selStartCol == o.selStartCol &&
            selEndCol == o.selEndCol && selStartRow == o.selStartRow && selEndRow == o.selEndRow && notes == o.notes &&
            title == o.title && dataFile == o.dataFile && configFile == o.configFile && onLine == o.onLine &&
            offLine == o.offLine && saveDataAction == o.saveDataAction &&
            saveConfigurationAction == o.saveConfigurationAction && robot == o.robot &&
            servosAtColumn == o.servosAtColumn && servoLabels == o.servoLabels;
    }
};

class StorageTest : public ::testing::Test {
protected:
    ScriptedPrompter prompter;
    VirtualClock clock;
    FakeLine line{&clock};
    MemoryClipboard clipboard;
    EditorState s;
    std::filesystem::path dir;

    void SetUp() override
    {
        wire(s);
        // mkdtemp replaces the trailing XXXXXX in place, so tmpl names the created folder
        // afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        s.configDir = dir.string();
        s.grid.setSelectionStartRow(1);
        s.grid.setSelectionEndRow(11);
    }

    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Every session wired here shares the fixture's fakes, so the line's record collects writes
    // from all of them.
    void wire(EditorState& other)
    {
        other.prompter = &prompter;
        other.line = &line;
        other.clock = &clock;
        other.clipboard = &clipboard;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // trunc replaces any earlier content, and binary mode writes the bytes unchanged, line ends
    // included.
    static void spit(const std::string& p, const std::string& bytes)
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Entries of the scratch folder, so tests can see no temporary file stays.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A sequence of n steps with In, dT, tT and positions that differ per cell.
    static void fillSequence(EditorState& x, int n)
    {
        EditorGrid& g = x.grid;
        // Columns 1..n hold the steps, with column 0 and one column after the last step. Positions
        // are 100 + 10*(r-4) + c, e.g. row 6 of step 3 is 123, which keeps every cell distinct for
        // up to 9 steps.
        g.setColumnCount(n + 2);
        for (int c = 1; c <= n; ++c) {
            g.setCell(0, c, std::to_string(c));
            g.setCell(1, c, c == n ? "0" : "1");
            g.setCell(2, c, std::to_string(50 + c));
            g.setCell(3, c, "");
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, c, std::to_string(100 + 10 * (r - 4) + c));
        }
    }
};

} // namespace kalvor::test
