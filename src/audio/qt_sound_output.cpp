#include "audio/qt_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "sound/sound_file.h"

namespace kalvor::audio {

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How often the sink's thread tops up the sink and reads its position.
constexpr int kTickMs = 5;
// The loop's gains for a reading every kTickMs and a bandwidth of 0.5 Hz
// (w = 2 pi B T: position sqrt(2) w, rate w^2 / T).
constexpr double kLoopW = 2 * 3.141592653589793 * 0.5 * kTickMs / 1000.0;
constexpr double kPositionGain = 1.41421356 * kLoopW;
constexpr double kRateGain = kLoopW * kLoopW / (kTickMs / 1000.0);
// A reading this far from the loop's guess is a jump, not jitter.
constexpr double kJump = 0.03;
// How far the position goes on without a reading.
constexpr double kLongestGuess = 0.1;

} // namespace

class QtSoundOutput::Worker : public QObject {
public:
    // All of these run on the worker's thread.
    bool load(const std::string& path, std::string* error)
    {
        close();
        std::string why;
        if (!file_.open(path, &why)) {
            setProblem(why);
            if (error)
                *error = why;
            return false;
        }
        return true;
    }

    bool start(double from)
    {
        close();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            setProblem("no audio output");
            return false;
        }
        if (!file_.isOpen()) {
            setProblem("no sound loaded");
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(file_.sampleRate());
        format.setChannelCount(file_.channels());
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);
        asShorts_ = format.sampleFormat() == QAudioFormat::Int16;
        sink_ = new QAudioSink(device, format, this);
        // Small enough that a stop is heard at once, large enough not to run dry.
        sink_->setBufferSize(format.bytesForDuration(100000));
        from_ = from;
        silence_ = from < 0 ? static_cast<std::int64_t>(std::lround(-from * file_.sampleRate())) : 0;
        file_.seek(from > 0 ? static_cast<std::int64_t>(std::lround(from * file_.sampleRate())) : 0);
        eof_ = false;
        finished_.store(false);
        io_ = sink_->start();
        if (!io_ || sink_->error() != QAudio::NoError) {
            setProblem("the audio output refused to start");
            close();
            return false;
        }
        tracking_ = false;
        publish(from, 0, true); // still until the sink moves
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_->start(kTickMs);
        tick();
        return true;
    }

    void close()
    {
        if (timer_) {
            timer_->stop();
            delete timer_;
            timer_ = nullptr;
        }
        if (sink_) {
            publish(readPosition(), 0, false);
            sink_->reset();
            sink_->stop();
            delete sink_;
            sink_ = nullptr;
            io_ = nullptr;
        } else {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
    }

    // Any thread.
    double played() const
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return position_;
        // On at the card's rate, though no further than a few missed
        // readings would take it. Never back: a reading a little behind
        // what was extrapolated waits for the clock instead.
        const double now = position_ + rate_ * std::min(steadySeconds() - at_, kLongestGuess);
        returned_ = std::max(returned_, now);
        return returned_;
    }
    bool finished() const { return finished_.load(); }
    std::string problem() const
    {
        std::lock_guard lock(mutex_);
        return problem_;
    }

