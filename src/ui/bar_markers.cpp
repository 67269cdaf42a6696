/*
 * Polls a position source on a timer and sets each position bar's marker to the value it returns;
 * sentPositions builds the usual source.
 */
#include "ui/bar_markers.h"

#include <QTimer>

#include "app/editor_state.h"
#include "link/host_line.h"
#include "ui/position_bar.h"

namespace kalvor::ui {

BarMarkers::BarMarkers(const std::array<PositionBar*, 8>& bars, Source source, QObject* parent)
    : QObject(parent), bars_(bars), source_(std::move(source)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("barMarkers"));
    connect(timer_, &QTimer::timeout, this, &BarMarkers::refresh);
    // 33 ms gives about 30 reads a second; the first refresh marks the bars before the first tick.
    timer_->start(33);
    refresh();
}

void BarMarkers::setSource(Source source)
{
    source_ = std::move(source);
    refresh();
}

void BarMarkers::refresh()
{
    if (!source_)
        return;
    const std::array<int, 8> at = source_();
    for (std::size_t k = 0; k < bars_.size(); ++k)
        if (bars_[k])
            bars_[k]->setMarker(at[k]);
}

BarMarkers::Source sentPositions(const EditorState& s, const HostLine* host)
{
    return [&s, host] {
        // The device is checked on every read, so switching to or from the virtual board changes
        // what the bars show without a new source.
        if (host && host->openDevice() == kVirtualDevice)
            return host->virtualController()->state().positions;
        std::array<int, 8> at{};
        for (int k = 0; k < 8; ++k)
            at[static_cast<std::size_t>(k)] = s.pacer.handedOver().at(k);
        return at;
    };
}

} // namespace kalvor::ui
