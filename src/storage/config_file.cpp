#include "storage/config_file.h"

#include "robot/robot.h"
#include "sequence/step_numbers.h"
#include "sequence/rows.h"
#include "storage/file_io.h"
#include "storage/record_line.h"
#include "storage/windows1252.h"

namespace kalvor {

namespace {

constexpr int kSettingsCells = 10;

bool setError(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool parseSettingsBlock(std::string_view block, StepNumbers& buffer, std::string* error)
{
    // Read as any grid text block: lines of any length, nothing after the
    // 11th line looked at. Only a cell that is not a number 0..32767 (a
    // minus sign never reads) or a line too long for the buffer is refused.
    try {
        parseGridBlock(std::string(block), buffer);
    } catch (const GridBlockError& e) {
        if (e.kind == GridBlockError::Kind::Index)
            return setError(error,
                            "settings line " + std::to_string(e.row) + " holds more than " +
                                std::to_string(StepNumbers::kColumns) + " cells");
        return setError(error,
                        "settings cell " + std::to_string(e.col) + " of line " + std::to_string(e.row) +
                            " is not a number 0..32767");
    }
    // The menu, the command line and the controller know only these two
    // rates; any other would pace every stream wrongly (1 baud: a command
    // every 30 s) or open the port at a rate no controller takes.
    const int baud = buffer(kSettingsCells, 1);
    if (baud != 2400 && baud != 9600)
        return setError(error, "the baud rate " + std::to_string(baud) + " is neither 2400 nor 9600");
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
    StepNumbers scratch;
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

void takeRobotSettings(const StepNumbers& settings, Robot& robot)
{
    for (int r = kFirstServoRow; r <= kLastServoRow; ++r) {
        robot.atRow(r).via = settings(1, r);
        robot.atRow(r).home = settings(2, r);
        robot.atRow(r).lower = settings(3, r);
        robot.atRow(r).upper = settings(4, r);
        for (int k = 1; k <= 5; ++k)
            robot.atRow(r).velocity[k - 1] = settings(4 + k, r);
    }
    robot.baudRate = settings(kSettingsCells, 1);
    robot.commPort = settings(kSettingsCells, 2);
}

} // namespace kalvor
