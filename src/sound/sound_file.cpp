/*
 * Reads a sound through libsndfile as floats, one frame at a time, keeping at most two channels.
 * open closes any earlier file first, rejects files without channels or rate, turns on float
 * normalisation and records the file's shape. read copies straight into the caller's buffer when
 * no channels are dropped; otherwise it reads whole frames into the Handle's scratch vector and
 * copies each frame's first two samples.
 */
#include "sound/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace kalvor::sound {

// Destroying the Handle closes the file, so close() only has to reset h_.
struct SoundFile::Handle {
    SNDFILE* file = nullptr;
    std::vector<float> wide; // a file of more than two channels is read through this
    ~Handle()
    {
        if (file)
            sf_close(file);
    }
};

// Defined here, where Handle is complete, because unique_ptr needs the full type to delete it.
SoundFile::SoundFile() = default;
SoundFile::~SoundFile() = default;
SoundFile::SoundFile(SoundFile&&) noexcept = default;
SoundFile& SoundFile::operator=(SoundFile&&) noexcept = default;

bool SoundFile::open(const std::string& path, std::string* error)
{
    close();
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error)
            *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // h_ does not own f yet, so it is closed by hand.
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(f);
        if (error)
            *error = path + ": no channels or no sample rate";
        return false;
    }
    h_ = std::make_unique<Handle>();
    h_->file = f;
    // Scaled so that integer formats fill -1..1 whatever their width.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    fileChannels_ = info.channels;
    channels_ = std::min(2, info.channels);
    rate_ = info.samplerate;
    frames_ = info.frames;
    seekable_ = info.seekable != 0;
    path_ = path;
    error_.clear();
    return true;
}

bool SoundFile::isOpen() const
{
    return h_ != nullptr;
}

void SoundFile::close()
{
    h_.reset();
    channels_ = fileChannels_ = rate_ = 0;
    seekable_ = false;
    frames_ = 0;
}

std::int64_t SoundFile::read(float* out, std::int64_t count)
{
    if (!h_ || count <= 0)
        return 0;
    sf_count_t got = 0;
    if (fileChannels_ == channels_) {
        got = sf_readf_float(h_->file, out, count);
    } else {
        // For example, 4 frames of a 6-channel file need 24 floats here; samples 6i and 6i+1 go to
        // out[2i] and out[2i+1].
        h_->wide.resize(static_cast<std::size_t>(count * fileChannels_));
        got = sf_readf_float(h_->file, h_->wide.data(), count);
        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < channels_; ++c)
                out[i * channels_ + c] = h_->wide[static_cast<std::size_t>(i * fileChannels_ + c)];
    }
    // error_ is set only when a read yields nothing and libsndfile reports a fault; an empty read
    // with no fault is the end of the file.
    if (got <= 0 && sf_error(h_->file) != SF_ERR_NO_ERROR)
        error_ = path_ + ": " + sf_strerror(h_->file);
    return std::max<sf_count_t>(0, got);
}

bool SoundFile::seek(std::int64_t frame)
{
    return h_ && sf_seek(h_->file, frame, SEEK_SET) >= 0;
}

} // namespace kalvor::sound
