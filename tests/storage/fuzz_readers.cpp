// libFuzzer target for both file readers. Any input must be read without a
// crash; an accepted one must write back to bytes that read the same, and
// the code page conversion must give every byte string back unchanged. It
// needs the readers' libraries only, so that it builds with any compiler
// that has libFuzzer, whatever the rest of the program asks of one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "robot/robot.h"
#include "sequence/step_numbers.h"
#include "storage/config_file.h"
#include "storage/data_file.h"
#include "storage/windows1252.h"

using namespace kalvor;

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    check(toWindows1252(fromWindows1252(bytes)) == bytes);
    int replaced = 0;
    toWindows1252(bytes, &replaced); // any bytes as UTF-8, malformed included

    if (const auto d = parseDataRecord(bytes)) {
        check(d->steps >= 1 && d->steps <= kMaxSteps);
        const std::string out = formatDataRecord(*d);
        const auto again = parseDataRecord(out);
        check(again && again->steps == d->steps && again->sequence == d->sequence && again->info == d->info);
    }
    if (const auto c = parseConfigRecord(bytes)) {
        const std::string out = formatConfigRecord(*c);
        const auto again = parseConfigRecord(out);
        check(again && again->settings == c->settings && again->captions == c->captions);
        // Its settings must give a robot as importing it does.
        StepNumbers settings;
        parseGridBlock(c->settings, settings);
        Robot robot;
        takeRobotSettings(settings, robot);
        check(robot.baudRate == 2400 || robot.baudRate == 9600);
    }
    return 0;
}
