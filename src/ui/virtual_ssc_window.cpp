/*
 * Draws the virtual board's state: a header with the connection state and command count, then for
 * each of eight servos a label, a bar and its value. A 33 ms timer polls the board and copies its
 * state only when the revision changes, so paintEvent draws from those copies alone. Two free
 * functions show the board window without taking the focus from the main window.
 */
#include "ui/virtual_ssc_window.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "link/virtual_ssc.h"
#include "ui/screen_fit.h"

namespace kalvor::ui {

namespace {
constexpr int kMargin = 10;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 90;
constexpr int kValueWidth = 40;
constexpr int kHeader = 24;
} // namespace

VirtualSscWindow::VirtualSscWindow(std::shared_ptr<VirtualSsc> board, QWidget* parent)
    : QWidget(parent, Qt::Window), board_(std::move(board)), timer_(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Virtual SSC"));
    setObjectName(QStringLiteral("VirtualSscWindow"));
    // The minimum height fits the header and eight rows: 24 + 8 * 26 + 2 * 10 = 252.
    setMinimumSize(300, kHeader + 8 * kRowHeight + 2 * kMargin);
    connect(timer_, &QTimer::timeout, this, &VirtualSscWindow::refresh);
    timer_->start(33);
    refresh();
}

void VirtualSscWindow::setCaptions(const std::array<std::string, 8>& captions)
{
    for (std::size_t i = 0; i < captions.size(); ++i)
        captions_[i] = QString::fromStdString(captions[i]);
    update();
}

QSize VirtualSscWindow::sizeHint() const
{
    return {420, kHeader + 8 * kRowHeight + 2 * kMargin};
}

void VirtualSscWindow::refresh()
{
    if (!board_)
        return;
    const VirtualSsc::State st = board_->state();
    // revision_ starts at ~0ul, so the first read copies the state unless the board reports that
    // same revision.
    if (st.revision == revision_)
        return;
    revision_ = st.revision;
    positions_ = st.positions;
    inUse_ = st.inUse;
    baud_ = st.baud;
    commands_ = st.commands;
    update();
}

void VirtualSscWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing, false);

    const QString header = inUse_ ? tr("Connected at %1 baud - %2 commands").arg(baud_).arg(commands_)
                                  : tr("Not connected - %1 commands").arg(commands_);
    p.setPen(palette().windowText().color());
    p.drawText(QRect(kMargin, kMargin, width() - 2 * kMargin, kHeader - 4), Qt::AlignLeft | Qt::AlignVCenter, header);

    const int barLeft = kMargin + kLabelWidth;
    // The bar is at least 40 px wide; at 420 px it is 420 - 100 - 40 - 20 = 260.
    const int barWidth = std::max(40, width() - barLeft - kValueWidth - 2 * kMargin);
    for (int i = 0; i < 8; ++i) {
        const int top = kMargin + kHeader + i * kRowHeight;
        const QRect label(kMargin, top, kLabelWidth - 6, kRowHeight - 6);
        // An empty caption shows the number alone, e.g. "3"; otherwise the number and then the
        // caption.
        const QString name = captions_[static_cast<std::size_t>(i)].isEmpty()
            ? QString::number(i + 1)
            : QStringLiteral("%1 %2").arg(i + 1).arg(captions_[static_cast<std::size_t>(i)]);
        p.setPen(palette().windowText().color());
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, name);

        const QRect bar(barLeft, top + 2, barWidth, kRowHeight - 10);
        p.fillRect(bar, QColor(255, 255, 255));
        p.setPen(QColor(160, 160, 160));
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        const int pos = positions_[static_cast<std::size_t>(i)];
        // A negative position draws an empty bar and "-" as the value.
        if (pos >= 0) {
            // Positions 0 to 255 fill the bar's inside width: with a 260 px bar and position 128,
            // w = 258 * 128 / 255 = 129.
            const int w = (bar.width() - 2) * pos / 255;
            p.fillRect(QRect(bar.left() + 1, bar.top() + 1, w, bar.height() - 2), QColor(120, 170, 230));
            // The servo's horn, where the pulse puts it.
            p.fillRect(QRect(bar.left() + 1 + w - 1, bar.top() - 2, 3, bar.height() + 4), QColor(30, 60, 140));
        }
        p.setPen(palette().windowText().color());
        p.drawText(QRect(bar.right() + 6, top, kValueWidth, kRowHeight - 6), Qt::AlignRight | Qt::AlignVCenter,
                   pos >= 0 ? QString::number(pos) : QStringLiteral("-"));
    }
}

} // namespace kalvor::ui

namespace kalvor::ui {

void showBesideMainWindow(QWidget& board, QWidget& mainWindow)
{
    placeBeside(&board, &mainWindow);
    showWithoutFocus(board, mainWindow);
}

void showWithoutFocus(QWidget& board, QWidget& mainWindow)
{
    // The attribute is set before show() so the show itself doesn't activate the board.
    board.setAttribute(Qt::WA_ShowWithoutActivating);
    board.show();
    // A window manager may still hand the focus to the newest window. Where
    // the screen is too small to keep them apart, the board stays in front.
    if (!frameRect(&board).intersects(frameRect(&mainWindow)))
        mainWindow.raise();
    mainWindow.activateWindow();
}

} // namespace kalvor::ui
