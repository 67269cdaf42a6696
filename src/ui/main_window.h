#pragma once
// The main window: renders the session's visible state and forwards every
// event to the core, then renders again.
#include <QElapsedTimer>
#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QGroupBox;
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

class GridView;
class InputGate;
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
    // Tool windows beside this one put their entries here.
    QMenu* windowMenu() const { return windowMenu_; }
    EditorState& session() { return s_; }

    // Runs a core command, notes what it changed in the undo history under
    // `label` (read once the command has run), then renders its result.
    // Refused while a motion holds the window.
    void run(const EditLabel& label, const std::function<void()>& command);
    void run(const std::function<void()>& command);

    // Drops the user's input while a send or a move holds the thread.
    InputGate* inputGate() const { return gate_; }
    // A send or a move holds the thread now.
    bool working() const;

    // Extra commands wired by other parts of the program (menu entry object
    // name -> handler); used for commands whose core lives elsewhere.
    void setHandler(const QString& objectName, const std::function<void()>& handler);

signals:
    void refreshed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QAction* addAction(QMenu* menu, const QString& text, const char* name, const QKeySequence& shortcut = {});
    void bindState(QAction* action, ControlState* state);
    void bindState(QPushButton* button, ControlState* state);
    void applyWidths();
    void pumpDuringWork();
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
    QPlainTextEdit* txtInfo_ = nullptr;
    QGroupBox* lblTime_ = nullptr;
    QSlider* sldSpeed_ = nullptr;
    QLabel* lblSpeed_ = nullptr;
    QLineEdit* txtdT_ = nullptr;
    QRadioButton* optOnLine_ = nullptr;
    QRadioButton* optOffLine_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* statusTime_ = nullptr;
    std::array<PositionBar*, 8> bars_{};
    std::array<QLabel*, 8> lblMove_{};
    std::map<QString, std::function<void()>> handlers_;
    std::vector<std::pair<QAction*, ControlState*>> actionStates_;
    std::vector<std::pair<QPushButton*, ControlState*>> buttonStates_;
    bool refreshing_ = false;
    int busy_ = 0;
    StopControl* stop_ = nullptr;
    QElapsedTimer pumpTimer_;
    InputGate* gate_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QMessageBox* stopQuestion_ = nullptr;
    bool quitAfterWork_ = false;
    int dragSerial_ = 0; // each drag of a position bar is one undo step
};

} // namespace kalvor::ui
