/* Runs the firmware on a simulated ATmega328P and checks its servo pulses
 * against the commands sent on the line.
 * Usage: firmware_test STANDARD_ELF WIDE_ELF FORCED_2400_ELF STREAM_A96 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pulse_checks.h"
#include "sim_board.h"

/* Milliseconds to board cycles, truncated: MS(30) is 30 thousandths of BOARD_HZ. */
#define MS(x) ((uint64_t)((x) * BOARD_HZ / 1000.0))
/* Marks a servo expected to show no edges at all. */
#define NO_PULSE (-1)
/* Or-ed onto a byte to send it with a framing error; the byte arrays are 16 bits wide to hold it. */
#define FE LINE_FRAMING_ERROR

/* Set from the command line in main; the case tables point at these because the paths are only
   known at run time. */
static const char *standard_elf, *wide_elf, *forced_2400_elf, *stream_path;

/* Ten bits per byte on the line: at 9600 baud one byte takes about 1.042 ms. */
static double frame_cycles(double baud) { return 10.0 * BOARD_HZ / baud; }

/* Opens a board and lets the firmware start. */
static struct sim_board *started_board(const char *elf, bool jumper_low)
{
    struct sim_board *board = board_open(elf, jumper_low);
    /* The first 30 ms let the firmware start up before anything is sent; a board that cannot run
       that far is closed and NULL returned. */
    if (board && !board_run_until(board, MS(30))) {
        board_close(board);
        return NULL;
    }
    return board;
}

struct position_command {
    uint8_t servo;
    uint8_t position;
};

static double send_commands(struct sim_board *board, const struct position_command *commands, size_t count,
                            double baud)
{
    double done = 0;
    for (size_t i = 0; i < count; ++i) {
        /* Each command is a sync of 255, the servo number and the position. */
        const uint16_t bytes[] = {255, commands[i].servo, commands[i].position};
        /* Each batch is handed over with the board's current cycle as its start; the value kept is
           the cycle at which the last batch ends. */
        done = board_send(board, bytes, 3, baud, (double)board_cycle(board));
    }
    return done;
}

/* Each servo steady at its expected position, or limp when NO_PULSE. */
static bool check_servos(const struct sim_board *board, enum pulse_range range, const int expected[BOARD_SERVOS],
                         uint64_t from_cycle, size_t min_pulses)
{
    bool ok = true;
    for (uint8_t servo = 0; servo < BOARD_SERVOS; ++servo) {
        /* &= rather than && so that every servo is checked and every fault printed. */
        ok &= expected[servo] == NO_PULSE
                  ? check_limp(board, servo)
                  : check_steady(board, range, servo, from_cycle, (uint8_t)expected[servo], min_pulses);
    }
    return ok;
}

/* --- after reset ----------------------------------------------------------------- */

struct reset_case {
    const char *name;
    /* A pointer to the path variable, so the table can be static while the paths only arrive in
       main. */
    const char **elf;
    bool jumper_low;
    double baud;
};

static const struct reset_case reset_cases[] = {
    {"reset, jumper open: 9600 baud, no pulses", &standard_elf, false, 9600},
    {"reset, jumper to ground: 2400 baud, no pulses", &standard_elf, true, 2400},
    {"reset, 2400 forced at build: the open jumper is ignored", &forced_2400_elf, false, 2400},
};

static bool run_reset_case(const struct reset_case *c)
{
    struct sim_board *board = started_board(*c->elf, c->jumper_low);
    if (!board || !board_run_until(board, MS(100))) {
        return false;
    }
    bool ok = true;
    const int none[BOARD_SERVOS] = {NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE,
                                    NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE};
    ok &= check_servos(board, STANDARD_RANGE, none, 0, 0);
    const double baud = board_receiver_baud(board);
    /* The receiver must be within half a percent: for 9600 that is 9552 to 9648 baud. */
    if (baud < c->baud * 0.995 || baud > c->baud * 1.005) {
        fprintf(stderr, "  receiver at %.1f baud, expected %.0f\n", baud, c->baud);
        ok = false;
    }
    /* And a command at that rate takes effect. */
    const struct position_command command = {3, 200};
    const double done = send_commands(board, &command, 1, c->baud);
    /* Runs 120 ms past the command's end, and check_servos wants at least four pulses from that
       end on. */
    ok &= board_run_until(board, (uint64_t)done + MS(120));
    const int expected[BOARD_SERVOS] = {NO_PULSE, NO_PULSE, NO_PULSE, 200, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE};
    ok &= check_servos(board, STANDARD_RANGE, expected, (uint64_t)done, 4);
    board_close(board);
    return ok;
}

