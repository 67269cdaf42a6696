/*
 * Runs the three settings dialogs from one layout table per kind. loadSettingsForm copies the
 * kind's robot table into a grid of servo rows, the key and mouse handlers edit that grid as text,
 * and the kind's OK handler reads it back into the robot. Limits and Home write each cell into the
 * robot while checking it, so a refused OK has already changed the robot. Velocity writes nothing
 * while any cell still needs filling. Walks over the table move the grid's current cell, and the
 * dialog closes only once closed is set.
 */
#include "app/dialogs/settings_form.h"

#include <algorithm>

#include "app/messages.h"
#include "app/editor_state.h"
#include "app/editing.h"
#include "sequence/numbers.h"

namespace kalvor {

namespace {

// Rows 1..8 hold the servos; row 0 is the header.
constexpr int kLastGridRow = kSettingsRows - 1;

// cols counts the label column, so Limits and Home have two data columns and Velocity has five;
// only the first cols - 1 headers are used.
struct KindInfo {
    const char* titleStem;
    int cols;
    int gridWidth;
    int widthMargin;
    std::array<const char*, 5> headers;
};

const KindInfo& info(SettingsKind kind)
{
    static const KindInfo limits{"Upper and Lower limits", 3, 3975, 120, {"Lower Limits", "Upper Limits"}};
    static const KindInfo home{"Home Procedure settings", 3, 3255, 120, {"Intermediarie", "Home position"}};
    static const KindInfo velocity{
        "Velocity set", 6, 6255, 155, {"Extra Slow", "Slow", "Meduim", "Fast", "Estra Fast"}};
    // A kind matching no case falls through to the Velocity layout.
    switch (kind) {
    case SettingsKind::Limits: return limits;
    case SettingsKind::Home: return home;
    case SettingsKind::Velocity: break;
    }
    return velocity;
}

int lastCol(const SettingsForm& d)
{
    return d.grid.columnCount() - 1;
}

// Entry j of servo row r in the kind's table: Limits 1 lower, 2 upper; Home
// 1 via, 2 home; Velocity the class j = 1..5.
template <class RobotT> auto& tableEntry(RobotT& robot, SettingsKind kind, int j, int r)
{
    // Returns a reference into the robot, used both to read and to write. Any j other than 1 picks
    // upper or home; for Velocity, j must be 1..5.
    auto& servo = robot.atRow(r);
    switch (kind) {
    case SettingsKind::Limits: return j == 1 ? servo.lower : servo.upper;
    case SettingsKind::Home: return j == 1 ? servo.via : servo.home;
    case SettingsKind::Velocity: break;
    }
    return servo.velocity[static_cast<std::size_t>(j - 1)];
}

void maxValueBox(EditorState& s)
{
    showMessage(s, MsgIcon::Exclamation, "Error!", kMaxValueText);
}

void makeCurrent(SettingsForm& d, int row, int col)
{
    d.grid.setCurrentRow(row);
    d.grid.setCurrentColumn(col);
}

void selectCurrentAlone(SettingsForm& d)
{
    // The selection shrinks to the current cell alone.
    d.grid.select(d.grid.currentRow(), d.grid.currentColumn(), d.grid.currentRow(), d.grid.currentColumn());
}

// Enter: down one row; past row 8 to the top of the next column, past the
// last column back to column 1.
void moveToNextCell(SettingsForm& d)
{
    // Example with Limits (last column 2): row 8 of column 2 goes to row 1 of column 1.
    EditorGrid& g = d.grid;
    if (g.currentRow() < kLastGridRow) {
        g.setCurrentRow(g.currentRow() + 1);
    } else {
        g.setCurrentRow(1);
        g.setCurrentColumn(g.currentColumn() < lastCol(d) ? g.currentColumn() + 1 : 1);
    }
    selectCurrentAlone(d);
}

// The grid's own handling of an arrow key: one cell over, stopping at the
// edges of the data cells.
void arrowMove(SettingsForm& d, int keyCode)
{
    EditorGrid& g = d.grid;
    int row = g.currentRow(), col = g.currentColumn();
    switch (keyCode) {
    case key::Left: --col; break;
    case key::Right: ++col; break;
    case key::Up: --row; break;
    case key::Down: ++row; break;
    // Other keys neither move the cell nor touch the selection.
    default: return;
    }
    makeCurrent(d, std::clamp(row, 1, kLastGridRow), std::clamp(col, 1, lastCol(d)));
    selectCurrentAlone(d);
}

bool isArrow(int keyCode)
{
    // Assumes that the four arrow codes form one range from Left to Down.
    return keyCode >= key::Left && keyCode <= key::Down;
}

// The Enter check of every settings grid.
void checkCurrentCell(EditorState& s, SettingsForm& d)
{
    EditorGrid& g = d.grid;
    // Example: "0300" reads as 300, so the box appears and the cell becomes "255"; "007" just
    // becomes "7".
    if (settingsCellNumber(g.currentText()) > kSettingsMax) {
        maxValueBox(s);
        g.setCurrentText(formatInt(kSettingsMax));
    }
    g.setCurrentText(formatInt(saturateInt16(settingsCellNumber(g.currentText()))));
}

// Limits and Home: every cell current in turn, capped and stored at once.
bool storeCappedCells(EditorState& s, SettingsForm& d)
{
    bool error = false;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        for (int j = 1; j <= 2; ++j) {
            // Each cell is made current in turn, so the current cell ends on the last servo's
            // second column. Every capped cell brings its own box.
            makeCurrent(d, r - 3, j);
            if (settingsCellNumber(d.grid.currentText()) > kSettingsMax) {
                maxValueBox(s);
                d.grid.setCurrentText(formatInt(kSettingsMax));
                error = true;
            }
            // The value goes into the robot at once, even when the OK will be refused.
            tableEntry(s.robot, d.kind, j, r) = saturateInt16(settingsCellNumber(d.grid.currentText()));
        }
    }
    return error;
}

void acceptLimits(EditorState& s, SettingsForm& d)
{
    // Servo numbers are appended: servo 3 with lower 200 and upper 100 gives "Error on line(s) :
    // 3".
    std::string list = kLimitsErrorList;
    bool error = storeCappedCells(s, d);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        if (s.robot.atRow(r).lower >= s.robot.atRow(r).upper) {
            list += " " + formatInt(r - 3);
            error = true;
        }
    }
    // A capped cell alone also refuses the OK, with a list that names no servo; the dialog stays
    // open.
    if (error) {
        showMessage(s, MsgIcon::Exclamation, "Error!", list + "\r" + kLimitsOrder);
        return;
    }
    d.closed = d.accepted = true;
}

