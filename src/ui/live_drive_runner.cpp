/*
 * Ties the live drive to the main window: a precise timer polls the devices and calls
 * liveDriveStep once per tick. follow() starts or stops that timer on each window refresh and at
 * the start and end of each motion. The LiveDrive is built lazily by drive() and dropped on any
 * mapping, robot or motion change, so the next tick rebuilds it from the positions handed over.
 * Record Take runs as a window motion on the same drive.
 */
#include "ui/live_drive_runner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>

#include "app/editor_state.h"
#include "app/live_drive_step.h"
#include "app/take_recording.h"
#include "ui/live_controls_dialog.h"
#include "ui/main_window.h"
#include "ui/record_take_action.h"

namespace kalvor::ui {

namespace {

const char* const kUnderSequenceKey = "recordTake/underSequence";
constexpr std::array<int, 8> kMiddle{127, 127, 127, 127, 127, 127, 127, 127};

} // namespace

LiveDriveRunner::LiveDriveRunner(MainWindow& window, EditorState& s, QSettings* settings,
                                 std::function<LiveInput*()> inputs)
    : QObject(&window), window_(window), s_(s), settings_(settings), inputs_(std::move(inputs))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &LiveDriveRunner::tick);
    // A motion moves the servos away from what the drive last sent.
    connect(&window_, &MainWindow::motionRunning, this, [this](bool) {
        // The drive is reset at both the start and the end of a motion, so drive() reseeds the
        // sent positions the next time it is needed.
        drive_.reset();
        follow();
    });
    connect(&window_, &MainWindow::refreshed, this, &LiveDriveRunner::follow);

    record_ = installRecordTake(window_, {[this] { return takeAvailable(); },
                                          [this](const RecordTakeOptions& o) { startTake(o); }},
                                settings_);
    underSequence_ = new QAction(QStringLiteral("Play sequence under the take"), this);
    underSequence_->setObjectName("underSequenceAction");
    underSequence_->setCheckable(true);
    underSequence_->setToolTip("While recording, servos without a control follow the sequence from the current step");
    // Without settings the option starts unchecked and its toggles are not stored.
    underSequence_->setChecked(settings_ && settings_->value(kUnderSequenceKey, false).toBool());
    connect(underSequence_, &QAction::toggled, this, [this](bool on) {
        if (settings_)
            settings_->setValue(kUnderSequenceKey, on);
    });
    window_.toolsMenu()->addAction(underSequence_);
    reload();
}

void LiveDriveRunner::reload()
{
    mappingOf_ = s_.vars.configFilePath;
    // With no settings the current mapping is set again, which still resets the drive and
    // re-checks the timer.
    setMapping(settings_ ? loadLiveMapping(*settings_, mappingOf_, s_.robot) : mapping_);
}

void LiveDriveRunner::setMapping(const LiveMapping& mapping)
{
    mapping_ = mapping;
    drive_.reset();
    follow();
}

void LiveDriveRunner::follow()
{
    // reload() calls back into follow() through setMapping with the paths now equal, so this
    // branch runs once per configuration change.
    if (settings_ && s_.vars.configFilePath != mappingOf_) {
        reload();
        return;
    }
    // Limits changed in Servo Settings: the drive holds the servos inside
    // the new ones.
    if (drive_ && drive_->robot() != s_.robot)
        drive_.reset();
    const bool on = s_.onLine() && anyControl(mapping_) && !window_.working();
    if (on && !timer_.isActive())
        timer_.start();
    else if (!on && timer_.isActive())
        timer_.stop();
}

LiveDrive& LiveDriveRunner::drive()
{
    if (!drive_) {
        drive_ = std::make_shared<LiveDrive>(s_.robot, mapping_);
        // The first drive after a reset starts from the positions that handedOverPositions gives
        // for kMiddle.
        drive_->setSent(handedOverPositions(s_, kMiddle));
    }
    return *drive_;
}

void LiveDriveRunner::tick()
{
    // A dialog open (Live Controls... learning a control reads the same
    // devices): the servos wait for it to close.
    if (window_.working() || !liveDriveAllowed(s_) || !anyControl(mapping_) || QApplication::activeModalWidget())
        return;
    LiveDrive& d = drive();
    // events_ is reused across ticks, and feed() is called even when there is no device or no
    // event.
    events_.clear();
    if (LiveInput* in = inputs_ ? inputs_() : nullptr)
        in->poll(events_);
    d.feed(events_);
    liveDriveStep(s_, d, s_.clock->seconds());
    // The port may have been lost on the way: the window shows Off Line.
    if (!liveDriveAllowed(s_))
        window_.refresh();
}

bool LiveDriveRunner::takeAvailable() const
{
    return liveDriveAllowed(s_) && anyControl(mapping_);
}

void LiveDriveRunner::startTake(RecordTakeOptions options)
{
    if (window_.working() || !takeAvailable())
        return;
    options.underSequence = underSequence_->isChecked();
    LiveInput* in = inputs_ ? inputs_() : nullptr;
    drive();
    // The take's lambdas hold their own reference, so resetting drive_ while the motion runs
    // leaves the take's drive alive.
    std::shared_ptr<LiveDrive> d = drive_;
    auto take = std::make_shared<Take>();
    // kept is shared by the working and finishing lambdas; it becomes true only when recordTake
    // succeeds and the take has samples, and only then is the take stored and kept.
    auto kept = std::make_shared<bool>(false);
    window_.run(
        {kRecordTakeCaption, ""},
        [this, d, in, take, kept, options] {
            *kept = static_cast<bool>(recordTake(s_, *d, in, *take, options)) && !take->samples.empty();
        },
        [this, take, kept, options] {
            if (!*kept)
                return;
            lastTake_ = *take;
            keepTake(window_, s_, *take, options);
        });
}

} // namespace kalvor::ui
