/*
 * Shrinks fonts and elides text so captions fit widths fixed by the layout. fittedFont steps a
 * font down a quarter point at a time to a floor of kSmallestFontShare of its size, and fittedText
 * elides in the middle whatever still overflows. Labels keep their first font in a dynamic
 * property, so each new fit starts from it rather than from a font already shrunk.
 */
#include "ui/text_fit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "ui/plain_text.h"

namespace kalvor::ui {

namespace {

double pointSizeOf(const QFont& f)
{
    // A pixel-sized font reports no point size, so one is estimated at 0.75 points per pixel, e.g.
    // 16 pixels as 12 points.
    return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
}

QFont withPointSize(QFont f, double size)
{
    f.setPointSizeF(size);
    return f;
}

} // namespace

QFont fittedFont(const QFont& base, const QString& text, int width)
{
    const double full = pointSizeOf(base);
    QFont f = base;
    // Quarter points down, until it fits or reaches the floor.
    for (double size = full; QFontMetrics(f).horizontalAdvance(text) > width;) {
        // A 10-point base tries 9.75, 9.5 and so on down to 7.5; 7.25 falls below the floor and
        // breaks, so the 7.5-point font is returned even if still too wide.
        size -= 0.25;
        if (size < full * kSmallestFontShare)
            break;
        f = withPointSize(base, size);
    }
    return f;
}

QString fittedText(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

namespace {

// The label's own font is the one the layout chose; fit from it each time.
QFont baseFont(QLabel* label)
{
    if (!label->property("kalvorBaseFont").isValid())
        label->setProperty("kalvorBaseFont", label->font());
    return label->property("kalvorBaseFont").value<QFont>();
}

int roomOf(const QLabel* label)
{
    return label->contentsRect().width() - 2 * label->margin() - 1;
}

void showIn(QLabel* label, const QFont& font, const QString& text)
{
    label->setFont(font);
    label->setText(fittedText(font, text, roomOf(label)));
    // An empty text clears the tooltip instead of showing an empty one.
    label->setToolTip(text.isEmpty() ? QString() : plainToolTip(text));
}

} // namespace

void showFitted(QLabel* label, const QString& text)
{
    showIn(label, fittedFont(baseFont(label), text, roomOf(label)), text);
}

void showFittedColumn(const std::vector<QLabel*>& labels, const QStringList& texts)
{
    if (labels.empty())
        return;
    // Starts from the first label's base font and keeps the smallest font any label needs; only
    // pairs up to the shorter of the two lists are fitted or shown.
    QFont font = baseFont(labels.front());
    for (std::size_t i = 0; i < labels.size() && i < static_cast<std::size_t>(texts.size()); ++i) {
        const QFont needed = fittedFont(baseFont(labels[i]), texts[static_cast<qsizetype>(i)], roomOf(labels[i]));
        if (needed.pointSizeF() < font.pointSizeF())
            font = needed;
    }
    for (std::size_t i = 0; i < labels.size() && i < static_cast<std::size_t>(texts.size()); ++i)
        showIn(labels[i], font, texts[static_cast<qsizetype>(i)]);
}

namespace {

void shrinkUntil(QWidget* widget, int width)
{
    const QFont base = widget->font();
    const double full = pointSizeOf(base);
    // Starts a quarter point below the widget's current font, and the floor is measured from that
    // same font.
    for (double size = full - 0.25; widget->sizeHint().width() > width && size >= full * kSmallestFontShare;
         size -= 0.25)
        widget->setFont(withPointSize(base, size));
}

} // namespace

void fitFontToWidth(QWidget* widget)
{
    shrinkUntil(widget, widget->width());
}

void fitInParent(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    // The room runs from the widget's left edge to the parent's last contents pixel, hence the +1
    // on right().
    const int room = parent->contentsRect().right() + 1 - widget->x();
    shrinkUntil(widget, room);
    // The widget is then narrowed to its new hint but never made wider than the room.
    widget->resize(std::min(widget->sizeHint().width(), room), widget->height());
}

} // namespace kalvor::ui
