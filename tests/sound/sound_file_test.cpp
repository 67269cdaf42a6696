// Decoding with libsndfile: the formats a show is likely to use, made here,
// decode to the right length and level; a damaged file is refused naming
// the file; the waveform's peaks agree with the samples at every zoom.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "sound/sound_file.h"
#include "sound/waveform.h"
#include "sound_files.h"

using namespace kalvor::sound;
using kalvor::test::TempFolder;
using kalvor::test::writeSine;

TEST(SoundFile, DecodesFormatsAtAnyRate)
{
    TempFolder dir;
    const struct {
        const char* name;
        int format, rate, channels;
        double tolerance; // lossy formats do not give the sine back exactly
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.01},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 0.001},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 0.01},
        {"d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 0.1},
        {"e.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 0.15},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        ASSERT_TRUE(writeSine(path, c.format, c.rate, c.channels, 1.5)) << c.name;
        SoundFile f;
        std::string error;
        ASSERT_TRUE(f.open(path, &error)) << error;
        EXPECT_EQ(f.channels(), c.channels) << c.name;
        EXPECT_EQ(f.sampleRate(), c.rate) << c.name;
        EXPECT_NEAR(f.seconds(), 1.5, 0.05) << c.name;
        Waveform w;
        ASSERT_TRUE(w.load(f, &error)) << error;
        EXPECT_NEAR(w.seconds(), 1.5, 0.05) << c.name;
        const Peak all = w.range(0, w.frames());
        EXPECT_NEAR(all.high, 0.5, c.tolerance) << c.name;
        EXPECT_NEAR(all.low, -0.5, c.tolerance) << c.name;
    }
}

TEST(SoundFile, DamagedAndMissingFilesAreRefusedByName)
{
    TempFolder dir;
    const std::string wav = dir / "cut.wav";
    ASSERT_TRUE(writeSine(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1));
    // Only the first bytes of the header are left.
    std::filesystem::resize_file(wav, 20);
    const std::string text = dir / "notes.mp3";
    std::ofstream(text) << "this is not a sound";
    for (const std::string& path : {wav, text, dir / "missing.ogg"}) {
        SoundFile f;
        std::string error;
        EXPECT_FALSE(f.open(path, &error)) << path;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), path.size() + 2) << "a reason follows the name";
    }
}

TEST(Waveform, PeaksMatchTheSamplesAtEveryZoom)
{
    // A ramp with one spike: every slice's peak is known exactly.
    const int rate = 1000;
    std::vector<float> s(100000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(i) / static_cast<float>(s.size()) - 0.5f;
    s[77777] = 0.9f;
    Waveform w;
    w.begin(rate, 1);
    w.append(s.data(), 60000); // fed in two pieces, as a decoder does
    w.append(s.data() + 60000, 40000);
    w.finish();
    ASSERT_EQ(w.frames(), 100000);
    for (double perPixel : {0.01, 0.064, 0.5, 3.0, 40.0}) {
        std::vector<Peak> out;
        const int pixels = 200;
        w.peaks(-1.0, perPixel, pixels, out);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(pixels));
        bool spikeSeen = false;
        for (int px = 0; px < pixels; ++px) {
            const double t0 = -1.0 + px * perPixel, t1 = t0 + perPixel;
            if (t1 <= 0 || t0 >= 100) {
                EXPECT_TRUE(out[px].empty()) << perPixel << " px " << px;
                continue;
            }
            // Whole buckets: the peak covers the slice, and at most a bucket on either side.
            const double f0 = std::max(0.0, t0 * rate), f1 = std::min(100000.0, t1 * rate);
            const double slack = 64.0 * (perPixel * rate > 512 ? 8 : 1) * (perPixel * rate > 4096 ? 8 : 1) *
                                 (perPixel * rate > 32768 ? 8 : 1);
            EXPECT_LE(out[px].low, s[static_cast<std::size_t>(f0)] + 1e-4);
            EXPECT_GE(out[px].low, (f0 - slack) / 100000 - 0.5 - 1e-4);
            if (f0 <= 77777 && 77777 < f1) {
                EXPECT_NEAR(out[px].high, 0.9, 1e-4);
                spikeSeen = true;
            }
        }
        EXPECT_TRUE(spikeSeen || perPixel * pixels < 78) << perPixel;
    }
    EXPECT_LT(w.memoryBytes(), 10000u);
}

TEST(Waveform, LongFileDecodedInTwoHalvesMatchesOneReader)
{
    // Over a minute: decoded in two halves at once. The envelope must be the
    // one a single reader makes, bucket for bucket, across the seam.
    TempFolder dir;
    for (const auto& [name, format] : {std::pair{"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                       std::pair{"long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        const std::string path = dir / name;
        {
            // A saw of 1001 frames: each bucket's peaks tell where it lies.
            SF_INFO info{};
            info.samplerate = 8000;
            info.channels = 2;
            info.format = format;
            SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
            ASSERT_NE(out, nullptr);
            std::vector<float> frames(2 * 562400);
            for (std::size_t i = 0; i < frames.size(); ++i)
                frames[i] = static_cast<float>((i / 2) % 1001) / 1001.0f - 0.5f;
            sf_writef_float(out, frames.data(), 562400);
            sf_close(out);
        }
        Waveform split, single;
        std::string error;
        ASSERT_TRUE(split.load(path, &error)) << error;
        SoundFile f;
        ASSERT_TRUE(f.open(path, &error));
        ASSERT_TRUE(single.load(f, &error)) << error;
        ASSERT_EQ(split.frames(), single.frames()) << name;
        for (double perPixel : {0.004, 0.05, 1.0}) {
            std::vector<Peak> a, b;
            split.peaks(34.0, perPixel, 300, a);
            single.peaks(34.0, perPixel, 300, b);
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].low, b[i].low) << name << " " << perPixel << " px " << i;
                ASSERT_EQ(a[i].high, b[i].high) << name << " " << perPixel << " px " << i;
            }
        }
    }
}
