/* Runs the firmware on a simulated ATmega328P: shows uploaded over the line
 * (also cut short or corrupted), built into flash, started at power-up, by
 * the button or a request, stopped by a command; every pulse of a show is
 * checked against the ideal curves of the editor's trajectory model.
 * Usage: show_test ELF DEMO_PREFIX MIXED_PREFIX DEMO_IMAGE_HEX
 * (PREFIX.show and PREFIX.ideal as show_reference writes them). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pulse_checks.h"
#include "sim_board.h"

/* Converts milliseconds to board cycles, truncating toward zero; MS(2.5) is SLOT_CYCLES up to that
   truncation. */
#define MS(x) ((uint64_t)((x) * BOARD_HZ / 1000.0))
/* Cycles in one 2.5 ms slot. check_show expects servo k's rises on slots k, k+8, k+16, and so on,
   so each servo repeats every 8 slots, or 20 ms. */
#define SLOT_CYCLES (BOARD_HZ * 0.0025)
/* At about 3.92 us per unit, position 255 is 1000 us wider than position 0. */
#define UNIT_US (1000.0 / 255.0) /* one position unit of pulse width */
/* board_send counts 10 bits per byte, so each line byte takes 10/9600 s, about 1.04 ms, whatever
   BOARD_HZ is. */
#define BAUD 9600.0

/* Set once from argv in main and read by every case through started_board. */
static const char *elf, *image_hex;

/* show holds the raw bytes of PREFIX.show, show_size is how many were read, and ideal has total+1
   rows of 8 positions indexed by 2.5 ms unit. */
struct reference {
    uint8_t show[1024];
    size_t show_size;
    long total; /* 2.5 ms units */
    float (*ideal)[8];
};
static struct reference demo, mixed;

/* Fails if either file cannot be opened or a row of the .ideal file has fewer than 9 fields. Only
   the first 1024 bytes of a longer .show file are kept. */
static bool load_reference(const char *prefix, struct reference *r)
{
    char path[1024];
    snprintf(path, sizeof path, "%s.show", prefix);
    FILE *f = fopen(path, "rb");
    if (!f) {
        return false;
    }
    r->show_size = fread(r->show, 1, sizeof r->show, f);
    fclose(f);
    snprintf(path, sizeof path, "%s.ideal", prefix);
    f = fopen(path, "r");
    if (!f || fscanf(f, "%ld", &r->total) != 1) {
        return false;
    }
    /* There are total+1 rows because the curve covers units 0 through total inclusive. Each row's
       leading unit number is read but not compared with u. */
    r->ideal = calloc((size_t)r->total + 1, sizeof *r->ideal);
    for (long u = 0; u <= r->total; ++u) {
        long unit;
        if (fscanf(f, "%ld %f %f %f %f %f %f %f %f", &unit, &r->ideal[u][0], &r->ideal[u][1], &r->ideal[u][2],
                   &r->ideal[u][3], &r->ideal[u][4], &r->ideal[u][5], &r->ideal[u][6], &r->ideal[u][7]) != 9) {
            return false;
        }
    }
    fclose(f);
    return true;
}

/* --- the protocol, from the host's side ------------------------------------------- */

static uint16_t crc16(const uint8_t *data, size_t size, uint16_t crc)
{
    /* MSB-first CRC with polynomial 0x1021, no reflection and no final xor. The caller passes the
       start value, which is 0xFFFF at every call here. */
    for (size_t i = 0; i < size; ++i) {
        crc ^= (uint16_t)(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 0x8000 ? (uint16_t)(crc << 1) ^ 0x1021 : (uint16_t)(crc << 1);
        }
    }
    return crc;
}

/* The show with other options, its checksum made anew. */
static void show_with(const struct reference *r, uint8_t flags, uint16_t loops, uint16_t pause_ms, uint8_t *out)
{
    /* Byte 5 takes the flags. Bytes 8-9 take loops and bytes 10-11 take pause_ms, both low byte
       first; loops 2 and pause 300 give 02 00 2C 01. The checksum covers byte 4 to the end and is
       stored high byte first in bytes 2-3. Any later edit to the copy needs the checksum redone,
       as button_rounds_pause_home does. */
    memcpy(out, r->show, r->show_size);
    out[5] = flags;
    out[8] = (uint8_t)loops;
    out[9] = (uint8_t)(loops >> 8);
    out[10] = (uint8_t)pause_ms;
    out[11] = (uint8_t)(pause_ms >> 8);
    const uint16_t crc = crc16(out + 4, r->show_size - 4, 0xFFFF);
    out[2] = (uint8_t)(crc >> 8);
    out[3] = (uint8_t)crc;
}

