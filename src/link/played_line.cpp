/*
 * Wraps another serial line and forwards every call to it, counting the bytes written while
 * playing() is true. playedBytes subtracts what the inner line still holds queued, so it follows
 * what has left the wire.
 */
#include "link/played_line.h"

#include <algorithm>

namespace kalvor {

PlayedLine::PlayedLine(SerialLine& inner, std::function<bool()> playing) : inner_(inner), playing_(std::move(playing))
{}

bool PlayedLine::open(int commPort, const std::string& settings, int outBufferSize, std::string* error)
{
    return inner_.open(commPort, settings, outBufferSize, error);
}

bool PlayedLine::write(std::string_view bytes)
{
    const bool playing = playing_ && playing_();
    if (playing && !wasPlaying_)
        written_ = 0; // a new playback begins
    wasPlaying_ = playing;
    const bool ok = inner_.write(bytes);
    if (playing && ok)
        written_ += static_cast<long long>(bytes.size());
    return ok;
}

long long PlayedLine::playedBytes()
{
    if (!wasPlaying_)
        return written_;
    const int waiting = inner_.bytesWaiting();
    // A negative queue reading counts as empty; e.g. 300 written with 120 waiting gives 180.
    return std::max(0LL, written_ - std::max(0, waiting));
}

} // namespace kalvor