private:
    double readPosition() const { return from_ + static_cast<double>(sink_->processedUSecs()) / 1e6; }

    void publish(double position, double rate, bool running, double at = steadySeconds())
    {
        std::lock_guard lock(mutex_);
        if (running && !running_)
            returned_ = position; // a fresh start may go back
        position_ = running ? position : std::max(position, returned_);
        rate_ = rate;
        at_ = at;
        running_ = running;
    }

    // The sink's readings come in steps and jitter by several milliseconds
    // (the server wakes now and then and catches up), while the card's
    // clock behind them is steady. A delay-locked loop follows that clock:
    // its position and rate move a little towards each reading, with a
    // bandwidth of about half a hertz, so the drift of the card's crystal is
    // followed and the readings' jitter is not. A jump (a stall, the start)
    // is taken at once.
    void track(double reading, double now)
    {
        if (!tracking_) {
            if (reading <= from_ + 1e-4)
                return publish(reading, 0, true, now); // not yet under way
            tracking_ = true;
            trackPos_ = reading;
            trackRate_ = 1;
            trackAt_ = now;
            return publish(reading, 1, true, now);
        }
        const double predicted = trackPos_ + trackRate_ * (now - trackAt_);
        const double error = reading - predicted;
        if (std::abs(error) > kJump) {
            trackPos_ = reading;
        } else {
            trackPos_ = predicted + kPositionGain * error;
            trackRate_ = std::clamp(trackRate_ + kRateGain * error, 0.95, 1.05);
        }
        trackAt_ = now;
        publish(trackPos_, trackRate_, true, now);
    }

    void setProblem(const std::string& why)
    {
        std::lock_guard lock(mutex_);
        problem_ = why;
    }

    void tick()
    {
        if (!sink_)
            return;
        feed();
        const double pos = readPosition();
        if (eof_ && sink_->bytesFree() >= sink_->bufferSize() && sink_->state() != QAudio::ActiveState) {
            finished_.store(true);
            publish(pos, 0, false);
            return;
        }
        track(pos, steadySeconds());
    }

    void feed()
    {
        const int channels = file_.channels();
        const int frameBytes = channels * (asShorts_ ? 2 : 4);
        std::int64_t room = sink_->bytesFree() / frameBytes;
        while (room > 0 && !eof_) {
            const std::int64_t n = std::min<std::int64_t>(room, 4096);
            floats_.resize(static_cast<std::size_t>(n * channels));
            std::int64_t got = 0;
            if (silence_ > 0) {
                got = std::min(n, silence_);
                std::fill(floats_.begin(), floats_.begin() + got * channels, 0.0f);
                silence_ -= got;
            } else {
                got = file_.read(floats_.data(), n);
                if (got <= 0) {
                    eof_ = true;
                    break;
                }
            }
            const char* bytes = reinterpret_cast<const char*>(floats_.data());
            if (asShorts_) {
                shorts_.resize(static_cast<std::size_t>(got * channels));
                for (std::size_t i = 0; i < shorts_.size(); ++i)
                    shorts_[i] = static_cast<std::int16_t>(std::lround(std::clamp(floats_[i], -1.0f, 1.0f) * 32767));
                bytes = reinterpret_cast<const char*>(shorts_.data());
            }
            io_->write(bytes, got * frameBytes);
            room -= got;
        }
    }

    sound::SoundFile file_;
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    QTimer* timer_ = nullptr;
    bool asShorts_ = false;
    bool eof_ = false;
    double from_ = 0;
    std::int64_t silence_ = 0; // frames of silence still to write before the sound
    std::vector<float> floats_;
    std::vector<std::int16_t> shorts_;

    mutable std::mutex mutex_;
    bool tracking_ = false;
    double trackPos_ = 0, trackRate_ = 1, trackAt_ = 0;

    double position_ = 0; // published: the position at `at_`, going on at rate_
    double rate_ = 0;
    mutable double returned_ = 0; // the last position played() gave
    double at_ = 0;
    bool running_ = false;
    std::string problem_;
    std::atomic<bool> finished_{false};
};

QtSoundOutput::QtSoundOutput() : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName("kalvor-sound");
    worker_ = new Worker;
    worker_->moveToThread(thread_.get());
    thread_->start(QThread::TimeCriticalPriority);
}

QtSoundOutput::~QtSoundOutput()
{
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->close(); delete w; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool QtSoundOutput::available() const
{
    bool yes = false;
    QMetaObject::invokeMethod(
        worker_, [&yes] { yes = !QMediaDevices::defaultAudioOutput().isNull(); }, Qt::BlockingQueuedConnection);
    return yes;
}

std::string QtSoundOutput::problem() const
{
    return worker_->problem();
}

bool QtSoundOutput::load(const std::string& path, std::string* error)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_, [&] { ok = worker_->load(path, error); }, Qt::BlockingQueuedConnection);
    return ok;
}

bool QtSoundOutput::start(double fromSeconds)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_, [&] { ok = worker_->start(fromSeconds); }, Qt::BlockingQueuedConnection);
    return ok;
}

void QtSoundOutput::stop()
{
    QMetaObject::invokeMethod(worker_, [this] { worker_->close(); }, Qt::BlockingQueuedConnection);
}

double QtSoundOutput::playedSeconds() const
{
    return worker_->played();
}

bool QtSoundOutput::finished() const
{
    return worker_->finished();
}

} // namespace kalvor::audio
