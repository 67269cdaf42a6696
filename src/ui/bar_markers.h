#pragma once
// The position bars' markers: each servo's last position sent, read about 30
// times a second (also while a motion runs beside the event loop) and drawn
// on its bar with the number.
#include <QObject>

#include <array>
#include <functional>

class QTimer;

namespace kalvor {
struct EditorState;
class HostLine;
} // namespace kalvor

namespace kalvor::ui {

class PositionBar;

class BarMarkers : public QObject {
    Q_OBJECT
public:
    // Positions 0..255 of servos 0..7, -1 where none was sent.
    using Source = std::function<std::array<int, 8>()>;

    BarMarkers(const std::array<PositionBar*, 8>& bars, Source source, QObject* parent = nullptr);
    // Where the positions come from from now on (the virtual board's, say).
    void setSource(Source source);

public slots:
    // Reads the positions now and marks the bars whose position changed.
    void refresh();

private:
    std::array<PositionBar*, 8> bars_;
    Source source_;
    QTimer* timer_;
};

// What the bars show: the positions last handed to the line, or, while the
// open port of `host` is the virtual board, the board's own positions. Both
// must outlive the source.
BarMarkers::Source sentPositions(const EditorState& s, const HostLine* host = nullptr);

} // namespace kalvor::ui
