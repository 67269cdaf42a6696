#pragma once
// Reading a sound file with libsndfile: WAV, FLAC, Ogg Vorbis, Opus and MP3,
// any sample rate. Frames come out as floats, one or two channels (a file of
// more channels gives its first two). Playback reads as it goes: nothing
// holds the whole file.
#include <cstdint>
#include <memory>
#include <string>

namespace kalvor::sound {

class SoundFile {
public:
    SoundFile();
    ~SoundFile();
    SoundFile(SoundFile&&) noexcept;
    SoundFile& operator=(SoundFile&&) noexcept;

    // False with a reason naming the file when it is missing, unreadable or
    // not a sound libsndfile knows.
    bool open(const std::string& path, std::string* error);
    bool isOpen() const;
    void close();

    int channels() const { return channels_; } // 1 or 2
    int sampleRate() const { return rate_; }
    // May be an estimate for compressed files whose length is not stored.
    std::int64_t frames() const { return frames_; }
    double seconds() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0; }

    // Interleaved frames into out (room for count * channels() floats);
    // returns the frames read, 0 at the end (or on a read error, see error()).
    std::int64_t read(float* out, std::int64_t count);
    bool seek(std::int64_t frame);
    bool seekable() const { return seekable_; }
    // A fault met while reading (a damaged file that opened), empty while none.
    const std::string& error() const { return error_; }

private:
    struct Handle;
    std::unique_ptr<Handle> h_;
    int channels_ = 0;
    int fileChannels_ = 0;
    int rate_ = 0;
    std::int64_t frames_ = 0;
    bool seekable_ = false;
    std::string path_;
    std::string error_;
};

} // namespace kalvor::sound
