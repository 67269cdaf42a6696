/*
 * Builds the Limits, Home and Velocity settings dialogs in Qt and forwards every user action to
 * core functions that edit a SettingsForm loaded from the editor state. SettingsGridView paints
 * the form's grid and turns keys, clicks and left-button drags into signals that carry a key code
 * or a row and column. The dialog connects those signals, the Edit menu's Copy and Paste, Help and
 * OK to core calls, each wrapped in run(). run() makes the call, repaints the grid, then accepts
 * or rejects once the form reports itself closed. Cancel, Escape and the close box reach reject(),
 * which also goes through the core unless the form is already closed.
 */
#include "ui/settings_dialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editor_state.h"
#include "app/editing.h"
#include "ui/grid_view.h"
#include "ui/number_row.h"
#include "ui/twips.h"

namespace kalvor::ui {

namespace {

// Grid height shared by all rows: the constructor divides the converted value by kSettingsRows
// with integer division, so every row gets the same whole share and any remainder is dropped.
constexpr int kGridHeightTwips = 2295;

// Per-kind form size and button placement; the constructor subtracts 120 twips from the width for
// the body and 420 twips from the height before use.
struct Layout {
    int width, height; // the form, twips
    bool buttonsBelow; // the wide Velocity grid leaves no room at its side
};

// Velocity breaks out to the shared return after the switch, so any value not listed also gets the
// Velocity layout with buttons below the grid.
Layout layoutOf(SettingsKind kind)
{
    switch (kind) {
    case SettingsKind::Limits: return {6210, 3540, false};
    case SettingsKind::Home: return {5535, 4395, false};
    case SettingsKind::Velocity: break;
    }
    return {6720, 4575, true};
}

} // namespace

SettingsGridView::SettingsGridView(const EditorGrid& grid, int colWidth, int rowHeight, QWidget* parent)
    : QWidget(parent), grid_(grid), colWidth_(colWidth), rowHeight_(rowHeight)
{
    // StrongFocus lets the grid take keyboard focus from Tab and from clicks, so keyPressEvent
    // receives the grid keys.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle first, so Qt need not erase the background before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect SettingsGridView::cellRect(int row, int col) const
{
    // Cells are uniform: with 80 by 20 pixel cells, cell (2, 3) starts at x 240, y 40.
    return QRect(col * colWidth_, row * rowHeight_, colWidth_, rowHeight_);
}

QPoint SettingsGridView::cellAt(const QPoint& pos) const
{
    // Negative points are rejected first because integer division truncates toward zero: x -5 with
    // 80-pixel columns would otherwise give column 0.
    if (pos.x() < 0 || pos.y() < 0)
        return {-1, -1};
    const int col = pos.x() / colWidth_, row = pos.y() / rowHeight_;
    if (row >= grid_.rowCount() || col >= grid_.columnCount())
        return {-1, -1};
    return {col, row};
}

void SettingsGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Dark));
    const QColor line = pal.color(QPalette::Mid);
    // The selection corners can be in either order, so they are normalised; a selection of one
    // cell counts as none and is not highlighted, leaving only the current-cell frame.
    const int r1 = std::min(grid_.selectionStartRow(), grid_.selectionEndRow()),
              r2 = std::max(grid_.selectionStartRow(), grid_.selectionEndRow());
    const int c1 = std::min(grid_.selectionStartColumn(), grid_.selectionEndColumn()),
              c2 = std::max(grid_.selectionStartColumn(), grid_.selectionEndColumn());
    const bool single = r1 == r2 && c1 == c2;
    for (int row = 0; row < grid_.rowCount(); ++row) {
        for (int col = 0; col < grid_.columnCount(); ++col) {
            const QRect rc = cellRect(row, col);
            // Row 0 and column 0 are headers: button colour, centred text, and never highlighted
            // or framed as current.
            const bool fixed = row == 0 || col == 0;
            const bool selected = !fixed && !single && row >= r1 && row <= r2 && col >= c1 && col <= c2;
            p.fillRect(rc,
                       fixed ? pal.color(QPalette::Button)
                             : (selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base)));
            p.setPen(line);
            // Only each cell's right and bottom edges are drawn; the neighbour to the left or
            // above supplies the other two.
            p.drawLine(rc.topRight(), rc.bottomRight());
            p.drawLine(rc.bottomLeft(), rc.bottomRight());
            p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            const Qt::Alignment align = fixed ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
            const QString text = QString::fromUtf8(grid_.cell(row, col).c_str());
            const QRect inner = rc.adjusted(3, 0, -3, 0);
            QFont f = font();
            // A header wider than its column is drawn smaller rather than cut.
            const int need = QFontMetrics(f).horizontalAdvance(text);
            if (fixed && need > inner.width() && need > 0)
                f.setPointSizeF(std::max(6.0, f.pointSizeF() * inner.width() / need));
            p.setFont(f);
            p.drawText(inner, align, text);
            if (!fixed && row == grid_.currentRow() && col == grid_.currentColumn()) {
                // The current-cell frame takes the highlight colour only while the grid has focus,
                // otherwise the grid-line colour.
                QPen pen(hasFocus() ? pal.color(QPalette::Highlight) : line);
                pen.setWidth(2);
                p.setPen(pen);
                // Inset so the 2-pixel pen stays inside the cell and off the drawn grid lines.
                p.drawRect(rc.adjusted(1, 1, -2, -2));
            }
        }
    }
}

