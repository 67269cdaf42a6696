#pragma once
// Draws the sequence grid from the core and forwards clicks, drags and keys.
#include <QAbstractScrollArea>
#include <QPixmap>
#include <functional>

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class GridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What reached the core: a key (typed into the cell that was current
    // when it came) or a mouse action.
    struct Input {
        bool key = false;
        int row = 0;
        int col = 0;
    };
    // Carries out one core call for an input. Without one the grid calls the
    // core itself and then emits edited().
    using Runner = std::function<void(const Input&, const std::function<void()>&)>;

    explicit GridView(EditorState& session, QWidget* parent = nullptr);

    void setRunner(Runner runner) { runner_ = std::move(runner); }

    void setCornerPicture(const QPixmap& picture) { corner_ = picture; }
    // Call after the core changed; redraws and keeps the current cell in view.
    void refresh();
    // Cell under a point of the viewport, or (-1, -1).
    QPoint cellAt(const QPoint& pos) const;
    QRect cellRect(int row, int col) const;

    // The column of the step being played: its header is tinted and kept in
    // view. 0 for none.
    void setPlayingColumn(int col);
    int playingColumn() const { return playingCol_; }
    // Whether a column is within the visible part of the grid.
    bool columnVisible(int col) const;

    int colWidth(int col) const;
    // Height that shows every row without scrolling.
    int fullHeight() const;
    int rowHeight(int row) const;

signals:
    void edited(); // any key or mouse action reached the core

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void updateScrollBars();
    void ensureCurrentVisible();
    void dispatch(bool key, const std::function<void()>& call);

    EditorState& s_;
    QPixmap corner_;
    bool dragging_ = false;
    QPoint anchor_; // (col, row) of the press that started the drag
    int playingCol_ = 0;
    Runner runner_;
};

// The grid's key code for a Qt key event (digits, keypad digits, editing and
// arrow keys), or 0 for keys the grid ignores.
int gridKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace kalvor::ui
