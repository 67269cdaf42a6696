/*
 * Keeps the servo captions dialog as plain data. Loading fills each box and its label through
 * editCaption, so stored captions pass the same cleaning as typed ones. OK copies the labels into
 * the robot and then shows them in the main window through applyCaptions; Cancel only marks the
 * form closed.
 */
#include "app/dialogs/captions_form.h"

#include <algorithm>

#include "app/editor_state.h"
#include "storage/record_line.h"

namespace kalvor {

std::string captionsTitle(const std::string& configFileName)
{
    return configFileName.empty() ? "Servos Caption" : "Servos Caption - " + configFileName;
}

CaptionsForm loadCaptionsForm(const EditorState& s)
{
    CaptionsForm d;
    d.title = captionsTitle(s.vars.configFilePath);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        editCaption(d, r - kFirstServoRow, s.robot.atRow(r).caption);
    return d;
}

std::string editCaption(CaptionsForm& d, int index, const std::string& text)
{
    // An index outside the eight boxes stores nothing and hands the text back unchanged.
    if (index < 0 || index >= static_cast<int>(d.captions.size()))
        return text;
    const std::string clean = sanitizeCaption(text);
    d.captions[index] = clean;
    d.servoLabels[index] = clean;
    return clean;
}

void applyCaptions(EditorState& s)
{
    EditorGrid& g = s.grid;
    g.setCurrentColumn(0);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setCurrentRow(r);
        s.view.servoLabels[r - kFirstServoRow] = s.robot.atRow(r).caption;
        g.setCurrentText(s.robot.atRow(r).caption);
    }
    // The servos stand at servosAtColumn; the current row stays on the last servo.
    g.setCurrentColumn(std::clamp<int>(s.vars.servosAtColumn, 1, std::max(1, s.lastDataCol())));
}

void acceptCaptions(EditorState& s, CaptionsForm& d)
{
    // The labels are cleaned again on their way into the robot, so text placed in servoLabels
    // without editCaption is cleaned too.
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.robot.atRow(r).caption = sanitizeCaption(d.servoLabels[r - kFirstServoRow]);
    d.closed = d.accepted = true;
    applyCaptions(s);
}

void cancelCaptions(CaptionsForm& d)
{
    // Nothing reaches the robot, so the captions it holds stay as they were.
    d.closed = true;
    d.accepted = false;
}

} // namespace kalvor
