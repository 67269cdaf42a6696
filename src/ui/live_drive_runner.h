#pragma once
// Live drive and Record Take in the window. While On Line and no motion
// runs, a precise timer reads the controls every couple of milliseconds and
// hands the line the next slot's command (liveDriveStep). Devices are read
// on the window's thread only, also during a take, which runs as a motion.
// After any motion the drive starts anew from where the servos were sent:
// a control moves its servo again once it is moved, not at the motion's end.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/record_take.h"
#include "live/live_drive.h"
#include "live/live_input.h"
#include "live/take.h"

class QAction;
class QSettings;

namespace kalvor {
struct EditorState;
} // namespace kalvor

namespace kalvor::ui {

class MainWindow;

class LiveDriveRunner : public QObject {
    Q_OBJECT
public:
    // Reads the controls every kTickMs while the drive is on.
    static constexpr int kTickMs = 2; // bench_live_latency reads at the same pace

    // inputs() gives the devices, started when first asked for (only once a
    // control is mapped); settings hold the mapping (Live Controls...) and
    // may be null, the mapping then being set by setMapping.
    LiveDriveRunner(MainWindow& window, EditorState& s, QSettings* settings, std::function<LiveInput*()> inputs);

    // The mapping changed in the settings (Live Controls... was accepted).
    void reload();
    void setMapping(const LiveMapping& mapping);
    // One reading of the controls and one slot's chance on the line; the
    // timer calls it, tests call it on their own clock.
    void tick();
    // Record Take: a count-in, then the take until Stop, then its steps.
    void startTake(RecordTakeOptions options);

    bool driving() const { return timer_.isActive(); }
    QAction* recordAction() const { return record_; }
    QAction* underSequenceAction() const { return underSequence_; }
    // The take last recorded, as it was kept.
    const Take& lastTake() const { return lastTake_; }

private:
    // Starts or stops the timer, and notices a robot or configuration change.
    void follow();
    LiveDrive& drive();
    bool takeAvailable() const;

    MainWindow& window_;
    EditorState& s_;
    QSettings* settings_;
    std::function<LiveInput*()> inputs_;
    LiveMapping mapping_;
    std::string mappingOf_; // the configuration file the mapping is of
    // Shared with a take that runs on it while the window forgets it.
    std::shared_ptr<LiveDrive> drive_;
    std::vector<LiveEvent> events_;
    QTimer timer_;
    QAction* record_ = nullptr;
    QAction* underSequence_ = nullptr;
    Take lastTake_;
};

} // namespace kalvor::ui
