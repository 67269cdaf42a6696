#pragma once
// A sound's waveform for drawing: the lowest and highest sample of each
// bucket of frames, at a few levels of detail, both channels together. A
// 10-minute file holds about 2 MB of it, not the 200 MB of its samples.
#include <cstdint>
#include <string>
#include <vector>

namespace kalvor::sound {

class SoundFile;

struct Peak {
    float low = 1, high = -1;
    bool empty() const { return low > high; }
    void add(float v)
    {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
};

class Waveform {
public:
    // Frames in a bucket of the finest level, and how many buckets of one
    // level make one of the next.
    static constexpr std::int64_t kBaseFrames = 64;
    static constexpr std::int64_t kFactor = 8;
    static constexpr int kLevels = 4;

    // Feeding interleaved frames (channels 1 or 2) as they are decoded, then finish().
    void begin(int sampleRate, int channels);
    void append(const float* frames, std::int64_t count);
    void finish();

    // Decodes the whole file (a long one in two halves at once). False with
    // the reader's reason on a damaged file.
    bool load(SoundFile& file, std::string* error);
    bool load(const std::string& path, std::string* error);

    bool empty() const { return frames_ == 0; }
    int sampleRate() const { return rate_; }
    std::int64_t frames() const { return frames_; }
    double seconds() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0; }

    // The sound over `pixels` slices of secondsPerPixel each, the first
    // starting at second t0 of the sound; slices outside it are empty.
    void peaks(double t0, double secondsPerPixel, int pixels, std::vector<Peak>& out) const;
    // The exact peak of the finest buckets under [frame0, frame1).
    Peak range(std::int64_t frame0, std::int64_t frame1) const;

    std::size_t memoryBytes() const;

private:
    struct Bucket {
        std::int16_t low, high;
    };
    void closeBucket();
    // Appends up to `limit` frames (all, below 0) read from the file; returns how many.
    std::int64_t decode(SoundFile& file, std::int64_t limit);
    Peak levelRange(int level, std::int64_t b0, std::int64_t b1) const;

    int rate_ = 0;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    std::vector<Bucket> levels_[kLevels];
    Peak open_;            // the finest bucket being filled
    std::int64_t inOpen_ = 0;
};

} // namespace kalvor::sound
