#pragma once
// The main window: renders the session's visible state and forwards every
// event to the core, then renders again.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ui/motion_fiber.h"

class QAction;
class QMenu;
class QMessageBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kalvor {
struct EditorState;
struct ControlState;
struct EditLabel;
} // namespace kalvor

namespace kalvor::ui {

class BarMarkers;
class GridView;
class PositionBar;
class StopControl;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(EditorState& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Lays out the heights, runs the start-up sequence and shows the result.
    void startUp();
    // Copies the core's visible state into the widgets.
    void refresh();

    GridView* grid() const { return grid_; }
    // The position bars' markers of the last positions sent.
    BarMarkers* barMarkers() const { return barMarkers_; }
    // Tool windows beside this one put their entries here.
    QMenu* windowMenu() const { return windowMenu_; }
    // Where the desktop integration adds its entries: Recent Files goes into
    // the File menu above Exit, Serial Ports... under the Comm Port submenu.
    QMenu* fileMenu() const { return fileMenu_; }
    QAction* exitAction() const { return exitAction_; }
    QMenu* configurationMenu() const { return configurationMenu_; }
    QMenu* commPortMenu() const { return commPortMenu_; }
    QMenu* toolsMenu() const { return toolsMenu_; }

    // Runs a core command, notes what it changed in the undo history under
    // `label`, then renders its result and calls `then`. A command that moves
    // the servos suspends where it waits for the line and goes on beside the
    // event loop: run returns at once, and the rest (the history, the
    // rendering, `then`) follows when it ends. True when it ended before run
    // returned. Refused (false, nothing run) while a motion runs.
    bool run(const EditLabel& label, const std::function<void()>& command, std::function<void()> then = {});
    bool run(const std::function<void()>& command);
    // As run, for a command that names its undo step only once it has run.
    bool runLabelled(std::shared_ptr<EditLabel> label, std::function<void()> command, std::function<void()> then = {});

    // A motion runs now: the controls that edit or move are disabled.
    bool working() const;
    // Calls f now, or once the motion running now has ended (start-up's
    // homing, say), in the order asked.
    void whenIdle(std::function<void()> f);

signals:
    void refreshed();
    // A motion started (true) or ended (false): windows beside this one
    // disable and enable their editing with it.
    void motionRunning(bool running);
    // Help > Contents: the user guide is wanted.
    void helpContentsRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildToolsMenu();
    void buildConfigurationMenu();
    void buildHelpMenu();
    // A menu entry whose enabled (and checked) state mirrors `state`, and
    // which runs `command` when triggered (see runAsStep).
    QAction* addCommand(QMenu* menu, const QString& text, const char* objectName, ControlState* state,
                        std::function<void()> command, const QKeySequence& shortcut = {});
    // A button that runs `command` when clicked, mirroring `state`.
    QPushButton* addCommandButton(QWidget* parent, const char* objectName, const QString& text, int x, int y, int width,
                                  ControlState* state, std::function<void()> command);
    // Runs a command as one undo step named after the control's caption as
    // it reads now ("Save Data &As..." gives "Save Data As").
    void runAsStep(const QString& caption, const std::function<void()>& command);
    void homeServos();
    // The Tools entries play as the buttons of the same captions do, when
    // those are usable.
    void playFromMenu();
    void playOneStepFromMenu();
    void showLimits();
    void showAbout();
    void openHelpContents();
    void exitSoon();
    void applyWidths();
    void pumpDuringWork();
    // Where a command waits for the line: inside a motion it suspends until
    // the clock reads `until`, elsewhere it rests the thread.
    void restUntil(double until);
    void resumeMotion();
    void finishRun(bool outermost);
    // Disables what edits or moves while a motion runs, and enables it again.
    void showMotionRunning(bool running);
    // Undo and redo at the top of the Edit menu, named after their steps.
    void addHistoryActions(QMenu* edit);
    void refreshHistoryActions();
    // A close request while a motion runs: ask, without holding the motion.
    void askStopAndQuit();
    void quitAfterWork();

    EditorState& s_;
    QWidget* central_ = nullptr;
    GridView* grid_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* exitAction_ = nullptr;
    QMenu* configurationMenu_ = nullptr;
    QMenu* commPortMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QPlainTextEdit* notesBox_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QLineEdit* stepTimeBox_ = nullptr;
    QRadioButton* onLineRadio_ = nullptr;
    QRadioButton* offLineRadio_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* statusTime_ = nullptr;
    std::array<PositionBar*, 8> positionBars_{};
    BarMarkers* barMarkers_ = nullptr;
    std::array<QLabel*, 8> servoLabels_{};
    std::vector<std::pair<QAction*, ControlState*>> actionStates_;
    std::vector<std::pair<QPushButton*, ControlState*>> buttonStates_;
    bool refreshing_ = false;
    // The notes the box was last given: comparing with them is cheaper than
    // reading a large box back at every refresh.
    std::string notesInBox_;
    int busy_ = 0;
    StopControl* stopControl_ = nullptr;
    QElapsedTimer pumpTimer_;
    // The command running beside the event loop, and what follows its end.
    MotionFiber fiber_;
    QTimer resumeTimer_;
    struct PendingRun {
        std::shared_ptr<EditLabel> label;
        std::function<void()> then;
        bool outermost = false;
    };
    std::vector<PendingRun> pending_;
    bool motionShown_ = false;
    std::vector<std::function<void()>> whenIdle_;
    std::vector<QWidget*> disabledDuringMotion_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QMessageBox* stopQuestion_ = nullptr;
    bool quitAfterWork_ = false;
    int dragSerial_ = 0; // each drag of a position bar is one undo step
};

} // namespace kalvor::ui
