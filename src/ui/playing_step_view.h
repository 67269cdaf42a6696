#pragma once
// Shows in the grid which step is being played: about 30 times a second
// while a play runs beside the event loop, the grid's tinted column follows
// the session's step being played.
#include <QObject>

class QTimer;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class GridView;

class PlayingStepView : public QObject {
    Q_OBJECT
public:
    PlayingStepView(const EditorState& session, GridView* grid, QObject* parent = nullptr);

public slots:
    void refresh();

private:
    const EditorState& s_;
    GridView* grid_;
    QTimer* timer_;
};

} // namespace kalvor::ui