void acceptHomePositions(EditorState& s, SettingsForm& d)
{
    // A capped cell keeps the dialog open; that cell now reads 255, so a second OK passes.
    if (!storeCappedCells(s, d))
        d.closed = d.accepted = true;
}

void acceptVelocities(EditorState& s, SettingsForm& d)
{
    EditorGrid& g = d.grid;
    bool filled = false;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        // Column 5 is visited first, so that columns 1..4 are derived from its value, already
        // filled in if it was blank.
        for (int v = 5; v >= 1; --v) {
            makeCurrent(d, r - 3, v);
            std::string text = g.currentText();
            std::erase(text, '\n');
            // Only an empty cell or exactly "0" (line feeds aside) is filled; any other text
            // stays.
            if (!text.empty() && text != "0")
                continue;
            // A blank max-speed cell gets 20 with a box. A blank lower class gets (6 - v) times
            // column 5: with column 5 at 18, column 3 gets 54 and column 1 gets 90.
            std::int16_t value = 20;
            if (v == 5)
                showMessage(s, MsgIcon::None, kUntitledBox, kMaxSpeedText);
            else
                value = saturateInt16((6 - v) * settingsCellNumber(g.cell(r - 3, 5)));
            g.setCurrentText(formatInt(value));
            filled = true;
        }
    }
    // If anything was filled, a second OK is asked for; the robot is written only by a pass that
    // fills nothing.
    if (filled) {
        showMessage(s, MsgIcon::None, kUntitledBox, kConfirmText);
        return;
    }
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r)
        for (int v = 1; v <= 5; ++v)
            s.robot.atRow(r).velocity[v - 1] = saturateInt16(settingsCellNumber(g.cell(r - 3, v)));
    d.closed = d.accepted = true;
}

} // namespace

std::string settingsTitle(SettingsKind kind, const std::string& configFileName)
{
    const std::string stem = info(kind).titleStem;
    // An empty file name ends the stem with a period instead.
    return configFileName.empty() ? stem + "." : stem + " - " + configFileName;
}

int settingsGridCols(SettingsKind kind)
{
    return info(kind).cols;
}

int settingsGridWidthTwips(SettingsKind kind)
{
    return info(kind).gridWidth;
}

