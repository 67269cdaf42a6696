#pragma once
// A small window showing the built-in virtual SSC board: eight servos with
// their positions, following the board live.
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QTimer;

namespace kalvor {
class VirtualSsc;
} // namespace kalvor

namespace kalvor::ui {

class VirtualSscWindow : public QWidget {
    Q_OBJECT
public:
    explicit VirtualSscWindow(std::shared_ptr<VirtualSsc> board, QWidget* parent = nullptr);

    // Names shown beside the bars; an empty one shows the servo's number.
    void setCaptions(const std::array<std::string, 8>& captions);

    QSize sizeHint() const override;

public slots:
    // Reads the board now and repaints if anything changed; a timer calls it
    // about 30 times a second, and long work may call it between its steps.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<VirtualSsc> board_;
    QTimer* timer_;
    std::array<QString, 8> captions_;
    std::array<int, 8> positions_{-1, -1, -1, -1, -1, -1, -1, -1};
    bool inUse_ = false;
    int baud_ = 0;
    unsigned long long commands_ = 0;
    unsigned long revision_ = ~0ul;
};

// Shows the board's window beside the main window (clear of it where the
// screen has room) without taking the focus: the main window stays the
// active one, so the user's first keys (Ctrl+O right after launch) reach its
// menus.
void showBesideMainWindow(QWidget& board, QWidget& mainWindow);
// Shows it where it is, without taking the focus.
void showWithoutFocus(QWidget& board, QWidget& mainWindow);

} // namespace kalvor::ui