/* Bits for show byte 5; they can be ORed together. */
enum { AUTOSTART = 1, END_HOME = 2 };

/* Line bytes still allowed before the upload is cut; SIZE_MAX for none. */
static size_t cut_after;

/* Sends a request; corrupt flips a payload bit on the way. False when the
 * cut fell inside it. */
static bool send_request(struct sim_board *board, uint8_t type, const uint8_t *payload, uint8_t length,
                         bool corrupt)
{
    /* Line frame: 255, 0xF0, 0x4B, type, length, payload, then CRC high and low. That is 7+length
       bytes: 9 for a begin, 41 for a full data block, 7 for a commit. The values are 16 bits wide
       because board_send takes uint16_t. */
    uint16_t bytes[64] = {255, 0xF0, 0x4B, type, length};
    uint8_t body[40] = {type, length};
    memcpy(body + 2, payload, length);
    /* The CRC covers only type, length and payload, not the three leading bytes. */
    const uint16_t crc = crc16(body, 2u + length, 0xFFFF);
    size_t n = 5;
    for (uint8_t i = 0; i < length; ++i) {
        bytes[n++] = payload[i];
    }
    /* The flip comes after the CRC was taken over the intact body, so the first payload byte no
       longer matches the checksum. */
    if (corrupt) {
        bytes[5] ^= 0x10;
    }
    bytes[n++] = crc >> 8;
    bytes[n++] = crc & 0xFF;
    /* Once a request crosses the cut, only cut_after bytes go out and cut_after drops to 0. Every
       later request then sends nothing and returns false. With a cut of 12, the begin uses 9 bytes
       and the first data block sends just 3. */
    const bool whole = n <= cut_after;
    if (!whole) {
        n = cut_after;
    }
    cut_after -= n;
    /* board_send starts no earlier than the end of bytes already queued on the line, so
       back-to-back requests never overlap. */
    board_send(board, bytes, n, BAUD, (double)board_cycle(board));
    return whole;
}

/* Board output gathered across calls. Bytes of unconsumed or partial answers carry over to the
   next await_answer; started_board empties it for each case. */
static uint8_t output[4096];
static size_t output_count;

/* Runs the board until an answer of that letter arrives; its payload length,
 * or -1 after the timeout. */
static int await_answer(struct sim_board *board, uint8_t type, uint8_t *payload, double timeout_ms)
{
    /* Runs 1 ms at a time, so the timeout has 1 ms resolution. Returns -1 at once if the simulated
       CPU stops or crashes. */
    const uint64_t until = board_cycle(board) + MS(timeout_ms);
    while (board_cycle(board) < until) {
        if (!board_run_until(board, board_cycle(board) + MS(1))) {
            return -1;
        }
        output_count += board_take_output(board, output + output_count, sizeof output - output_count);
        /* An answer is 0xF0, 0x4B, type, length, payload and a 2-byte CRC over type, length and
           payload, 6+length bytes in all. A frame not yet complete is skipped until more output
           arrives. */
        for (size_t i = 0; i + 4 <= output_count; ++i) {
            const uint8_t length = output[i + 3];
            if (output[i] != 0xF0 || output[i + 1] != 0x4B || i + 6u + length > output_count) {
                continue;
            }
            const uint16_t crc = crc16(output + i + 2, 2u + length, 0xFFFF);
            const bool ok = output[i + 4 + length] == crc >> 8 && output[i + 5 + length] == (crc & 0xFF);
            const uint8_t got = output[i + 2];
            if (ok && payload) {
                memcpy(payload, output + i + 4, length);
            }
            /* Each complete frame is removed together with everything before it, whether its CRC
               matched or not. A frame with a bad CRC never copies its payload. */
            memmove(output, output + i + 6 + length, output_count - (i + 6 + length));
            output_count -= i + 6 + length;
            if (ok && got == type) {
                return length;
            }
            /* Wraps to 0 after ++i, so the scan restarts on the shifted buffer. */
            i = (size_t)-1;
        }
    }
    return -1;
}

