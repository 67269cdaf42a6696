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
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kalvor {
struct Session;
struct ControlState;
} // namespace kalvor

namespace kalvor::ui {

class GridView;
class PositionBar;
class StopControl;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Lays out the heights, runs the start-up sequence and shows the result.
    void startUp();
    // Copies the core's visible state into the widgets.
    void refresh();

    GridView* grid() const { return grid_; }
    Session& session() { return s_; }

    // Runs a core command, then renders its result.
    void run(const std::function<void()>& command);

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

    Session& s_;
    QWidget* central_ = nullptr;
    GridView* grid_ = nullptr;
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
};

} // namespace kalvor::ui
