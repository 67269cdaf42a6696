#pragma once
// Small sound files made by the tests with libsndfile.
#include <sndfile.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::test {

// A fresh folder, removed with everything in it at the end.
struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvor-sound-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A sine of `seconds` at `rate` in the given libsndfile format; false when
// this libsndfile cannot write it.
inline bool writeSine(const std::string& path, int format, int rate, int channels, double seconds,
                      double amplitude = 0.5)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const auto frames = static_cast<long>(seconds * rate);
    std::vector<float> buf(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buf[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(amplitude * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
    return true;
}

} // namespace kalvor::test