void SettingsGridView::keyPressEvent(QKeyEvent* e)
{
    int code = gridKeyCodeOf(*e);
    // The keypad comma gets its own code, distinct from whatever gridKeyCodeOf gives the
    // main-keyboard comma.
    if (e->key() == Qt::Key_Comma && (e->modifiers() & Qt::KeypadModifier))
        code = key::NumpadSeparator;
    // Keys without a grid code and any Ctrl or Alt chord go to QWidget's handler, which leaves
    // them to the parent dialog, so shortcuts such as Ctrl+C and Ctrl+V still reach the Edit menu.
    if (code == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(e);
        return;
    }
    emit keyCode(code);
}

void SettingsGridView::mousePressEvent(QMouseEvent* e)
{
    // A click takes focus anywhere, but only a left click on a body cell (row and column at least
    // 1) is reported.
    setFocus();
    const QPoint cell = cellAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && cell.x() >= 1 && cell.y() >= 1)
        emit cellClicked(cell.y(), cell.x());
}

void SettingsGridView::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = e->position().toPoint();
    // Drags are clamped into the body, so dragging past an edge or onto a header reports the
    // nearest body cell; a negative position divides to 0 and is lifted to 1.
    const int col = std::clamp(pos.x() / colWidth_, 1, grid_.columnCount() - 1);
    const int row = std::clamp(pos.y() / rowHeight_, 1, grid_.rowCount() - 1);
    emit draggedTo(row, col);
}