/* --- single commands ----------------------------------------------------------- */

struct position_round {
    /* Always six commands; run_rounds sends exactly six. */
    struct position_command commands[6];
    int expected[BOARD_SERVOS];
};

/* Servos 2 and 4 are never commanded and must stay limp throughout. */
static const struct position_round standard_rounds[] = {
    {{{0, 0}, {1, 1}, {3, 127}, {5, 128}, {6, 254}, {7, 255}},
     {0, 1, NO_PULSE, 127, NO_PULSE, 128, 254, 255}},
    {{{0, 255}, {1, 254}, {3, 128}, {5, 127}, {6, 1}, {7, 0}},
     {255, 254, NO_PULSE, 128, NO_PULSE, 127, 1, 0}},
};

/* Full-width pulses end exactly where the next slot begins (servo 7 into the
 * next frame's servo 0); servo 4 at 254 ends 8 us before servo 5 rises. */
static const struct position_round wide_rounds[] = {
    {{{0, 255}, {1, 0}, {4, 254}, {5, 255}, {6, 127}, {7, 255}},
     {255, 0, NO_PULSE, NO_PULSE, 254, 255, 127, 255}},
};

static bool run_rounds(const char *elf, enum pulse_range range, const struct position_round *rounds,
                       size_t round_count)
{
    struct sim_board *board = started_board(elf, false);
    if (!board) {
        return false;
    }
    bool ok = true;
    for (size_t r = 0; r < round_count; ++r) {
        const double done = send_commands(board, rounds[r].commands, 6, 9600);
        /* From one byte time after the last byte ends, every pulse must show the new positions. */
        const uint64_t settled = (uint64_t)(done + frame_cycles(9600));
        ok &= board_run_until(board, settled + MS(200));
        /* At least nine pulses in the 200 ms after settling, each with the expected width and
           period. */
        ok &= check_servos(board, range, rounds[r].expected, settled, 9);
    }
    board_close(board);
    return ok;
}

static bool standard_positions(void)
{
    return run_rounds(standard_elf, STANDARD_RANGE, standard_rounds, 2);
}

static bool wide_positions(void) { return run_rounds(wide_elf, WIDE_RANGE, wide_rounds, 1); }

/* --- resynchronisation --------------------------------------------------------- */

struct resync_case {
    const char *name;
    /* 16 bits wide so FE can be or-ed onto a byte. */
    uint16_t bytes[16];
    size_t count;
    int expected[BOARD_SERVOS];
    size_t pause_before; /* the line is quiet before this byte (0: never) */
    double pause_ms;
};

