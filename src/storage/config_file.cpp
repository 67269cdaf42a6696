#include "storage/config_file.h"

#include <stdexcept>

#include "app/prompter.h"
#include "app/file_dialogs.h"
#include "app/session.h"
#include "link/modes.h"
#include "link/ssc_port.h"
#include "sequence/numbers.h"
#include "sequence/parse_buffer.h"
#include "storage/atomic_file.h"
#include "storage/data_file.h"
#include "storage/paths.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

constexpr const char* kConfigFilter = "Kalvor Config files|*.CFG";
constexpr int kSettingsCells = 10;
constexpr int kTempCols = 11;

bool setError(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Steps 1 to 5 of Save Configuration, writing to `path`. The grid is back at
// its former number of columns on every path.
bool writeConfig(Session& s, const std::string& path, int* replaced)
{
    Grid& g = s.Grid1;
    const int cols = g.Cols();
    bool ok = false;
    try {
        PrepareToSave(s);
        ConfigRecord record;
        record.settings = g.Clip();
        g.setSelStartCol(g.Cols() - 1);
        g.setSelEndCol(g.Cols() - 1);
        record.captions = g.Clip();
        ok = writeFileAtomically(path, formatConfigRecord(record, replaced));
    } catch (const std::exception&) {
        ok = false;
    }
    g.setCols(cols);
    selectServoColumn(s);
    return ok;
}

void saveFailed(Session& s, int cols)
{
    s.Grid1.setCols(cols);
    selectServoColumn(s);
    s.setStatus("Data not saved.");
}

} // namespace

bool parseSettingsBlock(std::string_view block, ParseBuffer& buffer, std::string* error)
{
    // Read as any grid text block: lines of any length, nothing after the
    // 11th line looked at. Only a cell that is not a number 0..32767 (a
    // minus sign never reads) or a line too long for the buffer is refused.
    try {
        String2Array(std::string(block), buffer);
    } catch (const ParseError& e) {
        if (e.kind == ParseError::Kind::Index)
            return setError(error, "settings line " + std::to_string(e.row) + " holds more than " +
                                       std::to_string(ParseBuffer::kColumns) + " cells");
        return setError(error, "settings cell " + std::to_string(e.col) + " of line " + std::to_string(e.row) +
                                   " is not a number 0..32767");
    }
    return true;
}

std::optional<ConfigRecord> parseConfigRecord(std::string_view bytes, std::string* error)
{
    RecordReader reader(bytes);
    std::string settings;
    std::string captions;
    if (!reader.text(settings, false) || !reader.text(captions, true) || !reader.end()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    ParseBuffer scratch;
    if (!parseSettingsBlock(settings, scratch, error))
        return std::nullopt;
    return ConfigRecord{fromWindows1252(settings), fromWindows1252(captions)};
}

std::optional<ConfigRecord> readConfigRecord(const std::string& path, std::string* error)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return std::nullopt;
    return parseConfigRecord(bytes, error);
}

std::optional<ConfigRecord> readConfigRecord(const std::string& path)
{
    return readConfigRecord(path, nullptr);
}

std::string formatConfigRecord(const ConfigRecord& record, int* replaced)
{
    int lostSettings = 0;
    int lostCaptions = 0;
    std::string out = "\"";
    out += toWindows1252(replaceQuotes(record.settings), &lostSettings);
    out += "\",\"";
    out += toWindows1252(replaceQuotes(record.captions), &lostCaptions);
    out += '"';
    out += kRecordEnd;
    if (replaced)
        *replaced = lostSettings + lostCaptions;
    return out;
}

void PrepareToSave(Session& s)
{
    Grid& g = s.Grid1;
    const int n = g.Cols();
    const auto& v = s.vars;
    g.setCols(n + kTempCols);
    auto put = [&](int row, int col, const std::string& text) {
        g.setRow(row);
        g.setCol(col);
        g.setText(text);
    };
    put(1, n + 9, formatInt(v.BaudRate));
    put(2, n + 9, formatInt(v.CommPortNumber));
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        put(r, n, formatInt(v.HomeTable[1][r]));
        put(r, n + 1, formatInt(v.HomeTable[2][r]));
        put(r, n + 2, formatInt(v.LimitTable[1][r]));
        put(r, n + 3, formatInt(v.LimitTable[2][r]));
        for (int k = 1; k <= 5; ++k)
            put(r, n + 3 + k, formatInt(v.VelocityTable[k][r]));
        // A caption must stay one cell of one line.
        put(r, n + 10, sanitizeCaption(v.CaptionTable[1][r]));
    }
    g.select(1, g.Cols() - kTempCols, 11, g.Cols() - 2);
}

