// The input devices end to end: a controller made with SDL's own virtual
// joystick, and a MIDI sender on the ALSA sequencer where the system has
// one, each drive a servo through the mapping.
#include <gtest/gtest.h>

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <chrono>
#include <thread>

#include "app/editor_state.h"
#include "app/live_drive_step.h"
#include "devices/alsa_midi.h"
#include "devices/sdl_controllers.h"
#include "link/clock.h"
#include "link/posix_serial.h"
#include "link/pty_controller.h"
#include "live/live_drive.h"

namespace kalvor {
namespace {

using K = ControlSource::Kind;

Robot openRobot()
{
    Robot robot;
    for (auto& s : robot.servos) {
        s.lower = 10;
        s.upper = 245;
    }
    return robot;
}

// Polls until a reading of the source arrives, or a second has passed.
std::vector<LiveEvent> readingsOf(LiveInput& in, const ControlSource& source)
{
    std::vector<LiveEvent> all;
    for (int i = 0; i < 100; ++i) {
        std::vector<LiveEvent> got;
        in.poll(got);
        all.insert(all.end(), got.begin(), got.end());
        for (const LiveEvent& e : got)
            if (e.source == source)
                return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
}

TEST(SdlControllers, AVirtualJoystickDrivesAServoAndComesAndGoes)
{
    SdlControllers pads;
    ASSERT_TRUE(pads.started()) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index); // the test's own hand on it
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    std::vector<LiveEvent> events;
    pads.poll(events); // takes the plug-in
    EXPECT_FALSE(pads.describe().empty());

    // Whether SDL knows its layout or not, the axis is axis 1 of the first
    // controller.
    const ControlSource axis{K::Axis, 0, 0, 1};
    Robot robot = openRobot();
    LiveMapping map = defaultMapping(robot);
    map.servos[6].source = axis;
    map.servos[6].invert = true;
    LiveDrive drive(robot, map);
    drive.setSent({127, 127, 127, 127, 127, 127, 127, 127});

    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    drive.feed(readingsOf(pads, axis));
    auto c = drive.nextSlot(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->servo, 6);
    EXPECT_EQ(c->position, 10); // inverted: the far end is the low limit

    SDL_JoystickSetVirtualButton(stick, 3, 1);
    const auto buttons = readingsOf(pads, {K::Button, 0, 0, 3});
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(buttons.back().value, 1);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    events.clear();
    pads.poll(events);
    EXPECT_TRUE(pads.describe().empty());

    // Plugged in again: the same number, so the same mapping.
    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    stick = SDL_JoystickOpen(again);
    events.clear();
    pads.poll(events);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    drive.feed(readingsOf(pads, axis));
    c = drive.nextSlot(0.01);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->position, 245);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(again);
}

// The whole path the window takes: SDL's virtual stick, the mapping, the
// drive and the pacer on an On Line session, to a command read by a board on
// a pseudo-terminal at the line's pace.
TEST(SdlControllers, AVirtualStickMovesAServoOnTheLine)
{
    SdlControllers pads;
    ASSERT_TRUE(pads.started()) << SDL_GetError();
    PtyController board;
    board.setLineRate(9600);
    std::string error;
    ASSERT_TRUE(board.start(&error)) << error;
    PosixSerialLine line(board.devicePath());
    ASSERT_TRUE(line.open(1, "9600,n,8,1", 1024, &error)) << error;
    SteadyClock clock;
    EditorState s;
    s.line = &line;
    s.clock = &clock;
    s.robot = openRobot();
    s.robot.baudRate = 9600;
    s.lineMode = LineMode::OnLine;

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    std::vector<LiveEvent> events;
    pads.poll(events);
    LiveMapping map = defaultMapping(s.robot);
    map.servos[4].source = {K::Axis, 0, 0, 0};
    LiveDrive drive(s.robot, map);
    drive.setSent({127, 127, 127, 127, 127, 127, 127, 127});

    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    // The window's timer, until the board has the command or a second passed.
    const double until = clock.seconds() + 1;
    auto reached = [&] { return board.positions()[4] == 245; };
    while (!reached() && clock.seconds() < until) {
        events.clear();
        pads.poll(events);
        drive.feed(events);
        liveDriveStep(s, drive, clock.seconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(reached());
    for (const auto& r : board.received())
        EXPECT_EQ(r.servo, 4);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}

TEST(AlsaMidi, AControlChangeFromAnotherPortDrivesAServo)
{
    AlsaMidi midi;
    if (!midi.started())
        GTEST_SKIP() << "no MIDI test here: " << midi.failure();

    snd_seq_t* sender = nullptr;
    ASSERT_EQ(snd_seq_open(&sender, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    const int out = snd_seq_create_simple_port(sender, "fader box", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                               SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    ASSERT_GE(out, 0);
    std::vector<LiveEvent> events;
    midi.poll(events); // hears of the new port and listens to it

    auto send = [&](auto fill) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, out);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        fill(ev);
        snd_seq_event_output_direct(sender, &ev);
    };
    const ControlSource fader{K::MidiControl, 0, 3, 7};
    Robot robot = openRobot();
    LiveMapping map = defaultMapping(robot);
    map.servos[2].source = fader;
    LiveDrive drive(robot, map);
    drive.setSent({127, 127, 127, 127, 127, 127, 127, 127});
    send([](snd_seq_event_t& ev) { snd_seq_ev_set_controller(&ev, 3, 7, 127); });
    drive.feed(readingsOf(midi, fader));
    const auto c = drive.nextSlot(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->servo, 2);
    EXPECT_EQ(c->position, 245);

    send([](snd_seq_event_t& ev) { snd_seq_ev_set_noteon(&ev, 0, 60, 0); });
    const auto notes = readingsOf(midi, {K::MidiNote, 0, 0, 60});
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().value, 0); // a note-on at velocity 0 is a release
    snd_seq_close(sender);
}

} // namespace
} // namespace kalvor