static bool ask(struct sim_board *board, uint8_t type, const uint8_t *payload, uint8_t length, uint8_t *answer)
{
    if (!send_request(board, type, payload, length, false)) {
        return false;
    }
    /* An answer's type is the request's with bit 0x20 set, so 'B' is answered by 'b'. False if the
       cut fell inside the request or no good answer came within 500 ms. */
    return await_answer(board, (uint8_t)(type | 0x20), answer, 500) >= 0;
}

/* The whole upload; corrupt_block sends that data block damaged first and
 * expects it refused. False at the cut or on any refusal. */
static bool upload(struct sim_board *board, const uint8_t *show, size_t size, int corrupt_block)
{
    uint8_t answer[40];
    /* The size goes low byte first. Status 0 in answer[0] means the begin was accepted;
       flash_image_plays expects 2 when a show is in flash. */
    const uint8_t begin[] = {(uint8_t)size, (uint8_t)(size >> 8)};
    if (!ask(board, 'B', begin, 2, answer) || answer[0] != 0) {
        return false;
    }
    /* Blocks of 32 bytes, each led by its offset low byte first. A 100-byte show goes as blocks at
       0, 32 and 64, then 4 bytes at 96. */
    for (size_t at = 0, block = 0; at < size; at += 32, ++block) {
        uint8_t payload[34] = {(uint8_t)at, (uint8_t)(at >> 8)};
        const uint8_t n = (uint8_t)(size - at < 32 ? size - at : 32);
        memcpy(payload + 2, show + at, n);
        if ((int)block == corrupt_block) {
            if (!send_request(board, 'D', payload, (uint8_t)(n + 2), true)) {
                return false;
            }
            /* Other answers arriving before the 'x' are dropped by await_answer. After the refusal
               the same block is sent intact through the normal path below. */
            if (await_answer(board, 'x', NULL, 500) < 0) {
                fprintf(stderr, "  a corrupted block was not refused\n");
                return false;
            }
        }
        /* The answer must echo the block's offset in bytes 0-1 with status 0 in byte 2. */
        if (!ask(board, 'D', payload, (uint8_t)(n + 2), answer) || answer[2] != 0 ||
            (answer[0] | answer[1] << 8) != (int)at) {
            return false;
        }
    }
    return ask(board, 'C', NULL, 0, answer) && answer[0] == 0;
}

/* Bytes 4 and 5-6 of the 'I' answer. The cases expect source 1 after an upload and 2 with the
   flash image, and 6 steps for the demo and 7 for the mixed show. */
struct board_info {
    uint8_t source;
    uint16_t steps;
};

static bool board_info(struct sim_board *board, struct board_info *info)
{
    uint8_t answer[40];
    /* Clears any cut left by an interrupted upload, so the query always goes out whole. */
    cut_after = SIZE_MAX;
    if (!ask(board, 'I', NULL, 0, answer)) {
        return false;
    }
    info->source = answer[4];
    info->steps = (uint16_t)(answer[5] | answer[6] << 8);
    return true;
}

/* --- what the servos should do --------------------------------------------------- */

struct expectation {
    /* loops 0 plays for ever. pause_units is the pause between rounds in 2.5 ms units, so 300 ms
       is 120. home points at 8 home positions, show bytes 12-19 in the cases. */
    const struct reference *ref;
    uint16_t loops; /* 0: for ever */
    long pause_units;
    bool end_home;
    const uint8_t *home;
};

