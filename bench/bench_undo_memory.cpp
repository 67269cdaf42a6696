// Memory of the undo history: 10,000 recorded edits of a 500-step sequence,
// made with the real commands. Prints the heap the history holds (glibc's
// count of allocated bytes, before and after) and the steps' own count.
//   bench_undo_memory [mixed|columns]
#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/main_form.h"
#include "app/editor_state.h"
#include "app/session_history.h"
#include "app/live_moves.h"
#include "app/modes.h"
#include "app/editing.h"
#include "app/clipboard_columns.h"
#include "app/sequence_files.h"

using namespace kalvor;

namespace {

class Board : public Clipboard {
public:
    std::string content;
    void clear() override { content.clear(); }
    void setText(const std::string& text) override { content = text; }
    std::string text() override { return content; }
};

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

struct Bench {
    EditorState s;
    Board clip;
    std::mt19937 rng{42};

    Bench()
    {
        s.clipboard = &clip;
        s.configDir = "/nonexistent";
        startEditor(s);
        for (int r = 4; r <= 11; ++r) {
            s.robot.atRow(r).lower = 0;
            s.robot.atRow(r).upper = 255;
        }
        EditorGrid& g = s.grid;
        const int n = 499; // one below the most, so that a column can be inserted
        g.setColumnCount(n + 2);
        for (int k = 1; k <= n; ++k) {
            g.setCell(0, k, std::to_string(k));
            g.setCell(1, k, k == n ? "0" : "1");
            g.setCell(2, k, std::to_string(10 + k % 40));
            for (int r = 4; r <= 11; ++r)
                g.setCell(r, k, std::to_string(30 + (k * 7 + r * 13) % 190));
        }
        recomputeCumulativeTimes(s);
        s.view.notes = "A long walk.";
        goOffLine(s);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    void at(int row, int col)
    {
        s.grid.setCurrentRow(row);
        s.grid.setCurrentColumn(col);
        s.grid.select(row, col, row, col);
        recordEdit(s, {"click", ""});
    }
    void edit(int kind, bool columnsOnly)
    {
        const int last = s.lastDataCol();
        if (columnsOnly)
            kind = 5 + kind % 2;
        switch (kind % 8) {
        case 0: { // typing into a servo cell: Backspace, three digits, Enter
            at(pick(4, 11), pick(1, last));
            const std::string key = "cell";
            for (int code : {key::Backspace, key::Backspace, key::Backspace, key::Digit0 + pick(1, 2),
                             key::Digit0 + pick(0, 9), key::Digit0 + pick(0, 9), key::Enter}) {
                gridKeyPress(s, code);
                recordEdit(s, {"Typing", key});
            }
            break;
        }
        case 1: // a step time typed into the box, the totals recomputed
            at(2, pick(1, last));
            editStepTimeBox(s, std::to_string(pick(5, 90)));
            recomputeCumulativeTimes(s);
            recordEdit(s, {"Step Time", ""});
            break;
        case 2: { // one drag of a position bar
            const int bar = pick(0, 7);
            at(4 + bar, pick(1, last));
            barPressed(s, bar, 1, 1000);
            for (int i = 1; i <= 6; ++i) {
                barDragged(s, bar, 1, 1000 + 60.0 * i);
                recordEdit(s, {"Move Servo", "drag"});
            }
            break;
        }
        case 3:
            at(1, pick(1, last - 2));
            setInterpolationCode(s, pick(1, 3));
            recordEdit(s, {"Interpolation", ""});
            break;
        case 4:
            clip.content = "1\t2\t1\r" + std::to_string(pick(5, 60)) + "\t20\t30";
            at(1, pick(1, last - 3));
            s.grid.select(1, s.grid.currentColumn(), 2, s.grid.currentColumn() + 2);
            pasteOverwriting(s);
            recordEdit(s, {"Paste Overwriting Cells", ""});
            break;
        case 5: // Insert Column, then Delete Selected Cols.: the count stays
            at(1, pick(1, last));
            insertColumn(s);
            recordEdit(s, {"Insert Column", ""});
            break;
        case 6:
            at(1, pick(1, last - 1));
            deleteSelectedColumns(s);
            recordEdit(s, {"Delete Selected Cols.", ""});
            break;
        case 7: // a few words in the notes
            editNotes(s, s.view.notes + " step " + std::to_string(pick(1, 500)));
            recordEdit(s, {"Notes", "notes"});
            recordEdit(s, {"click", ""});
            break;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    const bool columnsOnly = argc > 1 && std::string(argv[1]) == "columns";
    constexpr std::size_t kEdits = 10000;
    Bench b;
    startHistory(b.s, true);
    const std::size_t before = heapInUse();
    int kind = 0;
    while (b.s.history.size() < kEdits)
        b.edit(kind++, columnsOnly);
    const std::size_t after = heapInUse();
    std::printf("undo history, %s edits: %zu steps of a %d-step sequence\n", columnsOnly ? "column" : "mixed",
                b.s.history.size(), b.s.lastDataCol());
    std::printf("  heap held by the history: %.2f MB (%.0f bytes a step)\n", (after - before) / 1e6,
                double(after - before) / double(b.s.history.size()));
    std::printf("  the steps' own count:    %.2f MB\n", b.s.history.stepBytes() / 1e6);
    // Undo and redo everything once, so that a fault in a step would show.
    while (undoEdit(b.s)) {
    }
    while (redoEdit(b.s)) {
    }
    std::printf("  undone and redone: %zu steps\n", b.s.history.position());
    return 0;
}