SettingsDialogWidget::SettingsDialogWidget(EditorState& s, SettingsKind kind, QWidget* parent)
    : QDialog(parent), s_(s), d_(loadSettingsForm(s, kind))
{
    // Both name arrays are indexed by the kind's integer value in the order Limits, Home,
    // Velocity, so that order must match SettingsKind.
    static const char* names[] = {"limitsDialog", "homeDialog", "velocityDialog"};
    setObjectName(names[static_cast<int>(kind)]);
    setWindowTitle(QString::fromUtf8(d_.title.c_str()));
    // A fixed-size tool window with only a title and a close box; QDialog sends the close box to
    // reject().
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* menu = new QMenuBar(this);
    QMenu* edit = menu->addMenu("&Edit");
    QAction* copy = edit->addAction("Copy");
    copy->setObjectName("copyAction");
    copy->setShortcut(QKeySequence("Ctrl+C"));
    QAction* paste = edit->addAction("Paste");
    paste->setObjectName("pasteAction");
    paste->setShortcut(QKeySequence("Ctrl+V"));
    QAction* help = menu->addAction("Help");
    help->setObjectName("helpAction");
    // Every menu action goes through run(), so the grid repaints and the dialog can close after
    // the core call.
    connect(copy, &QAction::triggered, this, [this] { run([this] { copySettingsCells(s_, d_); }); });
    connect(paste, &QAction::triggered, this, [this] { run([this] { pasteSettingsCells(s_, d_); }); });
    connect(help, &QAction::triggered, this, [this] { run([this] { showSettingsHelp(s_, d_); }); });

    const Layout lay = layoutOf(kind);
    auto* body = new QWidget(this);
    // Children of the body are placed by absolute geometry, not by a layout, inside a width 120
    // twips narrower than the form.
    body->setFixedWidth(tw(lay.width - 120));
    // The layout only stacks the menu bar above the body with no margins, so the dialog's size
    // hint is the two together.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setMenuBar(menu);
    box->addWidget(body);

    const int margin = tw(120);
    auto* label = new QLabel(QString::fromUtf8(settingsInstructions(kind)), body);
    label->setObjectName("instructionsLabel");
    label->setWordWrap(true);
    const int labelWidth = body->width() - 2 * margin;
    // The label's height is asked for at its final width, so wrapped instructions push the grid
    // down instead of overlapping it.
    label->setGeometry(margin, margin / 2, labelWidth, label->heightForWidth(labelWidth));

    const int colWidth = tw(settingsColumnWidthTwips(kind));
    const int rowHeight = tw(kGridHeightTwips) / kSettingsRows;
    view_ = new SettingsGridView(d_.grid, colWidth, rowHeight, body);
    static const char* grids[] = {"limitsGrid", "homeGrid", "velocityGrid"};
    view_->setObjectName(grids[static_cast<int>(kind)]);
    const int gridTop = label->geometry().bottom() + margin / 2;
    // The view is exactly the column count times the column width and kSettingsRows times the row
    // height, matching cellAt's bounds.
    view_->setGeometry(margin, gridTop, colWidth * d_.grid.columnCount(), rowHeight * kSettingsRows);
    connect(view_, &SettingsGridView::keyCode, this,
            [this](int code) { run([this, code] { settingsGridKeyPress(s_, d_, code); }); });
    connect(view_, &SettingsGridView::cellClicked, this,
            [this](int r, int c) { run([this, r, c] { settingsGridClick(d_, r, c); }); });
    connect(view_, &SettingsGridView::draggedTo, this,
            [this](int r, int c) { run([this, r, c] { settingsGridDragTo(d_, r, c); }); });

    auto* ok = new QPushButton("OK", body);
    ok->setObjectName("okButton");
    // Only the Velocity dialog gives Cancel an Alt+C mnemonic.
    auto* cancel = new QPushButton(kind == SettingsKind::Velocity ? "&Cancel" : "Cancel", body);
    cancel->setObjectName("cancelButton");
    for (QPushButton* b : {ok, cancel}) {
        // Enter belongs to the grid; it must not press a button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    const QSize button(tw(1215), tw(375));
    // Below the grid, Cancel is right-aligned with the grid and OK sits a margin to its left;
    // otherwise both stand in a column two margins right of the grid, level with its top.
    if (lay.buttonsBelow) {
        const int y = view_->geometry().bottom() + margin;
        cancel->setGeometry(view_->geometry().right() - button.width(), y, button.width(), button.height());
        ok->setGeometry(cancel->x() - margin - button.width(), y, button.width(), button.height());
    } else {
        const int x = view_->geometry().right() + 2 * margin;
        ok->setGeometry(x, gridTop, button.width(), button.height());
        cancel->setGeometry(x, gridTop + button.height() + margin, button.width(), button.height());
    }
    // The form's height less its menu bar, or what the grid and buttons need.
    const int contentBottom = std::max(view_->geometry().bottom(), cancel->geometry().bottom()) + margin;
    // The body grows past the form's nominal height when the label, grid or buttons need more
    // room.
    body->setFixedHeight(std::max(tw(lay.height - 420) - menu->sizeHint().height(), contentBottom));
    connect(ok, &QPushButton::clicked, this, [this] { run([this] { acceptSettings(s_, d_); }); });
    // Cancel uses the overridden reject(), so the core hears of it like Escape and the close box.
    connect(cancel, &QPushButton::clicked, this, &SettingsDialogWidget::reject);

    // The size is frozen from the layout's hint only after every child is placed and the body's
    // height is set.
    setFixedSize(sizeHint());
    view_->setFocus();
}

// Any core call may change cells, selection or the closed flag, so each is followed by a repaint
// and a check; QDialog::reject is called directly so the override does not send a second cancel to
// the core.
template <class F> void SettingsDialogWidget::run(F&& event)
{
    event();
    view_->update();
    if (d_.closed) {
        if (d_.accepted)
            accept();
        else
            QDialog::reject();
    }
}

void SettingsDialogWidget::reject()
{
    // An already closed form is rejected directly instead of asking the core to cancel it again.
    if (d_.closed) {
        QDialog::reject();
        return;
    }
    run([this] { cancelSettings(s_, d_); });
}

void showLimitsDialog(EditorState& s, QWidget* parent)
{
    // Each show function builds the dialog on the stack and blocks in exec() until it closes; the
    // dialog is destroyed on return.
    SettingsDialogWidget dialog(s, SettingsKind::Limits, parent);
    dialog.exec();
}

void showHomeDialog(EditorState& s, QWidget* parent)
{
    SettingsDialogWidget dialog(s, SettingsKind::Home, parent);
    dialog.exec();
}

void showVelocityDialog(EditorState& s, QWidget* parent)
{
    SettingsDialogWidget dialog(s, SettingsKind::Velocity, parent);
    dialog.exec();
}

} // namespace kalvor::ui
