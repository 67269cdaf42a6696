/*
 * Reads, writes and removes the small key=value file beside a sequence that names its sound file
 * and millisecond offset. storedName chooses how the path is written, formatSidecar and
 * parseSidecar turn a SoundTrack into text and back, and readSidecar, writeSidecar and
 * removeSidecar do the disk work around them. saveSidecar writes when a track is given and removes
 * otherwise. Writes go through writeFileAtomically, so a failed save leaves the old sidecar.
 */
#include "sound/sound_sidecar.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/atomic_file.h"

namespace kalvor::sound {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string s)
{
    // Only spaces, tabs and CR are stripped, and stripping CR lets files with CRLF line ends
    // parse.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

fs::path folderOf(const std::string& sequencePath)
{
    // A relative sequence path is resolved against the current directory and normalised, so ".."
    // parts drop out.
    return fs::absolute(fs::path(sequencePath)).lexically_normal().parent_path();
}

} // namespace

std::string sidecarPath(const std::string& sequencePath)
{
    // replace_extension also appends ".sound" when the sequence path has no extension.
    return fs::path(sequencePath).replace_extension(".sound").string();
}

std::string storedName(const std::string& soundFile, const std::string& sequencePath)
{
    const fs::path sound = fs::absolute(fs::path(soundFile)).lexically_normal();
    const fs::path folder = folderOf(sequencePath);
    // Relative only when the two share a folder below the root: the pair then
    // moves together (a show folder copied to another machine); across the
    // whole tree an absolute name stays right when the sequence moves.
    auto s = sound.begin(), f = folder.begin();
    // Counts the path components the two share from the root, with "/" itself as the first one.
    // /home/a/x.ogg against /home/b shares 2 and gives "../a/x.ogg"; /mnt/x.ogg against /home/b
    // shares only the root and stays absolute.
    int shared = 0;
    while (s != sound.end() && f != folder.end() && *s == *f) {
        ++s;
        ++f;
        ++shared;
    }
    if (shared < 2)
        return sound.string();
    return sound.lexically_relative(folder).string();
}

std::string formatSidecar(const SoundTrack& track, const std::string& sequencePath)
{
    return "[sound]\nfile=" + storedName(track.file, sequencePath) + "\noffset_ms=" + std::to_string(track.offsetMs) +
           "\n";
}

std::optional<SoundTrack> parseSidecar(const std::string& text, const std::string& sequencePath, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<SoundTrack> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SoundTrack track;
    bool haveFile = false;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Drops a UTF-8 byte order mark in front of the first line.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        line = trimmed(line);
        // Section headers are skipped and not checked, so the key lines are read under any header
        // or none.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return fail("line " + std::to_string(number) + " is not key=value: " + line);
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key == "file") {
            if (value.empty())
                return fail("line " + std::to_string(number) + " names no sound file");
            fs::path p(value);
            // A relative name is joined to the sequence's folder. With no sequence path it is kept
            // as written.
            track.file = p.is_absolute() || sequencePath.empty() ? p.string()
                                                                 : (folderOf(sequencePath) / p).lexically_normal().string();
            // A later file= line replaces an earlier one.
            haveFile = true;
        } else if (key == "offset_ms") {
            int v = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // from_chars takes no leading '+' or space and fails on values out of int range.
            // Anything left over, as in "12.5", is refused too.
            if (ec != std::errc() || end != value.data() + value.size())
                return fail("offset_ms is not a whole number of milliseconds: " + value);
            track.offsetMs = v;
        }
        // Other keys belong to later versions: left alone.
    }
    if (!haveFile)
        return fail("it names no sound file (file=)");
    return track;
}

std::optional<SoundTrack> readSidecar(const std::string& sequencePath, std::string* error)
{
    // Cleared first so that a missing sidecar leaves an empty error, as the header promises.
    if (error)
        error->clear();
    const std::string path = sidecarPath(sequencePath);
    std::error_code ec;
    // If existence cannot be checked, the file is treated as absent too.
    if (!fs::exists(path, ec))
        return std::nullopt; // no sound track: no fault
    // Reset so that a stale errno is not reported as the reason the open failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": " + (errno ? std::strerror(errno) : "cannot be read");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    // The parser's reason is prefixed with the sidecar's path before it goes to the caller.
    auto track = parseSidecar(text.str(), sequencePath, &why);
    if (!track && error)
        *error = path + ": " + why;
    return track;
}

bool writeSidecar(const std::string& sequencePath, const SoundTrack& track, std::string* error)
{
    // A line break in the name would end the file= line early and change what is read back, so the
    // name is refused before anything is written.
    if (track.file.find_first_of("\r\n") != std::string::npos) {
        if (error)
            *error = "a sound file name with a line break cannot be stored";
        return false;
    }
    return writeFileAtomically(sidecarPath(sequencePath), formatSidecar(track, sequencePath), error);
}

bool removeSidecar(const std::string& sequencePath, std::string* error)
{
    std::error_code ec;
    // With an error_code, removing a file that does not exist just returns false and leaves ec
    // clear, so it counts as success.
    fs::remove(sidecarPath(sequencePath), ec);
    if (ec && error)
        *error = sidecarPath(sequencePath) + ": " + ec.message();
    return !ec;
}

bool saveSidecar(const std::string& sequencePath, const std::optional<SoundTrack>& track, std::string* error)
{
    return track ? writeSidecar(sequencePath, *track, error) : removeSidecar(sequencePath, error);
}

} // namespace kalvor::sound