int settingsColumnWidthTwips(SettingsKind kind)
{
    const KindInfo& k = info(kind);
    // Example: Velocity gives (6255 - 155) / 6 = 1016.67, rounded to 1017; Limits gives exactly
    // 1285 and Home 1045.
    return static_cast<int>(roundHalfEven(static_cast<double>(k.gridWidth - k.widthMargin) / k.cols));
}

const char* settingsInstructions(SettingsKind kind)
{
    switch (kind) {
    case SettingsKind::Limits:
        return "Use limits to avoid damage to your robot. Data and home values are not allowed to transpass these "
               "limits.";
    case SettingsKind::Home:
        return "Instructions: The home procedure contains an intermediary position, allowing you to move some "
               "servos before the others, and so avoiding critical positions. Enter values in intermediary "
               "position only for servos you want to move first. Zero values are assumed as you don't want to "
               "move these servos.";
    case SettingsKind::Velocity: break;
    }
    return "Instructions: Enter velocity values in 1/100 secs. per 60 degrees. See servos instructions for "
           "maximum velocity they can attain. Ex.: for .18 sec/60 degr., enter 18 (or greater value) in maximum "
           "velocity column of grid. Note that the bigger the values, the slower the movements will be, since "
           "you enter, in fact, ( 1 / angular speed ).";
}

SettingsForm loadSettingsForm(const EditorState& s, SettingsKind kind)
{
    const KindInfo& k = info(kind);
    SettingsForm d;
    d.kind = kind;
    d.grid = EditorGrid(kSettingsRows, k.cols);
    d.title = settingsTitle(kind, s.vars.configFilePath);
    // Kept so that Cancel can put the limits back from it.
    d.servosAtLoad = s.robot.servos;
    EditorGrid& g = d.grid;
    for (int row = 1; row <= kLastGridRow; ++row)
        g.setCell(row, 0, formatInt(row));
    for (int j = 1; j < k.cols; ++j)
        g.setCell(0, j, k.headers[j - 1]);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        // Filling makes each cell current, which leaves the current cell on the last servo's last
        // column; only Limits is moved back to the first data cell.
        for (int j = 1; j < k.cols; ++j) {
            makeCurrent(d, r - 3, j);
            g.setCurrentText(formatInt(tableEntry(s.robot, kind, j, r)));
        }
    }
    if (kind == SettingsKind::Limits)
        makeCurrent(d, 1, 1);
    selectCurrentAlone(d);
    return d;
}

double settingsCellNumber(const std::string& text)
{
    std::string t = text;
    std::erase(t, '\n');
    return cellNumberOr0(t);
}

void checkSettingsCell(EditorState& s, SettingsForm& d)
{
    checkCurrentCell(s, d);
}

void settingsKeyDown(EditorState& s, SettingsForm& d, int keyCode)
{
    EditorGrid& g = d.grid;
    if (keyCode >= key::Digit0 && keyCode <= key::Digit9) {
        // The key code itself is appended as a character, so digit key codes must equal their
        // characters; numpad keys are shifted onto '0'..'9'.
        g.setCurrentText(g.currentText() + static_cast<char>(keyCode));
    } else if (keyCode >= key::Numpad0 && keyCode <= key::Numpad9) {
        g.setCurrentText(g.currentText() + static_cast<char>('0' + keyCode - key::Numpad0));
    } else if (keyCode == key::Backspace) {
        // Backspace on an empty cell does nothing; otherwise it removes the last character.
        if (!g.currentText().empty()) {
            std::string t = g.currentText();
            t.pop_back();
            g.setCurrentText(t);
        }
    } else if (keyCode == key::Enter || keyCode == key::NumpadSeparator) {
        checkSettingsCell(s, d);
        moveToNextCell(d);
    } else if (isArrow(keyCode)) {
        checkSettingsCell(s, d);
    } else if (keyCode == key::Delete) {
        g.setSelectionBlock("");
    }
}

void settingsCharTyped(EditorState& s, SettingsForm& d, int charCode)
{
    EditorGrid& g = d.grid;
    if (charCode == 13) {
        checkCurrentCell(s, d);
        moveToNextCell(d);
    } else if (charCode == 8) {
        g.setSelectionBlock("");
    } else if (charCode >= '0' && charCode <= '9') {
        g.setCurrentText(g.currentText() + static_cast<char>(charCode));
    }
}