static const struct resync_case resync_cases[] = {
    {"garbage before a sync is ignored", {0x10, 7, 100, 0, 255, 2, 50}, 7,
     {NO_PULSE, NO_PULSE, 50, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE}, 0, 0},
    {"repeated syncs are one sync", {255, 255, 255, 1, 60}, 5,
     {NO_PULSE, 60, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE}, 0, 0},
    {"a servo number above 7 skips its position, even a 255", {255, 8, 255, 3, 70, 255, 4, 80}, 8,
     {NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, 80, NO_PULSE, NO_PULSE, NO_PULSE}, 0, 0},
    {"a 255 as a position is a position, not a sync", {255, 5, 255, 6, 90, 255, 7, 255}, 8,
     {NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, 255, NO_PULSE, 255}, 0, 0},
    {"a framing error drops the command being received",
     {255, 0, 10, 255, 0, FE | 200, 255, 6, FE | 100, 255, 7, 110, 255, FE | 2, 30, FE | 255}, 16,
     {10, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, 110}, 0, 0},
    {"a sync with a framing error is no sync; the next 255 is", {FE | 255, 4, 20, 255, 3, 40}, 6,
     {NO_PULSE, NO_PULSE, NO_PULSE, 40, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE}, 0, 0},
    {"a command cut by a second of silence is dropped; the next sync is a sync", {255, 3, 255, 0, 127}, 5,
     {127, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE}, 2, 1000},
    {"silence of four byte times inside a command drops it", {255, 5, 200, 255, 6, 30}, 6,
     {NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, 30, NO_PULSE}, 2, 4.2},
    {"silence of two byte times inside a command keeps it", {255, 5, 200, 255, 6, 30}, 6,
     {NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, NO_PULSE, 200, 30, NO_PULSE}, 2, 2.1},
};

static bool run_resync_case(const struct resync_case *c)
{
    struct sim_board *board = started_board(standard_elf, false);
    if (!board) {
        return false;
    }
    /* Without a pause everything goes in one batch; otherwise the bytes from pause_before on start
       pause_ms after the first batch ends. */
    const size_t first = c->pause_before ? c->pause_before : c->count;
    double done = board_send(board, c->bytes, first, 9600, (double)board_cycle(board));
    if (first < c->count) {
        /* At 9600 baud a byte takes about 1.042 ms, so the 4.2 ms pause is about 4.03 byte times
           and the 2.1 ms pause about 2.02. */
        done = board_send(board, c->bytes + first, c->count - first, 9600, done + c->pause_ms * BOARD_HZ / 1000.0);
    }
    const uint64_t settled = (uint64_t)(done + frame_cycles(9600));
    bool ok = board_run_until(board, settled + MS(120));
    /* At least five pulses from one byte time after the last byte. */
    ok &= check_servos(board, STANDARD_RANGE, c->expected, settled, 5);
    board_close(board);
    return ok;
}

/* --- streams at the line's pace -------------------------------------------------- */

static bool run_stream(const uint8_t *stream, size_t length)
{
    /* Only whole three-byte commands are accepted, so command i always ends at byte i + 3. */
    if (length % 3 != 0) {
        fprintf(stderr, "  the stream is %zu bytes, not whole commands\n", length);
        return false;
    }
    struct sim_board *board = started_board(standard_elf, false);
    if (!board) {
        return false;
    }
    uint16_t *bytes = malloc(length * sizeof *bytes);
    struct sent_command *commands = malloc(length / 3 * sizeof *commands);
    size_t command_count = 0;
    const double start = (double)board_cycle(board);
    const double frame = frame_cycles(9600);
    bool ok = true;
    for (size_t i = 0; i < length; i += 3) {
        /* A missing sync is reported, but the stream is still sent and checked. */
        if (stream[i] != 255) {
            fprintf(stderr, "  byte %zu of the stream is %u, not a sync\n", i, stream[i]);
            ok = false;
        }
        /* Commands to servos above 7 are still sent but expect no pulse, so they are not listed. */
        if (stream[i + 1] < BOARD_SERVOS) {
            commands[command_count++] =
                (struct sent_command){stream[i + 1], stream[i + 2], start + (double)(i + 3) * frame};
        }
    }
    /* board_send takes 16-bit bytes, so the stream is widened. */
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = stream[i];
    }
    const double done = board_send(board, bytes, length, 9600, start);
    ok &= board_run_until(board, (uint64_t)done + MS(60));
    ok &= check_follows_commands(board, STANDARD_RANGE, commands, command_count, frame);
    /* Even with every pulse right, a byte that arrived before the one ahead of it was read fails
       the case. */
    if (board_overruns(board) != 0) {
        fprintf(stderr, "  %u bytes would have overrun the chip's receiver\n", board_overruns(board));
        ok = false;
    }
    printf("  %zu commands over %.2f s of line time\n", command_count, (done - start) / BOARD_HZ);
    free(bytes);
    free(commands);
    board_close(board);
    return ok;
}

