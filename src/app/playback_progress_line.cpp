#include "app/playback_progress_line.h"

#include <utility>

#include "app/editor_state.h"

namespace kalvor {

PlaybackProgressLine::PlaybackProgressLine(SerialLine& inner, const EditorState& s, Report report)
    : inner_(inner), s_(s), report_(std::move(report))
{}

// The writes follow the line within the pacer's lead, so the count of bytes
// written is what the line has carried, give or take that.
bool PlaybackProgressLine::write(std::string_view bytes)
{
    const bool ok = inner_.write(bytes);
    if (s_.playing) {
        sent_ += bytes.size();
        const auto total = static_cast<std::size_t>(s_.playBytes);
        const int percent = total ? static_cast<int>(100 * sent_ / total) : 100;
        if (total && (percent != shown_ || sent_ == total)) {
            shown_ = percent;
            if (report_)
                report_(sent_, total, percent);
        }
    }
    return ok;
}

} // namespace kalvor
