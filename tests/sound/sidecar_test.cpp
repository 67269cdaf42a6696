// The sidecar beside a sequence: round trip, names relative to the sequence
// where they can be (also after the sequence is saved into another folder),
// offsets below zero, and what a damaged or missing sidecar gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sound/sound_sidecar.h"
#include "sound_files.h"

using namespace kalvor::sound;
using kalvor::test::TempFolder;
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(Sidecar, NamedAfterTheSequence)
{
    EXPECT_EQ(sidecarPath("/shows/skull.KLV"), "/shows/skull.sound");
    EXPECT_EQ(sidecarPath("/shows/a.b.KLV"), "/shows/a.b.sound");
    EXPECT_EQ(sidecarPath("/shows/noext"), "/shows/noext.sound");
}

TEST(Sidecar, RoundTripKeepsFileAndNegativeOffset)
{
    TempFolder dir;
    fs::create_directories(dir.path / "audio");
    const std::string seq = dir / "show.KLV";
    const SoundTrack track{dir / "audio/voice.ogg", -120};
    std::string error;
    ASSERT_TRUE(writeSidecar(seq, track, &error)) << error;
    EXPECT_EQ(slurp(dir / "show.sound"), "[sound]\nfile=audio/voice.ogg\noffset_ms=-120\n");
    const auto back = readSidecar(seq, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, track);
}

TEST(Sidecar, SaveAsIntoAnotherFolderKeepsPointingAtTheSound)
{
    TempFolder dir;
    fs::create_directories(dir.path / "a");
    fs::create_directories(dir.path / "b/c");
    const SoundTrack track{dir / "a/voice.wav", 40};
    ASSERT_TRUE(writeSidecar(dir / "a/show.KLV", track, nullptr));
    auto read = readSidecar(dir / "a/show.KLV", nullptr);
    ASSERT_TRUE(read);
    // Save Data As carries the track along: the name is made afresh against the new folder.
    ASSERT_TRUE(saveSidecar(dir / "b/c/copy.KLV", read, nullptr));
    EXPECT_NE(slurp(dir / "b/c/copy.sound").find("file=../../a/voice.wav\n"), std::string::npos);
    const auto moved = readSidecar(dir / "b/c/copy.KLV", nullptr);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->file, track.file);
}

TEST(Sidecar, FarAwaySoundStaysAbsolute)
{
    EXPECT_EQ(storedName("/usr/share/sounds/x.wav", "/home/u/show.KLV"), "/usr/share/sounds/x.wav");
    EXPECT_EQ(storedName("/home/u/snd/x.wav", "/home/u/shows/show.KLV"), "../snd/x.wav");
}

TEST(Sidecar, DetachRemovesTheSidecar)
{
    TempFolder dir;
    const std::string seq = dir / "show.KLV";
    ASSERT_TRUE(writeSidecar(seq, {dir / "v.wav", 0}, nullptr));
    ASSERT_TRUE(saveSidecar(seq, std::nullopt, nullptr));
    EXPECT_FALSE(fs::exists(dir / "show.sound"));
    std::string error = "x";
    EXPECT_FALSE(readSidecar(seq, &error));
    EXPECT_EQ(error, ""); // no sidecar is no fault
    EXPECT_TRUE(removeSidecar(seq, nullptr)); // nor is removing a missing one
}

TEST(Sidecar, DamagedTextsAreRefusedWithTheReason)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[sound]\noffset_ms=5\n", "names no sound file"},
        {"[sound]\nfile=v.wav\noffset_ms=12.5\n", "offset_ms is not a whole number"},
        {"[sound]\nfile=v.wav\noffset_ms=\n", "offset_ms is not a whole number"},
        {"[sound]\nfile=\n", "names no sound file"},
        {"[sound]\njunk\n", "not key=value"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseSidecar(c.text, "/s/show.KLV", &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
    // CRLF, a byte-order mark, spaces and keys of later versions are read.
    const auto t = parseSidecar("\xEF\xBB\xBF[sound]\r\n file = v.wav \r\nfuture=1\r\noffset_ms = -3\r\n",
                                "/s/show.KLV", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (SoundTrack{"/s/v.wav", -3}));
}

TEST(Sidecar, LineBreakInNameIsRefused)
{
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(writeSidecar(dir / "show.KLV", {dir / "a\nb.wav", 0}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "show.sound"));
}