void settingsGridKeyPress(EditorState& s, SettingsForm& d, int keyCode)
{
    // Only Enter, Backspace and digits are translated, so Velocity gets no check on arrows and
    // ignores Delete.
    if (d.kind == SettingsKind::Velocity) {
        if (keyCode == key::Enter)
            settingsCharTyped(s, d, 13);
        else if (keyCode == key::Backspace)
            settingsCharTyped(s, d, 8);
        else if (keyCode >= key::Digit0 && keyCode <= key::Digit9)
            settingsCharTyped(s, d, keyCode);
        else if (keyCode >= key::Numpad0 && keyCode <= key::Numpad9)
            settingsCharTyped(s, d, '0' + keyCode - key::Numpad0);
    } else {
        settingsKeyDown(s, d, keyCode);
    }
    // The move runs after the handler, so Limits and Home check the cell being left.
    if (isArrow(keyCode))
        arrowMove(d, keyCode);
}

void settingsGridClick(SettingsForm& d, int row, int col)
{
    // Row 0, column 0 and anything beyond the grid are ignored.
    if (row < 1 || row > kLastGridRow || col < 1 || col > lastCol(d))
        return;
    makeCurrent(d, row, col);
    selectCurrentAlone(d);
}

void settingsGridDragTo(SettingsForm& d, int row, int col)
{
    row = std::clamp(row, 1, kLastGridRow);
    col = std::clamp(col, 1, lastCol(d));
    // The current cell stays put, and the selection runs from it to the dragged cell, held inside
    // the data cells.
    d.grid.select(d.grid.currentRow(), d.grid.currentColumn(), row, col);
}

void copySettingsCells(EditorState& s, SettingsForm& d)
{
    // Without a clipboard, Copy does nothing.
    if (!s.clipboard)
        return;
    s.clipboard->clear();
    s.clipboard->setText(d.grid.selectionBlock());
}

void pasteSettingsCells(EditorState& s, SettingsForm& d)
{
    // Without a clipboard, the selection receives an empty text, the same call Delete makes.
    const std::string text = s.clipboard ? s.clipboard->text() : std::string();
    d.grid.setSelectionBlock(zeroNonNumericChars(text));
}

void showSettingsHelp(EditorState& s, const SettingsForm& d)
{
    switch (d.kind) {
    case SettingsKind::Limits:
        showMessage(
            s, MsgIcon::Information, "Limits Settings Help.",
            "The limits values are used to limit the movement range of the servos, and so avoid damages to your "
            "robot. When you select the online option, the program will put all the servos positions inside these "
            "limits.");
        return;
    case SettingsKind::Home:
        showMessage(
            s, MsgIcon::Information, "Home Settings Help.",
            "The home position is a kind of rest position for the robot, since when you are working offline the "
            "program puts the servos at home position. If you want to make the home position of a servo to be at "
            "the upper or lower limit, you may enter any value less than lower limit or greater than upper limit. "
            "The program will always keep the servos positions inside these limits.\r"
            "Hint: put servos at home position in the main form, and copy these values to this grid. You don't "
            "have to retype the values.");
        return;
    case SettingsKind::Velocity:
        showMessage(
            s, MsgIcon::Information, "Velocity Settings Help.",
            "The velocity values are used in:"
            "\r    The Autotime procedure, which suggests a dT value for the movement."
            "\r    When you are in Online operation and you change the selected column, the movement is played "
            "always using the FAST velocity value, and interp option 2."
            "\r\rIt is expected that the servos have a movement range of 90 degrees, but it vary from one servo to "
            "other. For example, if one servo has a movement range of 110 deg, and it has a maximum velocity of "
            ".18 sec/60"
            "\u00B0"
            " , you should enter a Maximum Velocity value not less than 18 x 110 / 90.");
        return;
    }
}

void acceptSettings(EditorState& s, SettingsForm& d)
{
    switch (d.kind) {
    case SettingsKind::Limits: acceptLimits(s, d); return;
    case SettingsKind::Home: acceptHomePositions(s, d); return;
    case SettingsKind::Velocity: acceptVelocities(s, d); return;
    }
}

void cancelSettings(EditorState& s, SettingsForm& d)
{
    // A refused OK has already stored the grid's limits, bad pairs included;
    // Cancel must not leave a lower limit at or above its upper one in force.
    if (d.kind == SettingsKind::Limits)
        for (std::size_t i = 0; i < s.robot.servos.size(); ++i) {
            // Only lower and upper come back; the other fields, and the other kinds, stay as they
            // are.
            s.robot.servos[i].lower = d.servosAtLoad[i].lower;
            s.robot.servos[i].upper = d.servosAtLoad[i].upper;
        }
    d.closed = true;
    d.accepted = false;
}

} // namespace kalvor
