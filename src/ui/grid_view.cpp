/*
 * Draws and drives the session's editor grid: a fixed header row and first column, with data
 * columns scrolled a whole column at a time and rows scrolled by pixels. colWidth, rowHeight and
 * the scroll bar values give the geometry, which cellRect turns into rectangles and cellAt turns
 * back into cells. Mouse presses, drags and keys become grid commands through dispatch, which
 * hands them to the runner when one is set, or else runs them and emits edited. refresh resizes
 * the scroll bars and scrolls the current cell into view; the playing column is tinted in the
 * header.
 */
#include "ui/grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/editor_state.h"
#include "app/editing.h"
#include "ui/number_row.h"
#include "ui/twips.h"

namespace kalvor::ui {

namespace {
// Data cell sizes in pixels; the header row and first column come from twips through tw.
constexpr int kDataColWidth = 64;
constexpr int kRowHeight = 17;
} // namespace

int gridKeyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad and the main row give separate codes, so keypad 7 becomes Numpad0 + 7; unmapped
    // keys give 0, which keyPressEvent passes on.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? key::Numpad0 + (qtKey - Qt::Key_0)
                                                : key::Digit0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Backspace: return key::Backspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return key::Enter;
    case Qt::Key_Delete: return key::Delete;
    case Qt::Key_Left: return key::Left;
    case Qt::Key_Up: return key::Up;
    case Qt::Key_Right: return key::Right;
    case Qt::Key_Down: return key::Down;
    default: return 0;
    }
}