static bool full_rate_line(void)
{
    /* 9600 baud is 960 bytes a second, 320 three-byte commands, so 640 commands take two seconds. */
    enum { COMMANDS = 640 }; /* two seconds at 320 commands a second */
    uint8_t stream[3 * COMMANDS];
    /* A fixed seed makes the stream the same on every run. */
    uint32_t seed = 12345;
    for (size_t i = 0; i < COMMANDS; ++i) {
        /* The well-known linear congruential step; the servo comes from the bits from 16 up, the
           position from the top eight. */
        seed = seed * 1103515245u + 12345u;
        stream[3 * i] = 255;
        stream[3 * i + 1] = (uint8_t)((seed >> 16) % BOARD_SERVOS);
        stream[3 * i + 2] = (uint8_t)(seed >> 24);
    }
    return run_stream(stream, sizeof stream);
}

static bool exported_demo_sequence(void)
{
    FILE *file = fopen(stream_path, "rb");
    if (!file) {
        fprintf(stderr, "  cannot open %s\n", stream_path);
        return false;
    }
    /* Static, so the 1 MiB buffer is not on the stack; a longer file is cut off there. */
    static uint8_t stream[1 << 20];
    size_t length = fread(stream, 1, sizeof stream, file);
    fclose(file);
    /* The export ends with CR LF, which is not part of the stream and is dropped. */
    if (length < 2 || stream[length - 2] != '\r' || stream[length - 1] != '\n') {
        fprintf(stderr, "  the export does not end with CR LF\n");
        return false;
    }
    return run_stream(stream, length - 2);
}

/* --- the table ------------------------------------------------------------------- */

static unsigned passed, failed;

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}


static void report(const char *name, bool ok, double started)
{
    const double seconds = now_seconds() - started;
    printf("%s  %s (%.1f s)\n", ok ? "ok  " : "FAIL", name, seconds);
    fflush(stdout);
    ok ? ++passed : ++failed;
}

struct named_case {
    const char *name;
    bool (*run)(void);
};

/* Cases with no table of their own; main runs them after the reset and resync tables. */
static const struct named_case cases[] = {
    {"single commands 0, 1, 127, 128, 254, 255 on six servos, then changed", standard_positions},
    {"wide build: 500..2500 us, full-width pulses meeting the next slot", wide_positions},
    {"the line at full rate for 2 s at 9600: every command in the next pulse", full_rate_line},
    {"end to end: the exported demo sequence at 9600", exported_demo_sequence},
};

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s STANDARD_ELF WIDE_ELF FORCED_2400_ELF STREAM_A96\n", argv[0]);
        /* Exit status 2 for wrong usage keeps it apart from 1 for failed cases. */
        return 2;
    }
    standard_elf = argv[1];
    wide_elf = argv[2];
    forced_2400_elf = argv[3];
    stream_path = argv[4];
    const double begin = now_seconds();
    for (size_t i = 0; i < sizeof reset_cases / sizeof *reset_cases; ++i) {
        const double t = now_seconds();
        report(reset_cases[i].name, run_reset_case(&reset_cases[i]), t);
    }
    for (size_t i = 0; i < sizeof resync_cases / sizeof *resync_cases; ++i) {
        const double t = now_seconds();
        report(resync_cases[i].name, run_resync_case(&resync_cases[i]), t);
    }
    for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
        const double t = now_seconds();
        report(cases[i].name, cases[i].run(), t);
    }
    /* The worst errors are gathered by pulse_checks over every case that measured pulses. */
    printf("worst pulse-width error %.3f us, worst period error %.3f us, over %zu pulses; %.1f s\n",
           timing_record.worst_width_error_us, timing_record.worst_period_error_us, timing_record.pulses_checked,
           now_seconds() - begin);
    printf("firmware: %u passed, %u failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
