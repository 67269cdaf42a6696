#pragma once
// Texts that fit where the layout puts them. The layout's positions come
// from a fixed grid of twips, but fonts differ from one desktop to another:
// a text that would be cut gets a smaller font (down to a floor that stays
// readable), and a user's caption longer than even that is elided in the
// middle, so that "Head pan" and "Head tilt" stay apart, with the whole
// caption in the tooltip.
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QWidget;

namespace kalvor::ui {

// The smallest font a fitted text gets, as a share of the widget's own.
inline constexpr double kSmallestFontShare = 0.75;

// `base` made as small as needed for `text` to take at most `width` pixels,
// but no smaller than kSmallestFontShare of it.
QFont fittedFont(const QFont& base, const QString& text, int width);

// The text as it is shown in `width` pixels with `font`: whole, or elided in
// the middle.
QString fittedText(const QFont& font, const QString& text, int width);

// Makes a fixed label's text (a caption from a file or the user) fit its
// place: a smaller font, else the text elided; the whole text is in the
// tooltip.
void showFitted(QLabel* label, const QString& text);
// Same for a column of labels of one width, which keep one font between
// them (the one the longest text needs) so that they read as a column.
void showFittedColumn(const std::vector<QLabel*>& labels, const QStringList& texts);

// Shrinks the font of a widget whose text is set by the program (buttons,
// units, radio buttons) until its size hint fits the width it was given.
void fitFontToWidth(QWidget* widget);
// Same for a widget sized to its text (a label after adjustSize()), whose
// room ends where its parent's contents end (a group box's frame).
void fitInParent(QWidget* widget);

} // namespace kalvor::ui
