/*
 * Builds a compact min/max summary of a decoded sound for drawing. begin resets the state, append
 * folds interleaved samples into 64-frame buckets of level 0, and finish closes the last partial
 * bucket and builds each coarser level from 8 buckets of the one below. load drives this from a
 * SoundFile, splitting long files across two threads. peaks and range read the summary back; they
 * need finish to have run after the last append.
 */
#include "sound/waveform.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "sound/sound_file.h"

namespace kalvor::sound {

namespace {

std::int16_t toShort(float v)
{
    // Clamped to [-1, 1] and stored as 16-bit to halve the memory of floats.
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

float toFloat(std::int16_t v)
{
    return static_cast<float>(v) / 32767.0f;
}

} // namespace

void Waveform::begin(int sampleRate, int channels)
{
    rate_ = sampleRate;
    // A channel count of 0 or less is treated as mono, so take/channels below never divides by
    // zero.
    channels_ = std::max(1, channels);
    frames_ = 0;
    for (auto& l : levels_)
        l.clear();
    open_ = Peak{};
    inOpen_ = 0;
}

void Waveform::closeBucket()
{
    levels_[0].push_back({toShort(open_.low), toShort(open_.high)});
    open_ = Peak{};
    inOpen_ = 0;
}

void Waveform::append(const float* frames, std::int64_t count)
{
    const std::int64_t n = count * channels_;
    std::int64_t i = 0;
    while (i < n) {
        // The samples left in the open bucket, both channels alike.
        const std::int64_t take = std::min(n - i, (kBaseFrames - inOpen_) * channels_);
        float lo = open_.low, hi = open_.high;
        for (std::int64_t k = i; k < i + take; ++k) {
            lo = std::min(lo, frames[k]);
            hi = std::max(hi, frames[k]);
        }
        open_.low = lo;
        open_.high = hi;
        inOpen_ += take / channels_;
        i += take;
        if (inOpen_ == kBaseFrames)
            closeBucket();
    }
    frames_ += count;
}

void Waveform::finish()
{
    // A sound whose length is not a multiple of 64 frames keeps its tail as a shorter last bucket.
    if (inOpen_ > 0)
        closeBucket();
    for (int l = 1; l < kLevels; ++l) {
        const auto& below = levels_[l - 1];
        auto& level = levels_[l];
        level.clear();
        level.reserve(below.size() / kFactor + 1);
        // The last group may hold fewer than kFactor buckets: 20 buckets at level 0 become 3 at
        // level 1 (8, 8 and 4).
        for (std::size_t b = 0; b < below.size(); b += kFactor) {
            Bucket out = below[b];
            for (std::size_t k = b + 1; k < std::min(below.size(), b + kFactor); ++k) {
                out.low = std::min(out.low, below[k].low);
                out.high = std::max(out.high, below[k].high);
            }
            level.push_back(out);
        }
    }
    // Frees the slack left by reserve, since memoryBytes counts capacity.
    for (auto& l : levels_)
        l.shrink_to_fit();
}

std::int64_t Waveform::decode(SoundFile& file, std::int64_t limit)
{
    std::vector<float> chunk(static_cast<std::size_t>(65536 * file.channels()));
    std::int64_t done = 0;
    // A negative limit reads until the file returns nothing.
    while (limit < 0 || done < limit) {
        const std::int64_t want = limit < 0 ? 65536 : std::min<std::int64_t>(65536, limit - done);
        const std::int64_t got = file.read(chunk.data(), want);
        // A read error also ends the loop here; callers check file.error() afterwards.
        if (got <= 0)
            break;
        append(chunk.data(), got);
        done += got;
    }
    return done;
}

bool Waveform::load(SoundFile& file, std::string* error)
{
    begin(file.sampleRate(), file.channels());
    if (file.frames() > 0)
        levels_[0].reserve(static_cast<std::size_t>(file.frames() / kBaseFrames + 1));
    decode(file, -1);
    finish();
    if (!file.error().empty()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

bool Waveform::load(const std::string& path, std::string* error)
{
    SoundFile first;
    if (!first.open(path, error))
        return false;
    const std::int64_t total = first.frames();
    // A long file is decoded in two halves at once (a compressed one takes
    // most of a second otherwise); the second half is read by a second
    // reader that starts at a whole bucket, so the halves join exactly.
    const std::int64_t half = total / 2 / kBaseFrames * kBaseFrames;
    // Sounds under a minute, or files that cannot seek, are decoded in one pass.
    if (!first.seekable() || total < static_cast<std::int64_t>(first.sampleRate()) * 60)
        return load(first, error);
    Waveform second;
    std::string secondError;
    bool secondOk = false;
    // The worker writes second, secondError and secondOk by reference; they are read only after
    // join.
    std::thread worker([&] {
        SoundFile f;
        if (!f.open(path, &secondError) || !f.seek(half))
            return;
        second.begin(f.sampleRate(), f.channels());
        second.decode(f, -1);
        // Only level 0 of second is built and used, so finish() is not run on it.
        if (second.inOpen_ > 0)
            second.closeBucket();
        secondError = f.error();
        secondOk = secondError.empty();
    });
    begin(first.sampleRate(), first.channels());
    levels_[0].reserve(static_cast<std::size_t>(total / kBaseFrames + 1));
    // Stops at exactly half frames, so when read == half the open bucket is empty and second's
    // buckets append straight after it.
    const std::int64_t read = decode(first, half);
    worker.join();
    if (read == half && secondOk) {
        levels_[0].insert(levels_[0].end(), second.levels_[0].begin(), second.levels_[0].end());
        frames_ += second.frames_;
    } else {
        decode(first, -1); // the second reader failed: the first goes on alone
    }
    finish();
    if (!first.error().empty()) {
        if (error)
            *error = first.error();
        return false;
    }
    return true;
}

Peak Waveform::levelRange(int level, std::int64_t b0, std::int64_t b1) const
{
    const auto& l = levels_[level];
    b0 = std::clamp<std::int64_t>(b0, 0, static_cast<std::int64_t>(l.size()));
    b1 = std::clamp<std::int64_t>(b1, b0, static_cast<std::int64_t>(l.size()));
    if (b0 == b1)
        return {};
    std::int16_t lo = l[static_cast<std::size_t>(b0)].low, hi = l[static_cast<std::size_t>(b0)].high;
    for (std::int64_t b = b0 + 1; b < b1; ++b) {
        lo = std::min(lo, l[static_cast<std::size_t>(b)].low);
        hi = std::max(hi, l[static_cast<std::size_t>(b)].high);
    }
    return {toFloat(lo), toFloat(hi)};
}

Peak Waveform::range(std::int64_t frame0, std::int64_t frame1) const
{
    if (frame1 <= frame0)
        return {};
    // The bucket range is widened outward so that partly covered buckets count. Frames 100–130
    // give buckets 1 and 2, which span frames 64–191.
    return levelRange(0, frame0 / kBaseFrames, (frame1 + kBaseFrames - 1) / kBaseFrames);
}

void Waveform::peaks(double t0, double secondsPerPixel, int pixels, std::vector<Peak>& out) const
{
    // Every pixel starts empty, which covers the early returns and pixels outside the sound.
    out.assign(static_cast<std::size_t>(std::max(0, pixels)), Peak{});
    if (empty() || secondsPerPixel <= 0)
        return;
    const double framesPerPixel = secondsPerPixel * rate_;
    // The coarsest level whose buckets still fit in a pixel; a pixel then
    // spans a handful of buckets at most.
    int level = 0;
    std::int64_t size = kBaseFrames;
    // At 48 kHz, 0.05 s a pixel is 2400 frames; 512-frame buckets fit but 4096-frame ones don't,
    // so level 1 is used.
    while (level + 1 < kLevels && static_cast<double>(size * kFactor) <= framesPerPixel) {
        ++level;
        size *= kFactor;
    }
    for (int px = 0; px < pixels; ++px) {
        const double f0 = (t0 + px * secondsPerPixel) * rate_;
        const double f1 = f0 + framesPerPixel;
        if (f1 <= 0 || f0 >= static_cast<double>(frames_))
            continue;
        const auto b0 = static_cast<std::int64_t>(std::floor(std::max(0.0, f0) / static_cast<double>(size)));
        auto b1 = static_cast<std::int64_t>(std::ceil(f1 / static_cast<double>(size)));
        // A pixel narrower than a bucket still reads the one bucket under it.
        b1 = std::max(b1, b0 + 1);
        out[static_cast<std::size_t>(px)] = levelRange(level, b0, b1);
    }
}

std::size_t Waveform::memoryBytes() const
{
    // Counts capacity rather than size, because that is what is actually held.
    std::size_t bytes = sizeof(*this);
    for (const auto& l : levels_)
        bytes += l.capacity() * sizeof(Bucket);
    return bytes;
}

} // namespace kalvor::sound
