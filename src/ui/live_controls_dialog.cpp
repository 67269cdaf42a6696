/*
 * Builds and stores the per-servo mapping from input controls to servos, along with Record Take's
 * tolerance and count-in. The mapping is kept as text in QSettings under a key made from the
 * configuration's file name, and the take options are kept under fixed keys. The dialog has one
 * row of widgets for each of eight servos and a separate array of sources. Pressing Learn puts a
 * row into learning, and a 15 ms timer polls the devices and feeds a ControlLearner until it names
 * a control. installLiveControls reads back mapping() and takeOptions() and saves them only when
 * the dialog is accepted.
 */
#include "ui/live_controls_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/editor_state.h"
#include "ui/main_window.h"

namespace kalvor::ui {

namespace {

const QString kLearn = QStringLiteral("Learn");
const QString kMoveNow = QStringLiteral("move the control now");

// Pulls the starting value into the range, e.g. spin(0, 50, 80) shows 50.
QSpinBox* spin(int lo, int hi, int value, const QString& suffix = {})
{
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setValue(std::clamp(value, lo, hi));
    s->setSuffix(suffix);
    return s;
}

} // namespace

QString liveControlsKey(const std::string& configFilePath)
{
    // For "/robots/Default.CFG" the key is "liveControls/Default.CFG"; an empty path has no file
    // name and gives "liveControls/Untitled".
    const QString name = QFileInfo(QString::fromStdString(configFilePath)).fileName();
    return QStringLiteral("liveControls/") + (name.isEmpty() ? QStringLiteral("Untitled") : name);
}

LiveMapping loadLiveMapping(QSettings& settings, const std::string& configFilePath, const Robot& robot)
{
    // A missing key reads as an empty string; the text and the robot's default mapping are both
    // passed to mappingFromText.
    const QString text = settings.value(liveControlsKey(configFilePath)).toString();
    return mappingFromText(text.toStdString(), defaultMapping(robot));
}

void saveLiveMapping(QSettings& settings, const std::string& configFilePath, const LiveMapping& mapping)
{
    settings.setValue(liveControlsKey(configFilePath), QString::fromStdString(mappingText(mapping)));
    // sync() writes the settings to storage at once instead of leaving them for later.
    settings.sync();
}

RecordTakeOptions loadRecordTakeOptions(QSettings& settings)
{
    RecordTakeOptions o;
    // A missing key keeps the RecordTakeOptions default; stored values are clamped to the ranges
    // the dialog's spin boxes allow, 0 to 64 units and 0 to 10 s.
    o.tolerance = std::clamp(settings.value("recordTake/tolerance", o.tolerance).toInt(), 0, 64);
    o.countInSeconds = std::clamp(settings.value("recordTake/countIn", o.countInSeconds).toInt(), 0, 10);
    return o;
}

void saveRecordTakeOptions(QSettings& settings, const RecordTakeOptions& options)
{
    settings.setValue("recordTake/tolerance", options.tolerance);
    settings.setValue("recordTake/countIn", options.countInSeconds);
    settings.sync();
}

LiveControlsDialog::LiveControlsDialog(const Robot& robot, const LiveMapping& mapping, LiveInput* input,
                                       const RecordTakeOptions& takeOptions, QWidget* parent)
    : QDialog(parent), robot_(robot), input_(input)
{
    setObjectName("liveControlsDialog");
    setWindowTitle("Live Controls");
    auto* grid = new QGridLayout;
    // Grid row 0 holds these eight headings, and servo i sits on row i + 1.
    const char* heads[] = {"Servo", "Control", "", "From", "To", "Invert", "Dead zone", "Smoothing"};
    for (int c = 0; c < 8; ++c)
        grid->addWidget(new QLabel(heads[c]), 0, c);
    for (int i = 0; i < 8; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const ServoSettings& limits = robot.servo(i);
        // Limits may be stored either way round: lower 200 and upper 50 give a range of 50 to 200.
        const int lo = std::min(limits.lower, limits.upper), hi = std::max(limits.lower, limits.upper);
        const ServoMapping& m = mapping.servos[u];
        // The controls are held in sources_ rather than in the widgets, because the Learn button
        // and pollInput change them.
        sources_[u] = m.source;
        Row& r = rows_[u];
        const QString caption =
            limits.caption.empty() ? QStringLiteral("Servo %1").arg(i + 1) : QString::fromStdString(limits.caption);
        grid->addWidget(new QLabel(caption), i + 1, 0);
        r.source = new QLabel;
        r.source->setObjectName(QStringLiteral("source%1").arg(i));
        // Wide enough for the learning prompt plus 8 pixels, so the column keeps its width when a
        // row switches to the prompt.
        r.source->setMinimumWidth(r.source->fontMetrics().horizontalAdvance(kMoveNow) + 8);
        grid->addWidget(r.source, i + 1, 1);
        r.learn = new QPushButton(kLearn);
        r.learn->setObjectName(QStringLiteral("learn%1").arg(i));
        // With auto-default off, a Learn button that has focus does not take over the Enter key.
        r.learn->setAutoDefault(false);
        // Without a device there is nothing to learn from, so every Learn button stays disabled.
        r.learn->setEnabled(input_ != nullptr);
        r.learn->setToolTip("Press, then move the control that is to drive this servo; press again to set none");
        connect(r.learn, &QPushButton::clicked, this, [this, i] {
            // A second press while learning this row clears its control.
            if (learning_ == i) {
                sources_[static_cast<std::size_t>(i)] = {};
                stopLearning();
                return;
            }
            startLearning(i);
        });
        grid->addWidget(r.learn, i + 1, 2);
        // The range is held inside the servo's limits as they are now.
        r.lower = spin(lo, hi, m.lower);
        r.lower->setObjectName(QStringLiteral("lower%1").arg(i));
        r.upper = spin(lo, hi, m.upper);
        r.upper->setObjectName(QStringLiteral("upper%1").arg(i));
        r.invert = new QCheckBox;
        r.invert->setObjectName(QStringLiteral("invert%1").arg(i));
        r.invert->setChecked(m.invert);
        r.dead = spin(0, 50, m.deadZone, " %");
        r.dead->setObjectName(QStringLiteral("dead%1").arg(i));
        r.smooth = spin(0, 10000, m.smoothingMs, " ms");
        r.smooth->setSingleStep(10);
        r.smooth->setObjectName(QStringLiteral("smooth%1").arg(i));
        grid->addWidget(r.lower, i + 1, 3);
        grid->addWidget(r.upper, i + 1, 4);
        grid->addWidget(r.invert, i + 1, 5, Qt::AlignCenter);
        grid->addWidget(r.dead, i + 1, 6);
        grid->addWidget(r.smooth, i + 1, 7);
        showSource(i);
    }
    devices_ = new QLabel;
    devices_->setObjectName("devicesLabel");
    // How closely Record Take's steps follow the take, and the time to get
    // ready after starting it.
    auto* take = new QHBoxLayout;
    tolerance_ = spin(0, 64, takeOptions.tolerance, " units");
    tolerance_->setObjectName("takeTolerance");
    countIn_ = spin(0, 10, takeOptions.countInSeconds, " s");
    countIn_->setObjectName("takeCountIn");
    take->addWidget(new QLabel("Record Take: steps within"));
    take->addWidget(tolerance_);
    take->addWidget(new QLabel("of the take, count-in"));
    take->addWidget(countIn_);
    take->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(take);
    layout->addWidget(devices_);
    layout->addWidget(buttons);
    showDevices();

    // The timer is started only when an input exists; pollInput can still be called directly.
    poll_ = new QTimer(this);
    poll_->setInterval(15);
    connect(poll_, &QTimer::timeout, this, &LiveControlsDialog::pollInput);
    if (input_)
        poll_->start();
}

void LiveControlsDialog::showSource(int servo)
{
    const auto u = static_cast<std::size_t>(servo);
    // The row being learnt shows the prompt and its button reads None, because a second press
    // clears the control.
    rows_[u].source->setText(learning_ == servo ? kMoveNow : QString::fromStdString(sourceLabel(sources_[u])));
    rows_[u].learn->setText(learning_ == servo ? QStringLiteral("None") : kLearn);
}

void LiveControlsDialog::showDevices()
{
    const std::string d = input_ ? input_->describe() : std::string();
    devices_->setText(d.empty() ? QStringLiteral("No game controller or MIDI port found.")
                                : QStringLiteral("Connected: ") + QString::fromStdString(d));
}

void LiveControlsDialog::startLearning(int servo)
{
    const int was = learning_;
    learning_ = servo;
    learner_.reset();
    // Switching straight from one row to another redraws the old row with its control before the
    // new row shows the prompt.
    if (was >= 0)
        showSource(was);
    showSource(servo);
}

void LiveControlsDialog::stopLearning()
{
    const int was = learning_;
    // learning_ is cleared before showSource, so the old row shows its control again.
    learning_ = -1;
    if (was >= 0)
        showSource(was);
}

void LiveControlsDialog::pollInput()
{
    if (!input_)
        return;
    std::vector<LiveEvent> events;
    input_->poll(events);
    // Devices are polled and the label is refreshed on every tick, even when no row is being
    // learnt.
    showDevices(); // controllers come and go
    if (learning_ < 0 || events.empty())
        return;
    // Until the learner names a control, the row stays in learning across ticks; once it does,
    // that control becomes the row's source and learning ends.
    if (const auto learnt = learner_.feed(events)) {
        sources_[static_cast<std::size_t>(learning_)] = *learnt;
        stopLearning();
    }
}

RecordTakeOptions LiveControlsDialog::takeOptions() const
{
    RecordTakeOptions o;
    o.tolerance = tolerance_->value();
    o.countInSeconds = countIn_->value();
    return o;
}

LiveMapping LiveControlsDialog::mapping() const
{
    LiveMapping out;
    for (std::size_t i = 0; i < 8; ++i) {
        const Row& r = rows_[i];
        // Each row's source is taken from sources_ and the rest from its widgets as they are at
        // the time of the call.
        out.servos[i] = {sources_[i],           r.lower->value(), r.upper->value(),
                         r.invert->isChecked(), r.dead->value(),  r.smooth->value()};
    }
    return out;
}

void installLiveControls(MainWindow& window, EditorState& s, QSettings* settings, std::function<LiveInput*()> inputs,
                         std::function<void()> saved)
{
    QAction* entry = window.configurationMenu()->addAction(QStringLiteral("Live Controls..."));
    entry->setObjectName("liveControlsAction");
    QObject::connect(entry, &QAction::triggered, &window, [&window, &s, settings, inputs, saved] {
        // Nothing opens while window.working() is true.
        if (window.working())
            return;
        // The devices are asked for only when the dialog opens; a null input disables learning.
        LiveInput* input = inputs ? inputs() : nullptr;
        // settings must not be null here; the dialog starts from the stored mapping and take
        // options.
        LiveControlsDialog dialog(s.robot, loadLiveMapping(*settings, s.vars.configFilePath, s.robot), input,
                                  loadRecordTakeOptions(*settings), &window);
        // Cancel leaves both stored values unchanged; OK saves both before saved() runs.
        if (dialog.exec() == QDialog::Accepted) {
            saveLiveMapping(*settings, s.vars.configFilePath, dialog.mapping());
            saveRecordTakeOptions(*settings, dialog.takeOptions());
            if (saved)
                saved();
        }
    });
}

} // namespace kalvor::ui
