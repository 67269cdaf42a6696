#pragma once
// The Limits, Home and Velocity dialogs on Qt: a drawn settings grid, the
// instructions, OK, Cancel and the Edit and Help menus. Every decision is the
// core's (dialogs/settings_grid.h); this only draws and forwards.
#include <QDialog>
#include <QWidget>

#include "app/dialogs/settings_form.h"

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

// Draws a settings grid: fixed header row and label column, equal columns.
class SettingsGridView : public QWidget {
    Q_OBJECT
public:
    SettingsGridView(const EditorGrid& grid, int colWidth, int rowHeight, QWidget* parent = nullptr);
    QRect cellRect(int row, int col) const;
    // Cell under a point, or (-1, -1); x is the column, y the row.
    QPoint cellAt(const QPoint& pos) const;

signals:
    void keyCode(int code);
    void cellClicked(int row, int col);
    void draggedTo(int row, int col);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    const EditorGrid& grid_;
    int colWidth_;
    int rowHeight_;
};

class SettingsDialogWidget : public QDialog {
    Q_OBJECT
public:
    SettingsDialogWidget(EditorState& s, SettingsKind kind, QWidget* parent = nullptr);
    const SettingsForm& model() const { return d_; }
    SettingsGridView* gridView() const { return view_; }

public slots:
    // Escape and the close box are Cancel.
    void reject() override;

private:
    // Runs a core event, redraws, and closes once the core says so.
    template <class F> void run(F&& event);

    EditorState& s_;
    SettingsForm d_;
    SettingsGridView* view_ = nullptr;
};

// The Configuration menu's dialogs, shown modally; each returns when the
// dialog closes. The caller selects Off Line before the Limits dialog.
void showLimitsDialog(EditorState& s, QWidget* parent);
void showHomeDialog(EditorState& s, QWidget* parent);
void showVelocityDialog(EditorState& s, QWidget* parent);

} // namespace kalvor::ui
