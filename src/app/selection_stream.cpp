/*
 * Parses a tab-separated grid block into step numbers, turning grid parse errors into
 * StreamErrors, then generates the block's stream into the editor's output while updating the
 * progress bar.
 */
#include "app/selection_stream.h"

#include "app/editor_state.h"
#include "motion/stream_generator.h"
#include "sequence/step_numbers.h"

namespace kalvor {

StepNumbers parseSequenceBlock(const std::string& textData)
{
    StepNumbers steps;
    try {
        parseGridBlock(textData, steps);
    } catch (const GridBlockError& e) {
        // An index error is reported as too many steps; every other parse error names the bad
        // cell.
        if (e.kind == GridBlockError::Kind::Index)
            throw StreamError(StreamError::Kind::TooManySteps, e.col, "more than 500 columns");
        throw StreamError(StreamError::Kind::NotANumber, e.col, badSequenceCell(e));
    }
    return steps;
}

StepNumbers generateSelectionStream(EditorState& s, const std::string& textData, int ply)
{
    // The bar never stays up after the call, whatever happens.
    struct ProgressReset {
        EditorState& s;
        ~ProgressReset() { s.view.progress = 0; }
    } reset{s};

    s.vars.outputStream.clear();
    const StepNumbers steps = parseSequenceBlock(textData);

    // Starting at -100 makes the first report pump. After that, pumping waits for a full percent
    // of progress: 0.4 pumps, 1.2 does not, 1.5 does.
    double shown = -100;
    generateStream(
        steps, ply, s.robot.baudRate, s.vars.outputStream,
        [&](double pct) {
            s.view.progress = pct;
            if (pct - shown >= 1.0) {
                shown = pct;
                s.pump();
            }
        },
        [&] { s.pump(); });
    return steps;
}

} // namespace kalvor
