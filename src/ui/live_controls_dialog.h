#pragma once
// Configuration > "Live Controls...": which control of a game controller,
// joystick or MIDI box moves each servo, and how. Kept in the program's
// settings under the robot configuration's name, so each robot has its own
// and the configuration file stays as it is.
#include <array>
#include <functional>
#include <string>

#include <QDialog>

#include "app/record_take.h"
#include "live/live_input.h"
#include "live/live_mapping.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSettings;
class QSpinBox;
class QTimer;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;

// The settings key of a configuration: its file name without the folder
// ("Default.CFG"), or "Untitled" before any.
QString liveControlsKey(const std::string& configFilePath);
// The configuration's mapping, or one with no control and each servo's
// whole range of limits.
LiveMapping loadLiveMapping(QSettings& settings, const std::string& configFilePath, const Robot& robot);
void saveLiveMapping(QSettings& settings, const std::string& configFilePath, const LiveMapping& mapping);
// Record Take's tolerance and count-in, the same for every robot.
RecordTakeOptions loadRecordTakeOptions(QSettings& settings);
void saveRecordTakeOptions(QSettings& settings, const RecordTakeOptions& options);

class LiveControlsDialog : public QDialog {
    Q_OBJECT
public:
    // input may be null (no device could be started): learning is then off.
    LiveControlsDialog(const Robot& robot, const LiveMapping& mapping, LiveInput* input,
                       const RecordTakeOptions& takeOptions = {}, QWidget* parent = nullptr);

    LiveMapping mapping() const;
    RecordTakeOptions takeOptions() const;
    // Reads the input now (a timer does it every 15 ms while the dialog is
    // open): a control being learnt is filled in.
    void pollInput();
    int learning() const { return learning_; } // -1: none

private:
    struct Row {
        QLabel* source = nullptr;
        QPushButton* learn = nullptr;
        QSpinBox* lower = nullptr;
        QSpinBox* upper = nullptr;
        QCheckBox* invert = nullptr;
        QSpinBox* dead = nullptr;
        QSpinBox* smooth = nullptr;
    };
    void startLearning(int servo);
    void stopLearning();
    void showSource(int servo);
    void showDevices();

    Robot robot_;
    LiveInput* input_;
    std::array<ControlSource, 8> sources_{};
    std::array<Row, 8> rows_{};
    ControlLearner learner_;
    int learning_ = -1;
    QLabel* devices_ = nullptr;
    QSpinBox* tolerance_ = nullptr;
    QSpinBox* countIn_ = nullptr;
    QTimer* poll_ = nullptr;
};

// Puts "Live Controls..." into the Configuration menu. inputs() gives the
// devices, started when first asked for; the mapping is stored in
// `settings` (the program's own); saved() follows a change kept.
void installLiveControls(MainWindow& window, EditorState& s, QSettings* settings, std::function<LiveInput*()> inputs,
                         std::function<void()> saved = {});

} // namespace kalvor::ui