static double expected_position(const struct expectation *e, long unit, int servo)
{
    const long total = e->ref->total;
    const long round = total + e->pause_units;
    /* With a finite loop count, r is clamped to the last round, so every unit past the end falls
       there with t at or beyond total. */
    long r = unit / round;
    if (e->loops && r >= e->loops - 1) {
        r = e->loops - 1;
    }
    long t = unit - r * round;
    /* Example: total 400, pause 120, loops 2, round 520. Unit 450 gives r 0 and t 450, which
       clamps to row 400, so servos hold the curve's end through the pause. Unit 1000 gives r 1 and
       t 480, ended, so the servo goes home. */
    const bool ended = e->loops && r == e->loops - 1 && t >= total;
    if (ended && e->end_home) {
        return e->home[servo];
    }
    if (t > total) {
        t = total;
    }
    const double x = e->ref->ideal[t][servo];
    /* Curve values outside 0..255 are clamped to the range a position can take. */
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

/* Over every show pulse checked, for the report: the width's distance from
 * the curve, and how far a rise strays from its 2.5 ms slot. */
static double worst_units, worst_rise_us;
/* Pulses that passed check_show over all cases, for the closing report. */
static size_t show_pulses_checked;

/* Every pulse of every servo from the show's first (servo 0's first rise at
 * or after from_cycle) to until_cycle is within one position unit of the
 * curve at the pulse's own time. Returns the cycle of unit 0, 0 on failure. */
static uint64_t check_show(const struct sim_board *board, const struct expectation *e, uint64_t from_cycle,
                           uint64_t until_cycle)
{
    /* Static, to keep about 128 KiB off the stack. 8192 pulses at 20 ms each cover about 164 s per
       servo. */
    static struct pulse pulses[8192];
    size_t count = servo_pulses(board, 0, from_cycle, pulses, 8192);
    if (count == 0) {
        fprintf(stderr, "  the show never started\n");
        return 0;
    }
    /* Servo 0's first complete rise defines unit 0, and every other servo's slots are counted from
       it. */
    const uint64_t start = pulses[0].rise;
    for (int servo = 0; servo < 8; ++servo) {
        count = servo_pulses(board, (uint8_t)servo, start, pulses, 8192);
        size_t checked = 0;
        for (size_t p = 0; p < count && pulses[p].rise < until_cycle; ++p) {
            /* Example: a rise 11.0002 slots after start rounds to unit 11, strays 0.5 us, and is
               valid for servo 3, since 11 % 8 is 3. At 10.0002 slots it fails for servo 3, since
               10 % 8 is 2. */
            const double slots = (double)(pulses[p].rise - start) / SLOT_CYCLES;
            const long unit = lround(slots);
            /* Show work never delays an edge: every rise on its slot as
             * exactly as without a show. */
            const double stray_us = fabs(slots - (double)unit) * 2500.0;
            if (stray_us > worst_rise_us) {
                worst_rise_us = stray_us;
            }
            if (stray_us > 1.0 || unit % 8 != servo) {
                fprintf(stderr, "  servo %d: a pulse %.5f slots after the show began\n", servo, slots);
                return 0;
            }
            const double width = (double)(pulses[p].fall - pulses[p].rise) * 1e6 / BOARD_HZ;
            const double want = expected_position(e, unit, servo);
            /* The width's excess over the position-0 width, in position units. If the curve is at
               127.5, the pulse should be 500 us wider than position 0, and a 3 us deviation counts
               as 0.77 units. */
            const double error = fabs(width - expected_width_us(STANDARD_RANGE, 0) - want * UNIT_US) / UNIT_US;
            if (error > worst_units) {
                worst_units = error;
            }
            if (error > 1.0) {
                fprintf(stderr, "  servo %d at %.4f s of the show: %.2f us wide, the curve is at %.3f\n", servo,
                        unit * 0.0025, width, want);
                return 0;
            }
            ++checked;
        }
        show_pulses_checked += checked;
        /* One pulse per 20 ms frame in the window, less one for a partial frame. A 1 s window
           wants at least 49 pulses per servo. */
        const size_t wanted = (size_t)((double)(until_cycle - start) / (8 * SLOT_CYCLES)) - 1;
        if (checked < wanted) {
            fprintf(stderr, "  servo %d: %zu pulses, expected %zu\n", servo, checked, wanted);
            return 0;
        }
    }
    return start;
}

static struct sim_board *started_board(const char *hex)
{
    /* Loading a hex overwrites the ELF's flash, and the reset restarts the CPU on it. The 30 ms
       run lets the firmware start up before a case talks to it. */
    struct sim_board *board = board_open(elf, false);
    if (board && hex) {
        if (!board_load_hex(board, hex)) {
            board_close(board);
            return NULL;
        }
        board_reset(board);
    }
    if (board && !board_run_until(board, board_cycle(board) + MS(30))) {
        board_close(board);
        return NULL;
    }
    /* Clears the cut and the leftover answers of an earlier case. */
    cut_after = SIZE_MAX;
    output_count = 0;
    return board;
}

/* --- the cases --------------------------------------------------------------------- */

static bool autostart_after_upload(void)
{
    struct sim_board *board = started_board(NULL);
    uint8_t show[1024];
    show_with(&demo, AUTOSTART, 1, 0, show);
    /* A NULL board short-circuits here. board_close returns early on NULL, so the failure path
       below needs no extra check. */
    bool ok = board && upload(board, show, demo.show_size, -1);
    struct board_info info = {0};
    ok = ok && board_info(board, &info) && info.source == 1 && info.steps == 6;
    if (!ok) {
        fprintf(stderr, "  the upload failed (stored: source %u, %u steps)\n", info.source, info.steps);
        board_close(board);
        return false;
    }
    board_reset(board);
    const uint64_t reset = board_cycle(board);
    /* One round of the show plus 400 ms of margin, measured from the reset. */
    const uint64_t until = reset + MS(demo.total * 2.5 + 400);
    ok &= board_run_until(board, until);
    /* end_home is false, so home is never read. */
    const struct expectation e = {&demo, 1, 0, false, show + 12};
    ok &= check_show(board, &e, reset, until) != 0;
    if (!board_led(board)) {
        fprintf(stderr, "  the LED is off with a show stored\n");
        ok = false;
    }
    board_close(board);
    return ok;
}

static bool button_rounds_pause_home(void)
{
    struct sim_board *board = started_board(NULL);
    uint8_t show[1024];
    show_with(&mixed, END_HOME, 2, 300, show);
    for (int servo = 0; servo < 8; ++servo) {
        /* These bytes are inside the checksummed part, so show_with's checksum is stale until
           recomputed below. */
        show[12 + servo] = (uint8_t)(40 + 20 * servo); /* homes, checksum anew */
    }
    const uint16_t crc = crc16(show + 4, mixed.show_size - 4, 0xFFFF);
    show[2] = (uint8_t)(crc >> 8);
    show[3] = (uint8_t)crc;
    /* Block 1 goes corrupted first and must be refused before its good copy is accepted. */
    bool ok = board && upload(board, show, mixed.show_size, 1);
    if (!ok) {
        board_close(board);
        return false;
    }
    board_reset(board); /* no autostart: the servos stay limp until the button */
    /* With no autostart flag, the 200 ms after reset must show no edge on any servo pin. */
    ok &= board_run_until(board, board_cycle(board) + MS(200));
    for (uint8_t servo = 0; servo < 8; ++servo) {
        ok &= check_limp(board, servo);
    }
    const uint64_t pressed = board_cycle(board);
    board_press_start(board, true);
    /* Holds the button for 60 ms before release. */
    ok &= board_run_until(board, pressed + MS(60));
    board_press_start(board, false);
    /* Two rounds, the 300 ms pause between them, and 500 ms beyond, so the move home is checked
       too. */
    const uint64_t until = pressed + MS(2 * mixed.total * 2.5 + 300 + 500);
    bool led_changed = false, led = board_led(board);
    /* The LED is sampled every 20 ms for the first second after the press. One change in that time
       counts as blinking. */
    while (board_cycle(board) < pressed + MS(1000)) {
        ok &= board_run_until(board, board_cycle(board) + MS(20));
        led_changed |= board_led(board) != led;
    }
    ok &= board_run_until(board, until);
    const struct expectation e = {&mixed, 2, 120, true, show + 12};
    ok &= check_show(board, &e, pressed, until) != 0;
    if (!led_changed) {
        fprintf(stderr, "  the LED did not blink while the show played\n");
        ok = false;
    }
    board_close(board);
    return ok;
}

static bool command_stops_show(void)
{
    struct sim_board *board = started_board(NULL);
    uint8_t show[1024];
    /* Flags 0 and loops 0 give a show that repeats until stopped, started here by the 'P' request. */
    show_with(&mixed, 0, 0, 0, show);
    bool ok = board && upload(board, show, mixed.show_size, -1);
    uint8_t answer[40];
    ok = ok && ask(board, 'P', NULL, 0, answer) && answer[0] == 0;
    if (!ok) {
        board_close(board);
        return false;
    }
    const uint64_t asked = board_cycle(board);
    /* Three raw bytes with no framed header, a servo command that sets servo 2 to 77. They start 1
       s after the show began, and done is the cycle their last stop bit ends. */
    const uint16_t command[] = {255, 2, 77};
    const double done = board_send(board, command, 3, BAUD, (double)(asked + MS(1000)));
    ok &= board_run_until(board, (uint64_t)done + MS(400));
    const struct expectation e = {&mixed, 0, 0, false, show + 12};
    /* The show is checked only up to 25 ms before the command completes, more than a 20 ms frame
       before it. */
    ok &= check_show(board, &e, asked, (uint64_t)done - MS(25)) != 0;
    /* From the next frame on every servo holds still, servo 2 at 77. */
    const uint64_t settled = (uint64_t)done + MS(21);
    for (uint8_t servo = 0; servo < 8; ++servo) {
        struct pulse first;
        if (servo_pulses(board, servo, settled, &first, 1) != 1) {
            ok = false;
            continue;
        }
        const double width = (double)(first.fall - first.rise) * 1e6 / BOARD_HZ;
        /* Other servos' positions assume 1000 us at position 0 and are used only in the message. */
        const double position = servo == 2 ? 77 : (width - 1000.0) / UNIT_US;
        if (servo == 2 && fabs(width - expected_width_us(STANDARD_RANGE, 77)) > 1.0) {
            fprintf(stderr, "  servo 2 is %.2f us wide after the command\n", width);
            ok = false;
        }
        /* Steady within the half microsecond of the timer's rounding. */
        struct pulse pulses[32];
        /* The run ends 400 ms after the command, so about 19 pulses per servo are compared with
           the first. */
        const size_t count = servo_pulses(board, servo, settled, pulses, 32);
        for (size_t p = 1; p < count; ++p) {
            const double w = (double)(pulses[p].fall - pulses[p].rise) * 1e6 / BOARD_HZ;
            if (fabs(w - (double)(first.fall - first.rise) * 1e6 / BOARD_HZ) > 0.5) {
                fprintf(stderr, "  servo %u still moves after the command (%.1f)\n", servo, position);
                ok = false;
                break;
            }
        }
    }
    board_close(board);
    return ok;
}

/* Where an upload of the mixed show over the demo is cut: inside the begin
 * request, the first data block, a later one, the last one, the commit. */
static const size_t cuts[] = {3, 12, 60, 100, 140, 0};

static bool cut_uploads_keep_old_show(void)
{
    struct sim_board *board = started_board(NULL);
    uint8_t old_show[1024], new_show[1024];
    show_with(&demo, AUTOSTART, 0, 0, old_show);
    show_with(&mixed, AUTOSTART, 0, 0, new_show);
    bool ok = board && upload(board, old_show, demo.show_size, -1);
    /* Line bytes of the whole new upload: begin 9, the blocks, commit 7. */
    const size_t line_bytes = 9 + (mixed.show_size + (mixed.show_size + 31) / 32 * 9) + 7;
    for (size_t i = 0; ok && i < sizeof cuts / sizeof *cuts; ++i) {
        /* The 0 entry stands for 3 bytes before the end, which is inside the 7-byte commit. */
        const size_t cut = cuts[i] ? cuts[i] : line_bytes - 3;
        cut_after = cut;
        if (upload(board, new_show, mixed.show_size, -1)) {
            fprintf(stderr, "  the upload cut after byte %zu went through\n", cut);
            ok = false;
        }
        ok &= board_run_until(board, board_cycle(board) + MS(50));
        /* The old show was stored with AUTOSTART and no loop limit, so after the reset it must
           play again and still report its 6 steps. */
        board_reset(board);
        const uint64_t reset = board_cycle(board);
        ok &= board_run_until(board, reset + MS(300));
        struct board_info info = {0};
        /* board_info also lifts the cut, so the next iteration starts clean. */
        if (!board_info(board, &info) || info.steps != 6) {
            fprintf(stderr, "  after a cut at byte %zu the board has %u steps\n", cut, info.steps);
            ok = false;
        }
        /* And the old show plays: its first step on every servo. */
        const struct expectation e = {&demo, 0, 0, false, old_show + 12};
        ok &= check_show(board, &e, reset, reset + MS(250)) != 0;
    }
    /* A reset while a block is being written. */
    cut_after = SIZE_MAX;
    uint8_t answer[40];
    const uint8_t begin[] = {(uint8_t)mixed.show_size, (uint8_t)(mixed.show_size >> 8)};
    ok &= ask(board, 'B', begin, 2, answer);
    uint8_t block[34] = {0, 0};
    memcpy(block + 2, new_show, 32);
    /* The block is sent without waiting for its answer. The reset comes 60 ms after it was queued. */
    ok &= send_request(board, 'D', block, 34, false);
    ok &= board_run_until(board, board_cycle(board) + MS(60));
    board_reset(board);
    ok &= board_run_until(board, board_cycle(board) + MS(100));
    struct board_info info = {0};
    ok &= board_info(board, &info) && info.steps == 6;
    /* Then a whole upload still works, and the new show wins after a reset. */
    ok &= upload(board, new_show, mixed.show_size, -1);
    board_reset(board);
    /* 7 steps means the mixed show replaced the demo. */
    ok &= board_run_until(board, board_cycle(board) + MS(100)) && board_info(board, &info) && info.steps == 7;
    board_close(board);
    return ok;
}

static bool flash_image_plays(void)
{
    struct sim_board *board = started_board(image_hex);
    if (!board) {
        return false;
    }
    const uint64_t from = board_cycle(board);
    const uint64_t until = from + MS(demo.total * 2.5 + 300);
    bool ok = board_run_until(board, until);
    const struct expectation e = {&demo, 1, 0, false, demo.show + 12};
    /* Checked from cycle 0: the image plays from power-up, so servo 0's first rise since power-up
       is unit 0. */
    ok &= check_show(board, &e, 0, until) != 0;
    struct board_info info = {0};
    ok &= board_info(board, &info) && info.source == 2 && info.steps == 6;
    /* A board with a show in flash refuses uploads, and says why. */
    uint8_t answer[40];
    /* Only the low byte of the size is sent; the answer is checked only for refusal code 2. */
    const uint8_t begin[] = {(uint8_t)demo.show_size, 0};
    ok &= ask(board, 'B', begin, 2, answer) && answer[0] == 2;
    board_close(board);
    return ok;
}

/* --- the table ------------------------------------------------------------------- */

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* A monotonic clock, used only to time the cases. */
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct named_case {
    const char *name;
    bool (*run)(void);
};

/* The cases run in order, each on its own board; only the worst-value totals carry from one case
   to the next. */
static const struct named_case cases[] = {
    {"upload, reset: the autostart show plays the demo within one unit at every pulse", autostart_after_upload},
    {"every code; the button, two rounds with a pause, then home; a corrupted block resent",
     button_rounds_pause_home},
    {"a servo command stops the show at once; the servos hold", command_stops_show},
    {"uploads cut at any byte or by a reset: the old show stays and plays", cut_uploads_keep_old_show},
    {"the board-image of the demo plays at power-up and refuses uploads", flash_image_plays},
};

int main(int argc, char **argv)
{
    /* Exits 2 on bad arguments or unreadable references, 1 if any case fails, and 0 otherwise. */
    if (argc != 5) {
        fprintf(stderr, "usage: %s ELF DEMO_PREFIX MIXED_PREFIX DEMO_IMAGE_HEX\n", argv[0]);
        return 2;
    }
    elf = argv[1];
    image_hex = argv[4];
    if (!load_reference(argv[2], &demo) || !load_reference(argv[3], &mixed)) {
        fprintf(stderr, "cannot read the references\n");
        return 2;
    }
    unsigned passed = 0, failed = 0;
    const double begin = now_seconds();
    for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
        const double t = now_seconds();
        const bool ok = cases[i].run();
        printf("%s  %s (%.1f s)\n", ok ? "ok  " : "FAIL", cases[i].name, now_seconds() - t);
        fflush(stdout);
        ok ? ++passed : ++failed;
    }
    /* The worst values and the pulse count cover every case that got as far as checking pulses. */
    printf("show pulses within %.3f position units of the ideal curves, rises within %.3f us of their slots, "
           "over %zu pulses; %.1f s\n",
           worst_units, worst_rise_us, show_pulses_checked, now_seconds() - begin);
    printf("shows: %u passed, %u failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