void GetConfig(Session& s, const std::string& textData, const std::string& textData2)
{
    // Check the whole settings block before any table changes.
    {
        ParseBuffer scratch;
        std::string why;
        if (!parseSettingsBlock(textData, scratch, &why))
            throw std::runtime_error(why);
    }
    // A cell the block does not reach (a short line, a missing line) is an
    // empty cell, 0, not what an earlier parse left in the buffer.
    ParseBuffer& pb = s.parseBuffer;
    for (int r = 1; r <= ParseBuffer::kRows; ++r)
        for (int c = 1; c <= kSettingsCells; ++c)
            pb(c, r) = 0;
    String2Array(textData, pb);
    auto& v = s.vars;
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        v.HomeTable[1][r] = pb(1, r);
        v.HomeTable[2][r] = pb(2, r);
        v.LimitTable[1][r] = pb(3, r);
        v.LimitTable[2][r] = pb(4, r);
        for (int k = 1; k <= 5; ++k)
            v.VelocityTable[k][r] = pb(4 + k, r);
    }
    v.BaudRate = pb(10, 1);
    v.CommPortNumber = pb(10, 2);

    // The captions pass through the spare column, which gets its text back.
    Grid& g = s.Grid1;
    const int spare = s.spareCol();
    g.select(1, spare, 11, spare);
    const std::string kept = g.Clip();
    g.setClip(textData2);
    g.setCol(spare);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setRow(r);
        v.CaptionTable[1][r] = sanitizeCaption(g.Text());
    }
    g.setClip(kept);

    g.setCol(0);
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        g.setRow(r);
        g.setText(v.CaptionTable[1][r]);
        s.view.lblMove[r - kFirstServoRow] = v.CaptionTable[1][r];
    }
    g.setSelStartRow(1);
    g.setSelEndRow(11);
    selectServoColumn(s);
    OpenPort(s);
}

FileDialogRequest importConfigDialog()
{
    return FileDialogRequest{"Open Configuration file...", kConfigFilter, 1, "", false, ""};
}

FileDialogRequest saveConfigDialog()
{
    return FileDialogRequest{"Save Config As...", kConfigFilter, 1, "", true, ""};
}

bool importConfigFile(Session& s, const std::string& path)
{
    const auto record = readConfigRecord(path);
    if (!record) {
        s.setStatus("Error getting configuration.");
        return false;
    }
    s.vars.ConfigFileName = path;
    s.setStatus("Config file " + path + " Opened.");
    try {
        GetConfig(s, record->settings, record->captions);
    } catch (const std::exception&) {
        s.setStatus("Error getting configuration.");
        return false;
    }
    s.view.mnuSVConfig.enabled = true;
    selectOffLine(s);
    return true;
}

bool saveConfigFile(Session& s, const std::string& path, int* replaced)
{
    int lost = 0;
    if (!writeConfig(s, path, &lost)) {
        s.setStatus("Data not saved.");
        return false;
    }
    if (replaced)
        *replaced = lost;
    s.vars.ConfigFileName = path;
    s.setStatus("Config file " + path + " Saved." + replacedNote(lost));
    return true;
}

void mnuImp_Config_Click(Session& s)
{
    const auto path = askOpenPath(s, importConfigDialog(), FileKind::Configuration);
    if (!path) {
        s.setStatus("Error getting configuration.");
        return;
    }
    importConfigFile(s, *path);
}

void mnuSVConfig_Click(Session& s)
{
    // Only an import enables this entry, so the name is a full path; a bare
    // name would be one in the configuration folder.
    const std::string name = s.vars.ConfigFileName;
    int lost = 0;
    if (!writeConfig(s, pathInFolder(s.configDir, name), &lost)) {
        s.setStatus("Data not saved.");
        return;
    }
    s.setStatus("Config file " + name + " Saved." + replacedNote(lost));
}

void SV_Config_Click(Session& s)
{
    const int cols = s.Grid1.Cols();
    const auto path = askSavePath(s, saveConfigDialog(), FileKind::Configuration);
    if (!path) {
        saveFailed(s, cols);
        return;
    }
    saveConfigFile(s, *path);
}

} // namespace kalvor
