// A plain program: how soon a 10-minute 44.1 kHz stereo sound is ready to
// draw (decoded into its waveform), how much the waveform holds, and how
// long a redraw of the lane takes at several zooms. The files are made here
// with libsndfile: WAV, FLAC, Ogg Vorbis and MP3.
//   bench_sound_decode [MINUTES]   (10 unless given)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/editor_state.h"
#include "app/editor_trajectory.h"
#include "motion/trajectory.h"
#include "plot/trajectory_painter.h"
#include "sound/waveform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds elapsed since t0 on the steady clock, as a fraction, so sub-millisecond loads still
// show.
double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Something like music: two drifting tones under a beat and some noise.
bool makeFile(const std::string& path, int format, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    // Only the lossy encoders (MP3 and Vorbis) get a variable-bit-rate quality, set to the middle
    // of libsndfile's 0 to 1 scale; WAV and FLAC are written as plain 16-bit samples.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || (format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS) {
        double quality = 0.5;
        sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // Frames to write: 10 minutes gives 600 × 44100 = 26,460,000, written as 600 one-second
    // blocks.
    const long total = static_cast<long>(seconds * 44100);
    // One second of interleaved stereo: two floats per frame.
    std::vector<float> buf(2 * 44100);
    unsigned noise = 12345;
    for (long done = 0; done < total;) {
        // The last block is shorter when the length is not a whole number of seconds, e.g. 1.5 s
        // ends with a 22050-frame block.
        const long n = std::min<long>(44100, total - done);
        for (long i = 0; i < n; ++i) {
            const double t = static_cast<double>(done + i) / 44100;
            // A beat every half second that decays from 1: a quarter second after each, exp(-2) ≈
            // 0.135.
            const double beat = std::exp(-8 * std::fmod(t, 0.5));
            // A linear congruential generator; noise >> 8 keeps 24 bits, so dividing by 2^23 and
            // subtracting 1 gives a value in [-1, 1), scaled to ±0.05 below.
            noise = noise * 1664525u + 1013904223u;
            // A tone whose pitch wanders 20 Hz either side of 220 Hz, its 0.3 amplitude scaled
            // between 0.3 and 1 by the beat, so samples stay within ±0.35.
            const double v = 0.3 * std::sin(2 * M_PI * (220 + 20 * std::sin(t / 7)) * t) * (0.3 + 0.7 * beat) +
                             0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1);
            buf[static_cast<std::size_t>(2 * i)] = static_cast<float>(v);
            // The right channel is the left at 0.8, so the two lanes differ.
            buf[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(0.8 * v);
        }
        sf_writef_float(f, buf.data(), n);
        done += n;
    }
    sf_close(f);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // atof gives 0 for text that is not a number.
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
    const double seconds = minutes * 60;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-bench-sound-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the template has to be a writable buffer.
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());

    const struct {
        const char* name;
        int format;
    } formats[] = {
        {"sound.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    std::printf("%g minutes, 44.1 kHz stereo; waveform ready = open + decode + envelope (best of 3)\n", minutes);
    std::printf("%-11s %10s %12s %14s %14s\n", "file", "MB", "made in s", "ready in s", "waveform MB");
    // Takes the waveform of each format in turn; the lane redraw below uses the last one.
    kalvor::sound::Waveform kept;
    for (const auto& f : formats) {
        const std::string path = (dir / f.name).string();
        const auto made = Clock::now();
        if (!makeFile(path, f.format, seconds)) {
            std::printf("%-11s this libsndfile cannot write it\n", f.name);
            continue;
        }
        const double makeTime = since(made);
        // The shortest of three full loads, each opening, decoding and building the envelope
        // again.
        double best = 1e9;
        kalvor::sound::Waveform w;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = Clock::now();
            std::string error;
            if (!w.load(path, &error)) {
                std::printf("%-11s %s\n", f.name, error.c_str());
                break;
            }
            best = std::min(best, since(t0));
        }
        std::printf("%-11s %10.1f %12.1f %14.3f %14.2f\n", f.name,
                    static_cast<double>(std::filesystem::file_size(path)) / 1e6, makeTime, best,
                    static_cast<double>(w.memoryBytes()) / 1e6);
        kept = std::move(w);
    }

    // The lane of a sequence as long as the sound, redrawn at each zoom.
    kalvor::EditorState s;
    s.robot.baudRate = 9600;
    // Columns enough to outlast the sound: 10 minutes gives ceil(600 / 300) + 1 = 3, the last with
    // 0 in row 1 and row 2 left empty.
    const int steps = static_cast<int>(std::ceil(seconds / 300)) + 1;
    kalvor::EditorGrid& g = s.grid;
    g.setColumnCount(steps + 2);
    for (int k = 1; k <= steps; ++k) {
        g.setCell(1, k, k == steps ? "0" : "1");
        g.setCell(2, k, k == steps ? "" : "30000");
        // Servo rows alternate 101 and 100 by column, so the lane has a trajectory to draw.
        for (int r = 4; r <= 11; ++r)
            g.setCell(r, k, std::to_string(100 + k % 2));
    }
    kalvor::Trajectory t;
    kalvor::updateTrajectory(t, s);
    QImage image(1200, 600, QImage::Format_RGB32);
    std::printf("\nlane redraw, 1200 px wide (mean of 200)\n%-14s %10s\n", "view", "ms");
    // From the whole sound down to 20 ms, each view starting 30% into the sequence and converted
    // to slots through slotSeconds.
    for (double view : {seconds, 60.0, 1.0, 0.02}) {
        kalvor::plot::PlotState st;
        st.sound = &kept;
        st.slot0 = 0.3 * static_cast<double>(t.totalSlots());
        st.span = view / t.slotSeconds();
        const kalvor::plot::PlotGeometry geometry(QRectF(0, 0, 1200, 600), t, st);
        QPainter p(&image);
        const auto t0 = Clock::now();
        // 200 paints into the same image; the time printed is their mean.
        for (int i = 0; i < 200; ++i)
            kalvor::plot::paintSoundLane(p, geometry, t, st);
        char label[32];
        std::snprintf(label, sizeof label, "%g s", view);
        std::printf("%-14s %10.3f\n", label, since(t0) / 200 * 1e3);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
