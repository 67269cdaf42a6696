/*
 * Keeps a copy of unsaved work in a subfolder named by this process id, holding the sequence and
 * configuration records and an info file of key=value lines naming their files and the write time.
 * RecoveryKeeper::update decides on each call whether to remove the copy, drop a newly saved part,
 * wait out the interval or write. Before its first copy, write takes an exclusive flock on a lock
 * file in the subfolder and holds it until remove. At start-up findLeftCopies skips every
 * subfolder whose lock is still held and reads the rest, and offerLeftCopies asks about each one,
 * newest first.
 */
#include "app/recovery.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/configuration_commands.h"
#include "app/editor_state.h"
#include "app/modes.h"
#include "app/sequence_files.h"
#include "app/session_history.h"
#include "storage/atomic_file.h"
#include "storage/config_file.h"
#include "storage/data_file.h"
#include "storage/file_io.h"
#include "storage/paths.h"

namespace fs = std::filesystem;

namespace kalvor {

namespace {

constexpr const char* kInfo = "info";
constexpr const char* kSequence = "sequence.KLV";
constexpr const char* kConfiguration = "configuration.CFG";
constexpr const char* kLock = "lock";

// The info file holds one key=value a line; a value keeps its line breaks
// and percent signs as %0A, %0D and %25.
std::string escaped(const std::string& v)
{
    std::string out;
    for (char c : v) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Both code characters must exist; a '%' near the end, or followed by any other code, is
        // copied as it stands.
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string code = v.substr(i + 1, 2);
            if (code == "25" || code == "0A" || code == "0D") {
                // The escaped form of a literal "%0A" is "%250A": "%25" gives '%', the loop
                // resumes after it, and "0A" is copied as plain text, giving back "%0A".
                out += code == "25" ? '%' : code == "0A" ? '\n' : '\r';
                i += 2;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// The '=' in the prefix keeps the key "sequence" from matching the line "sequenceFile=...". A
// missing key returns empty, the same as an empty value.
std::string valueOf(const std::string& info, const std::string& key)
{
    std::size_t pos = 0;
    while (pos < info.size()) {
        std::size_t end = info.find('\n', pos);
        if (end == std::string::npos)
            end = info.size();
        const std::string line = info.substr(pos, end - pos);
        if (line.rfind(key + "=", 0) == 0)
            return unescaped(line.substr(key.size() + 1));
        pos = end + 1;
    }
    return {};
}

// The fixed-width, year-first format makes text order follow time order, which the sort in
// findLeftCopies relies on.
std::string localTimeNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// A lock held for as long as the descriptor stays open; -1 when another
// program holds it (or it cannot be had).
int takeLock(const fs::path& folder)
{
    // flock locks belong to the open descriptor, so a second open fails to lock even in this same
    // process. LOCK_NB makes that failure immediate instead of waiting.
    const int fd = ::open((folder / kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// When the part is not wanted, a file left from an earlier copy is deleted. A failed delete is
// ignored and still counts as success.
bool writeOrRemove(const fs::path& file, bool wanted, const std::string& bytes)
{
    if (wanted)
        return writeFileAtomically(file.string(), bytes);
    std::error_code ec;
    fs::remove(file, ec);
    return true;
}

} // namespace

// With an empty folder, copyFolder_ stays empty and update never writes.
RecoveryKeeper::RecoveryKeeper(std::string folder) : folder_(std::move(folder))
{
    if (!folder_.empty())
        copyFolder_ = (fs::path(folder_) / std::to_string(::getpid())).string();
}

RecoveryKeeper::~RecoveryKeeper()
{
    remove();
}

// lockFd_ >= 0 marks that a copy exists. The folder is deleted while the lock is still held, so a
// scanning program skips it rather than reading a half-removed copy.
void RecoveryKeeper::remove()
{
    if (lockFd_ < 0)
        return;
    std::error_code ec;
    fs::remove_all(copyFolder_, ec);
    ::close(lockFd_);
    lockFd_ = -1;
    hasSequence_ = hasConfiguration_ = false;
    names_.clear();
    sequenceBytes_.clear();
    configurationBytes_.clear();
}

// Example: with lastWrite_ at 100 and now at 130, the call returns 60 - 30 = 30 seconds left to
// wait. Because lastWrite_ starts at -1, the first unsaved change is written at once.
double RecoveryKeeper::update(const EditorState& s, double now)
{
    if (copyFolder_.empty())
        return 0;
    const bool sequence = hasUnsavedChanges(s), configuration = s.configurationUnsaved();
    if (!sequence && !configuration) {
        remove();
        return 0;
    }
    // This runs before the interval check, so a part saved mid-interval leaves the copy without
    // waiting.
    dropSaved(sequence, configuration);
    if (lastWrite_ >= 0 && now - lastWrite_ < kRecoveryIntervalSeconds)
        return kRecoveryIntervalSeconds - (now - lastWrite_);
    if (write(s))
        lastWrite_ = now;
    return 0;
}

void RecoveryKeeper::dropSaved(bool sequence, bool configuration)
{
    // Returns early when there is no copy yet or when every part the copy holds is still unsaved.
    if (lockFd_ < 0 || ((!hasSequence_ || sequence) && (!hasConfiguration_ || configuration)))
        return;
    std::error_code ec;
    if (hasSequence_ && !sequence) {
        hasSequence_ = false;
        sequenceBytes_.clear();
    }
    if (hasConfiguration_ && !configuration) {
        hasConfiguration_ = false;
        configurationBytes_.clear();
    }
    // The info is rewritten before the files are deleted, so it never names a part whose file is
    // already gone.
    writeInfo(hasSequence_, hasConfiguration_);
    if (!hasSequence_)
        fs::remove(fs::path(copyFolder_) / kSequence, ec);
    if (!hasConfiguration_)
        fs::remove(fs::path(copyFolder_) / kConfiguration, ec);
}

bool RecoveryKeeper::writeInfo(bool sequence, bool configuration)
{
    const std::string info = "sequence=" + std::string(sequence ? "1" : "0") + "\n" +
        "configuration=" + (configuration ? "1" : "0") + "\n" + names_ + "time=" + time_ + "\n";
    return writeFileAtomically((fs::path(copyFolder_) / kInfo).string(), info);
}

bool RecoveryKeeper::write(const EditorState& s)
{
    const bool sequence = hasUnsavedChanges(s);
    const bool configuration = s.configurationUnsaved();
    // The records are formatted in full so they can be compared byte for byte with the copy. An
    // unchanged copy returns false and leaves lastWrite_ as it was.
    std::string sequenceBytes = sequence ? formatDataRecord(dataRecordFromEditor(s)) : std::string();
    std::string configurationBytes =
        configuration ? formatConfigRecord(configurationRecordOf(s.robot)) : std::string();
    std::string names = "sequenceFile=" + escaped(s.vars.dataFilePath) + "\n" +
        "configurationFile=" + escaped(s.vars.configFilePath) + "\n" +
        "saveConfigurationEnabled=" + (s.view.saveConfigurationAction.enabled ? "1" : "0") + "\n";
    // Nothing new since the last copy: it stays as it is.
    if (lockFd_ >= 0 && sequence == hasSequence_ && configuration == hasConfiguration_ && names == names_ &&
        sequenceBytes == sequenceBytes_ && configurationBytes == configurationBytes_)
        return false;

    std::error_code ec;
    if (lockFd_ < 0) {
        // Errors here are ignored. If they leave no folder, takeLock fails, write returns false
        // and a later update tries again.
        fs::create_directories(copyFolder_, ec);
        fs::permissions(copyFolder_, fs::perms::owner_all, ec);
        lockFd_ = takeLock(copyFolder_);
        if (lockFd_ < 0)
            return false;
    }
    const fs::path dir(copyFolder_);
    // The info goes last: a copy is whole once it names its parts.
    if (!writeOrRemove(dir / kSequence, sequence, sequenceBytes) ||
        !writeOrRemove(dir / kConfiguration, configuration, configurationBytes))
        return false;
    // writeInfo reads names_ and time_, so they are set first. The has flags and stored bytes
    // change only after every write has succeeded, so after a failure the next comparison still
    // differs and writes again.
    names_ = std::move(names);
    time_ = localTimeNow();
    if (!writeInfo(sequence, configuration))
        return false;
    hasSequence_ = sequence;
    hasConfiguration_ = configuration;
    sequenceBytes_ = std::move(sequenceBytes);
    configurationBytes_ = std::move(configurationBytes);
    return true;
}

std::vector<LeftCopy> findLeftCopies(const std::string& folder)
{
    std::vector<LeftCopy> out;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_directory(ec) || e.is_symlink(ec))
            continue;
        // A failed lock means the folder belongs to a running program, including this program's
        // own copy folder.
        const int fd = takeLock(e.path());
        if (fd < 0)
            continue; // its program still runs
        std::string info;
        // The lock is released right after the info is read. A folder without a readable info file
        // is deleted.
        const bool whole = readWholeFile((e.path() / kInfo).string(), info);
        ::close(fd);
        if (!whole) {
            fs::remove_all(e.path(), ec); // a copy that never got written
            continue;
        }
        LeftCopy c;
        c.folder = e.path().string();
        c.sequenceFile = valueOf(info, "sequenceFile");
        c.configurationFile = valueOf(info, "configurationFile");
        c.time = valueOf(info, "time");
        c.hasSequence = valueOf(info, "sequence") == "1";
        c.hasConfiguration = valueOf(info, "configuration") == "1";
        out.push_back(std::move(c));
    }
    // Compared as text, the timestamps sort newest first.
    std::sort(out.begin(), out.end(), [](const LeftCopy& a, const LeftCopy& b) { return a.time > b.time; });
    return out;
}

// Example: an untitled sequence together with configuration "robot.CFG" gives "Unsaved changes to
// the untitled sequence and the robot configuration robot.CFG were kept at ...".
std::string recoveryQuestion(const LeftCopy& copy)
{
    std::string what;
    if (copy.hasSequence)
        what = copy.sequenceFile.empty() ? "the untitled sequence" : "the sequence " + copy.sequenceFile;
    if (copy.hasConfiguration)
        what += (what.empty() ? "" : " and ") + std::string("the robot configuration ") + copy.configurationFile;
    return "Kalvor did not end normally. Unsaved changes to " + what + " were kept at " + copy.time +
        ". Restore them?";
}

bool restoreLeftCopy(EditorState& s, const LeftCopy& copy)
{
    const fs::path dir(copy.folder);
    std::optional<DataRecord> sequence;
    std::optional<ConfigRecord> configuration;
    // Both parts are read before the session is touched, so an unreadable part returns false
    // before anything changes.
    if (copy.hasSequence && !(sequence = readDataRecord((dir / kSequence).string())))
        return false;
    if (copy.hasConfiguration && !(configuration = readConfigRecord((dir / kConfiguration).string())))
        return false;
    std::string info;
    // A failed read leaves info empty; valueOf then yields empty, and Save Configuration ends up
    // disabled.
    readWholeFile((dir / kInfo).string(), info);

    if (configuration) {
        try {
            applyConfiguration(s, configuration->settings, configuration->captions);
        } catch (const std::exception&) {
            return false;
        }
        s.vars.configFilePath = copy.configurationFile;
        s.view.saveConfigurationAction.enabled = valueOf(info, "saveConfigurationEnabled") == "1";
        // What the file in use holds is the saved state; the copy differs.
        s.savedRobot = robotOfConfigurationFile(pathInFolder(s.configDir, copy.configurationFile)).value_or(Robot{});
        goOffLine(s);
    }
    if (sequence) {
        laySequenceRecord(s, *sequence, copy.sequenceFile);
        // The restored sequence starts a new history with saved passed as false.
        startHistory(s, false);
    }
    s.setStatus("Restored the unsaved changes kept at " + copy.time + ".");
    // The restored folder goes away; this program's keeper makes its own copy at its next update.
    discardLeftCopy(copy);
    return true;
}

void discardLeftCopy(const LeftCopy& copy)
{
    std::error_code ec;
    fs::remove_all(copy.folder, ec);
}

bool offerLeftCopies(EditorState& s, const std::string& folder)
{
    // Without a prompter, the copies stay on disk for a later start.
    if (!s.prompter)
        return false;
    for (const LeftCopy& copy : findLeftCopies(folder)) {
        const MsgAnswer answer = s.prompter->messageBox(
            {MsgIcon::Question, "Recovery", recoveryQuestion(copy), MsgButtons::RestoreDiscard, MsgAnswer::Restore});
        // Any answer other than Restore deletes the copy. The first successful restore ends the
        // loop and leaves any older copies on disk.
        if (answer != MsgAnswer::Restore) {
            discardLeftCopy(copy);
            continue;
        }
        if (restoreLeftCopy(s, copy))
            return true;
        s.setStatus("The copy kept at " + copy.time + " could not be read.");
        discardLeftCopy(copy);
    }
    return false;
}

} // namespace kalvor
