#pragma once
// One servo's position bar: a box in its colour with a marker where the servo
// was last sent, and that position's number. It reports presses, drags (x in
// twips) and arrow keys.
#include <QWidget>

namespace kalvor::ui {

class PositionBar : public QWidget {
    Q_OBJECT
public:
    PositionBar(int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    void setColour(const QColor& c);
    // The servo's last position sent, 0..255; -1 for none.
    void setMarker(int position);
    int marker() const { return marker_; }

signals:
    // chosen: the focus came from a click, Tab or a shortcut.
    void focusIn(int index, bool chosen);
    void focusOut(int index);
    void pressed(int index, int button, double xTwips);
    void dragged(int index, int buttons, double xTwips);
    void arrowKey(int index, int keyCode);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    int index_;
    QColor colour_ = Qt::white;
    int marker_ = -1;
};

// Mouse buttons as the bars count them: 1 left, 2 right, a mask when several.
int barButtons(Qt::MouseButtons buttons);

} // namespace kalvor::ui
