#pragma once
// Undo and redo of the sequence, without any widget. The history holds the
// editor's state as it stands after the last command, and for each step only
// what that step changed: in every grid row the one run of cells that differs,
// the changed stretch of the notes, and where the cursor and the selection
// stood before and after. The file name is not an edit: only a step that
// starts a fresh document (New Sequence) carries the names on its two sides,
// and a save renames the side the user is on. The tT row is kept as
// a rule wherever it holds the cumulative times of the dT row, so a step that
// shifts every later time (a new dT, an inserted column) costs nothing there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"

namespace kalvor {

struct GridCursor {
    int row = 0;
    int col = 0;
    int selStartRow = 0;
    int selEndRow = 0;
    int selStartCol = 0;
    int selEndCol = 0;
    bool operator==(const GridCursor&) const = default;
};

// Everything undo puts back.
struct EditorSnapshot {
    // rows[r][c - 1] is the text of grid cell (r, c) for c = 1 .. Cols - 1:
    // every column but the labels, the spare column included.
    std::array<std::vector<std::string>, kGridRows> rows;
    std::string notes;
    std::string fileName;
    GridCursor cursor;

    int cols() const { return static_cast<int>(rows[0].size()) + 1; }
    bool sameContent(const EditorSnapshot& o) const
    {
        return rows == o.rows && notes == o.notes && fileName == o.fileName;
    }
};

// What a command is called in the Edit menu ("Undo " + caption), and how it
// joins the step before it.
struct EditLabel {
    std::string caption;
    // Commands with the same key, one right after the other, make one step
    // (the keys typed into one cell, one drag of a position bar). Empty: never.
    std::string mergeKey;
    // New Sequence: its result is a fresh document with nothing to save.
    bool freshDocument = false;
};

class EditHistory {
public:
    EditHistory();
    ~EditHistory();
    EditHistory(EditHistory&&) noexcept;
    EditHistory& operator=(EditHistory&&) noexcept;

    // Forgets every step; `current` is the state from now on, and `saved`
    // says whether that is what the file holds.
    void reset(EditorSnapshot current, bool saved);

    // The state after a command. A change becomes a step (or joins the last
    // one) and true is returned; without a change only the cursor is noted.
    bool record(EditorSnapshot after, const EditLabel& label);

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const;
    // The caption of the step that Undo or Redo would take; empty if none.
    const std::string& undoCaption() const;
    const std::string& redoCaption() const;

    // Goes one step back or forward and returns the state to show, or null
    // when there is no such step.
    const EditorSnapshot* undo();
    const EditorSnapshot* redo();

    const EditorSnapshot& current() const { return current_; }

    // The current state is what the file `fileName` now holds. No step is
    // made or dropped: only the saved point moves, and the name belongs to
    // the document from here back and forward to its fresh-document steps.
    void markSaved(const std::string& fileName);
    bool atSavedState() const { return saved_ == static_cast<long>(position_); }

    std::size_t size() const;
    std::size_t position() const { return position_; }
    // Heap and object bytes the steps hold (the current state not counted).
    std::size_t stepBytes() const;

    struct Step;

private:
    void apply(EditorSnapshot& state, const Step& step, bool forward) const;
    // Names the document the user is on, up to its fresh-document steps.
    void rename(const std::string& fileName);
    std::uint16_t captionId(const std::string& caption);

    EditorSnapshot current_;
    std::vector<Step> steps_;
    std::size_t position_ = 0; // steps_[0 .. position_ - 1] are done
    long saved_ = -1;          // the position that matches the file; -1: none
    std::string lastKey_;      // merge key of the command before
    std::string topKey_;       // merge key the last step was made under
    std::vector<std::string> captions_;
};

} // namespace kalvor
