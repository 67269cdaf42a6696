/*
 * Joins rows 1..11 of each data column into one text block and hands it, with the column count and
 * robot, to the trajectory model.
 */
#include "app/editor_trajectory.h"

#include "app/editor_state.h"
#include "motion/trajectory.h"

namespace kalvor {

std::string wholeSequenceBlock(const EditorState& s)
{
    const EditorGrid& g = s.grid;
    const int steps = s.lastDataCol();
    std::string block;
    for (int r = 1; r <= 11; ++r) {
        // Separators go only between items, so two rows of two columns give "a\tb\rc\td" with
        // nothing trailing.
        if (r > 1)
            block += '\r';
        for (int c = 1; c <= steps; ++c) {
            if (c > 1)
                block += '\t';
            block += g.cell(r, c);
        }
    }
    return block;
}

bool updateTrajectory(Trajectory& model, const EditorState& s)
{
    return model.update(s.lastDataCol(), wholeSequenceBlock(s), s.robot);
}

} // namespace kalvor
