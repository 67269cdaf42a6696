#pragma once
// The "Trajectories" tool window: the sequence drawn as the line carries it,
// with a check box per servo, "Fit", the warnings and picture export. It
// follows every change of the session and is remembered between runs.
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "motion/trajectory.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QSettings;
class QTimer;

namespace kalvor {
struct EditorState;
class PlayedLine;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;
class TrajectoryPlot;

class TrajectoryWindow : public QWidget {
    Q_OBJECT
public:
    // settings may be null (nothing remembered).
    TrajectoryWindow(EditorState& session, QSettings* settings, QWidget* parent = nullptr);
    ~TrajectoryWindow() override;

    // Brings the drawing up to date with the session.
    void follow();
    void setPlayedLine(PlayedLine* line) { played_ = line; }
    const Trajectory& model() const { return model_; }
    TrajectoryPlot* plot() const { return plot_; }
    bool exportPicture(const QString& path, const QSize& size, QString* error);
    // Shows and raises the window.
    void bringUp();
    // With no place of its own, the first bringUp() puts it beside `main`.
    void placeBesideOnShow(QWidget* main) { placeBeside_ = main; }
    // Where Export picture... starts: the folder of the last picture saved,
    // else the user's pictures folder, else home.
    QString pictureFolder() const;

signals:
    void stepClicked(int col);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void exportFromMenu();
    void followPlayback();
    // The sound's lane: the waveform (decoded on first need), its offset.
    void followSound();
    void remember();
    void restore();

    EditorState& s_;
    QSettings* settings_;
    PlayedLine* played_ = nullptr;
    Trajectory model_;
    TrajectoryPlot* plot_;
    std::array<QCheckBox*, 8> shown_{};
    QListWidget* warnings_;
    QLabel* readout_;
    QTimer* playTimer_;
    bool restoring_ = false;
    std::vector<int> rowWarning_; // the warning each list row stands for (-1: none)
    QString pictureFolder_;
    QPointer<QWidget> placeBeside_;
};

// Creates the window beside the main window, which shows `session`, adds
// "Trajectories" to its Window menu and keeps it following the main window's
// changes.
TrajectoryWindow* installTrajectoryWindow(MainWindow& main, EditorState& session, QSettings* settings,
                                          PlayedLine* line);

} // namespace kalvor::ui