GridView::GridView(EditorState& session, QWidget* parent) : QAbstractScrollArea(parent), s_(session)
{
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(8.25);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    viewport()->setBackgroundRole(QPalette::Base);
    // The horizontal bar is always shown, so fullHeight can always add its height.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int GridView::colWidth(int col) const
{
    return col == 0 ? tw(810) : kDataColWidth;
}

int GridView::rowHeight(int row) const
{
    return row == 0 ? tw(1035) : kRowHeight;
}

int GridView::fullHeight() const
{
    // The height that shows every row: the header, rowCount - 1 data rows of 17 pixels, the scroll
    // bar, the frame on both sides and 4 spare pixels; 11 rows give rowHeight(0) + 170 + bar + 2 *
    // frame + 4.
    return rowHeight(0) + (s_.grid.rowCount() - 1) * kRowHeight + horizontalScrollBar()->sizeHint().height() +
        2 * frameWidth() + 4;
}

QRect GridView::cellRect(int row, int col) const
{
    // Column 0 and row 0 stay fixed while the rest scrolls.
    // The horizontal scroll bar counts whole columns scrolled out of view.
    const int x = col == 0 ? 0 : colWidth(0) + (col - 1 - horizontalScrollBar()->value()) * kDataColWidth;
    const int y = row == 0 ? 0 : rowHeight(0) + (row - 1) * kRowHeight - verticalScrollBar()->value();
    return QRect(x, y, colWidth(col), rowHeight(row));
}

QPoint GridView::cellAt(const QPoint& pos) const
{
    const EditorGrid& g = s_.grid;
    int row = -1, col = -1;
    if (pos.y() < rowHeight(0))
        row = 0;
    else {
        // y is measured in content: with scroll value 0, a point 20 pixels below the header gives
        // row 1 + 20 / 17 = 2.
        const int y = pos.y() - rowHeight(0) + verticalScrollBar()->value();
        row = 1 + y / kRowHeight;
    }
    if (pos.x() < colWidth(0))
        col = 0;
    else {
        col = 1 + horizontalScrollBar()->value() + (pos.x() - colWidth(0)) / kDataColWidth;
    }
    // The result is (column, row) in x and y, and (-1, -1) when past the last row or column.
    if (row >= g.rowCount() || col >= g.columnCount())
        return {-1, -1};
    return {col, row};
}

void GridView::updateScrollBars()
{
    const EditorGrid& g = s_.grid;
    const int visible = std::max(1, (viewport()->width() - colWidth(0)) / kDataColWidth);
    // 20 data columns (columnCount 21) with 8 visible give a range of 0 to 12.
    horizontalScrollBar()->setRange(0, std::max(0, (g.columnCount() - 1) - visible));
    horizontalScrollBar()->setPageStep(visible);
    horizontalScrollBar()->setSingleStep(1);
    const int contentH = (g.rowCount() - 1) * kRowHeight;
    const int viewH = viewport()->height() - rowHeight(0);
    // The vertical bar counts pixels, so its single step is one row.
    verticalScrollBar()->setRange(0, std::max(0, contentH - viewH));
    verticalScrollBar()->setPageStep(std::max(1, viewH));
    verticalScrollBar()->setSingleStep(kRowHeight);
}

void GridView::ensureCurrentVisible()
{
    const EditorGrid& g = s_.grid;
    if (g.currentColumn() >= 1) {
        const int visible = std::max(1, (viewport()->width() - colWidth(0)) / kDataColWidth);
        auto* h = horizontalScrollBar();
        // The current column becomes the first visible when it is to the left, or the last when it
        // is to the right: column 15 with 8 visible sets value 7 and shows columns 8 to 15.
        if (g.currentColumn() - 1 < h->value())
            h->setValue(g.currentColumn() - 1);
        else if (g.currentColumn() - 1 >= h->value() + visible)
            h->setValue(g.currentColumn() - visible);
    }
    if (g.currentRow() >= 1) {
        const int top = (g.currentRow() - 1) * kRowHeight;
        const int viewH = viewport()->height() - rowHeight(0);
        auto* v = verticalScrollBar();
        // The same for rows in pixels: a row above the view is brought to the top, one below it to
        // the bottom edge.
        if (top < v->value())
            v->setValue(top);
        else if (top + kRowHeight > v->value() + viewH)
            v->setValue(top + kRowHeight - viewH);
    }
}

bool GridView::columnVisible(int col) const
{
    const int first = horizontalScrollBar()->value() + 1;
    return col >= first && col < first + std::max(1, (viewport()->width() - colWidth(0)) / kDataColWidth);
}

void GridView::setPlayingColumn(int col)
{
    if (col == playingCol_)
        return;
    playingCol_ = col;
    // An off-screen playing column becomes the first visible one; the scroll bars are updated
    // first so the range admits that value.
    if (col >= 1 && !columnVisible(col)) {
        // The playing step leads the view: it turns a page at a time.
        updateScrollBars();
        horizontalScrollBar()->setValue(col - 1);
    }
    viewport()->update();
}

void GridView::refresh()
{
    updateScrollBars();
    ensureCurrentVisible();
    viewport()->update();
}

void GridView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void GridView::paintEvent(QPaintEvent*)
{
    const EditorGrid& g = s_.grid;
    QPainter p(viewport());
    const QPalette pal = palette();
    const QColor fixedBg = pal.color(QPalette::Button);
    const QColor line = pal.color(QPalette::Mid);
    const int r1 = std::min(g.selectionStartRow(), g.selectionEndRow()),
              r2 = std::max(g.selectionStartRow(), g.selectionEndRow());
    const int c1 = std::min(g.selectionStartColumn(), g.selectionEndColumn()),
              c2 = std::max(g.selectionStartColumn(), g.selectionEndColumn());
    // A single selected cell that is also the current cell is shown only by the current-cell
    // frame, not by highlighting.
    const bool singleSel = r1 == r2 && c1 == c2 && r1 == g.currentRow() && c1 == g.currentColumn();

    auto drawCell = [&](int row, int col) {
        const QRect rc = cellRect(row, col);
        const bool fixed = row == 0 || col == 0;
        const bool selected = !fixed && !singleSel && row >= r1 && row <= r2 && col >= c1 && col <= c2;
        p.fillRect(rc, fixed ? fixedBg : (selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base)));
        // The tint is drawn only in the header row.
        if (row == 0 && col >= 1 && col == playingCol_)
            p.fillRect(rc, QColor(255, 170, 60)); // the step being played
        p.setPen(line);
        p.drawLine(rc.topRight(), rc.bottomRight());
        p.drawLine(rc.bottomLeft(), rc.bottomRight());
        if (row == 0 && col == 0) {
            if (!corner_.isNull())
                p.drawPixmap(rc.topLeft(), corner_.scaled(rc.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            return;
        }
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        // Fixed cells are centred; data cells read from the left like the
        // digits the user types.
        const Qt::Alignment align = fixed ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
        // The text is inset 3 pixels on each side.
        p.drawText(rc.adjusted(3, 0, -3, 0), align, QString::fromUtf8(g.cell(row, col).c_str()));
        if (row == g.currentRow() && col == g.currentColumn() && !fixed) {
            QPen pen(hasFocus() ? pal.color(QPalette::Highlight) : line);
            pen.setWidth(2);
            p.setPen(pen);
            // The inset keeps the 2-pixel pen inside the cell.
            p.drawRect(rc.adjusted(1, 1, -2, -2));
        }
    };

    const QRect area = viewport()->rect();
    // Scrolling cells first, then the fixed row and column over them.
    for (int col = 1; col < g.columnCount(); ++col) {
        const QRect head = cellRect(0, col);
        // A column whose header lies entirely under the fixed column or past the right edge is
        // skipped with all its rows.
        if (head.right() < colWidth(0) || head.left() > area.right())
            continue;
        for (int row = 1; row < g.rowCount(); ++row)
            drawCell(row, col);
    }
    // The header band is filled first, so data cells scrolled up under it are covered.
    p.fillRect(QRect(0, 0, area.width(), rowHeight(0)), fixedBg);
    for (int col = 1; col < g.columnCount(); ++col) {
        const QRect head = cellRect(0, col);
        if (head.right() < colWidth(0) || head.left() > area.right())
            continue;
        drawCell(0, col);
    }
    // The first column is filled and drawn last, so the corner and row labels sit on top of
    // everything.
    p.fillRect(QRect(0, 0, colWidth(0), area.height()), fixedBg);
    for (int row = 0; row < g.rowCount(); ++row)
        drawCell(row, 0);
}

void GridView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    const QPoint cell = cellAt(e->position().toPoint());
    // Clicks on the header row or column, or outside the grid, only take focus.
    if (cell.x() < 1 || cell.y() < 1)
        return;
    // Only the left button starts a drag; the other buttons still run the click.
    dragging_ = e->button() == Qt::LeftButton;
    // The drag grows from the pressed cell, wherever the click's own work
    // leaves the current cell.
    anchor_ = cell;
    dispatch(false, [&] { gridClick(s_, cell.y(), cell.x()); });
}

void GridView::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_ || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = e->position().toPoint();
    QPoint cell = cellAt(pos);
    if (cell.x() < 0 || cell.y() < 0) {
        // Past the last row or column: stay on the edge.
        const EditorGrid& g = s_.grid;
        // The pointer is clamped to the last column's right edge and the last row's bottom; a
        // point above or left of the data gives 0, which the max below raises to 1.
        cell = cellAt(QPoint(std::min(pos.x(), cellRect(0, g.columnCount() - 1).right()),
                             std::min(pos.y(), cellRect(g.rowCount() - 1, 0).bottom())));
        if (cell.x() < 0 || cell.y() < 0)
            return;
    }
    // The drag may run into the spare column, as in any grid: the commands
    // decide what a selection that reaches it means (Copy pulls it back, Cut
    // takes the empty column along).
    dispatch(false, [&] { gridDragTo(s_, anchor_.y(), anchor_.x(), std::max(1, cell.y()), std::max(1, cell.x())); });
}

void GridView::keyPressEvent(QKeyEvent* e)
{
    const int code = gridKeyCodeOf(*e);
    // Unmapped keys and Ctrl or Alt combinations go to the base class, so shortcuts keep working.
    if (code == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    dispatch(true, [&] { gridKeyPress(s_, code); });
}

void GridView::dispatch(bool key, const std::function<void()>& call)
{
    if (runner_) {
        // The runner receives the current cell as it is before the call runs.
        runner_(Input{key, s_.grid.currentRow(), s_.grid.currentColumn()}, call);
        return;
    }
    // With no runner the call runs directly and edited is announced here.
    call();
    emit edited();
}

} // namespace kalvor::ui
