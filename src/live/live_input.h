#pragma once
// Where live control readings come from: a device (a game controller, a
// MIDI port) or a stand-in driven by a test. Polled, never called back, so
// that the reader decides on which thread and when readings are taken.
#include <deque>
#include <string>
#include <vector>

#include "live/live_mapping.h"

namespace kalvor {

struct LiveEvent {
    ControlSource source;
    int value = 0; // raw reading, see rawMinimum/rawMaximum
};

class LiveInput {
public:
    virtual ~LiveInput() = default;
    // Appends the readings that arrived since the last poll, oldest first.
    virtual void poll(std::vector<LiveEvent>& out) = 0;
    // What the user is told is connected ("Gamepad X", "2 MIDI ports"),
    // empty when nothing is.
    virtual std::string describe() const = 0;
};

// A source fed by hand: tests and benchmarks push readings into it.
class ScriptedInput : public LiveInput {
public:
    void push(const LiveEvent& e) { pending_.push_back(e); }
    void poll(std::vector<LiveEvent>& out) override
    {
        out.insert(out.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }
    std::string describe() const override { return "stand-in"; }

private:
    std::deque<LiveEvent> pending_;
};

// Several sources read as one, each optional.
class CombinedInput : public LiveInput {
public:
    void add(LiveInput* in) { inputs_.push_back(in); }
    void poll(std::vector<LiveEvent>& out) override
    {
        for (LiveInput* in : inputs_)
            in->poll(out);
    }
    std::string describe() const override
    {
        std::string s;
        for (LiveInput* in : inputs_) {
            const std::string d = in->describe();
            if (!d.empty())
                s += (s.empty() ? "" : ", ") + d;
        }
        return s;
    }

private:
    std::vector<LiveInput*> inputs_;
};

// "Move the control now": watches the readings and names the first control
// moved on purpose. A stick at rest, a fader left alone or a button bouncing
// once must not be taken, so an axis or a MIDI control counts only once it
// has travelled a quarter of its range from where it was first seen; a
// button or a note when it is pressed.
class ControlLearner {
public:
    // Forgets what was seen: the next deliberate move is learnt.
    void reset()
    {
        seen_.clear();
        learnt_.reset();
    }
    // Feeds readings; returns the control once one has been learnt.
    std::optional<ControlSource> feed(const std::vector<LiveEvent>& events);

private:
    struct Seen {
        ControlSource source;
        int first = 0;
    };
    std::vector<Seen> seen_;
    std::optional<ControlSource> learnt_;
};

} // namespace kalvor
