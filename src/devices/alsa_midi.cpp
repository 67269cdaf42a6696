/*
 * Receives MIDI control changes and notes through the ALSA sequencer. The constructor opens a
 * non-blocking input client with one writable port, subscribes it to the system announce port, and
 * subscribes it to every readable port found. poll drains the queue into LiveEvents and subscribes
 * to each port announced by a start event. A null seq_ marks a failed start: poll and describe
 * then do nothing, and failure_ says why. sources_ counts the subscriptions that succeeded.
 */
#include "devices/alsa_midi.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

namespace kalvor {

AlsaMidi::AlsaMidi()
{
    // Asked first, so that a system without one gets no complaint from the
    // library on the terminal.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        failure_ = "this system offers no ALSA sequencer (/dev/snd/seq)";
        return;
    }
    // Non-blocking: poll() is called once per slot and must never wait.
    const int err = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (err < 0) {
        failure_ = std::string("the ALSA sequencer cannot be opened: ") + snd_strerror(err);
        // Reset so that the destructor does not close a handle that was never opened.
        seq_ = nullptr;
        return;
    }
    snd_seq_set_client_name(seq_, "Kalvor");
    // Kept so that listenTo never subscribes this client to its own port.
    client_ = snd_seq_client_id(seq_);
    port_ = snd_seq_create_simple_port(seq_, "Live controls", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0) {
        failure_ = std::string("no ALSA sequencer port: ") + snd_strerror(port_);
        snd_seq_close(seq_);
        seq_ = nullptr;
        return;
    }
    // Ports that come later are announced on the system's port.
    snd_seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    listenToAll();
}

AlsaMidi::~AlsaMidi()
{
    if (seq_)
        snd_seq_close(seq_);
}

void AlsaMidi::listenTo(int client, int port)
{
    // The system client is skipped because its announce port is already connected.
    if (client == client_ || client == SND_SEQ_CLIENT_SYSTEM)
        return;
    if (snd_seq_connect_from(seq_, port_, client, port) == 0)
        ++sources_;
}

void AlsaMidi::listenToAll()
{
    snd_seq_client_info_t* ci;
    snd_seq_port_info_t* pi;
    snd_seq_client_info_alloca(&ci);
    snd_seq_port_info_alloca(&pi);
    // -1 makes the query start at the first client.
    snd_seq_client_info_set_client(ci, -1);
    while (snd_seq_query_next_client(seq_, ci) >= 0) {
        const int client = snd_seq_client_info_get_client(ci);
        snd_seq_port_info_set_client(pi, client);
        snd_seq_port_info_set_port(pi, -1);
        while (snd_seq_query_next_port(seq_, pi) >= 0) {
            // A port must be both readable and open to subscription to be listened to.
            const unsigned caps = snd_seq_port_info_get_capability(pi);
            if ((caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ))
                listenTo(client, snd_seq_port_info_get_port(pi));
        }
    }
}

void AlsaMidi::poll(std::vector<LiveEvent>& out)
{
    if (!seq_)
        return;
    using K = ControlSource::Kind;
    snd_seq_event_t* ev = nullptr;
    // On an empty queue the non-blocking read returns a negative code, which ends the loop.
    while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
        switch (ev->type) {
        case SND_SEQ_EVENT_CONTROLLER:
            out.push_back(
                {{K::MidiControl, 0, ev->data.control.channel & 15, static_cast<int>(ev->data.control.param & 127)},
                 ev->data.control.value});
            break;
        case SND_SEQ_EVENT_NOTEON:
        case SND_SEQ_EVENT_NOTEOFF:
            out.push_back({{K::MidiNote, 0, ev->data.note.channel & 15, ev->data.note.note & 127},
                           ev->type == SND_SEQ_EVENT_NOTEON ? ev->data.note.velocity : 0});
            break;
        case SND_SEQ_EVENT_PORT_START: listenTo(ev->data.addr.client, ev->data.addr.port); break;
        default: break;
        }
    }
}

std::string AlsaMidi::describe() const
{
    if (!seq_ || sources_ == 0)
        return {};
    // Three sources give "3 MIDI ports".
    return sources_ == 1 ? "1 MIDI port" : std::to_string(sources_) + " MIDI ports";
}

} // namespace kalvor
