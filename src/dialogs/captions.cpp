/*
 * Turns the session's CaptionTable into a dialog whose caption boxes and labels are kept equal as
 * text is edited. On OK it writes the labels back into the table and shows them on the main
 * window. Cancel only marks the dialog closed and leaves the table as it was.
 */
#include "dialogs/captions.h"

#include <algorithm>

#include "app/session.h"
#include "storage/record_line.h"

namespace kalvor {

std::string captionsTitle(const std::string& configFileName)
{
    // An empty file name gives the bare title, with no trailing " - ".
    return configFileName.empty() ? "Servos Caption" : "Servos Caption - " + configFileName;
}

CaptionsDialog loadCaptionsDialog(const Session& s)
{
    CaptionsDialog d;
    d.title = captionsTitle(s.vars.ConfigFileName);
    // Each row goes through the change handler, so loaded captions are cleaned just as typed ones
    // are, and the box and its label start out equal.
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        txtCaption_Change(d, r - kFirstServoRow, s.vars.CaptionTable[1][r]);
    return d;
}

std::string txtCaption_Change(CaptionsDialog& d, int index, const std::string& text)
{
    // An index outside the boxes changes nothing, and the caller's text is handed back as it came.
    if (index < 0 || index >= static_cast<int>(d.txtCaption.size()))
        return text;
    const std::string clean = sanitizeCaption(text);
    d.txtCaption[index] = clean;
    d.lblMove[index] = clean;
    return clean;
}

void applyCaptions(Session& s)
{
    Grid& g = s.Grid1;
    g.setCol(0);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setRow(r);
        s.view.lblMove[r - kFirstServoRow] = s.vars.CaptionTable[1][r];
        g.setText(s.vars.CaptionTable[1][r]);
    }
    // The servos stand at ServoColumn; the current row stays on the last servo.
    g.setCol(std::clamp<int>(s.vars.ServoColumn, 1, std::max(1, s.lastDataCol())));
}

void cmdOK_Click(Session& s, CaptionsDialog& d)
{
    // The table is filled from the labels, which txtCaption_Change keeps equal to the boxes, and
    // each caption is cleaned again on the way in.
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        s.vars.CaptionTable[1][r] = sanitizeCaption(d.lblMove[r - kFirstServoRow]);
    d.closed = d.accepted = true;
    applyCaptions(s);
}

void cmdCancel_Click(CaptionsDialog& d)
{
    d.closed = true;
    d.accepted = false;
}

} // namespace kalvor
