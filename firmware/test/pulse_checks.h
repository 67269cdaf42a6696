/* Reading servo pulses back from the recorded pin edges and checking them. */
#ifndef PULSE_CHECKS_H
#define PULSE_CHECKS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "sim_board.h"

#define WIDTH_TOLERANCE_US 1.0
#define PERIOD_US 20000.0
#define PERIOD_TOLERANCE_US 100.0

enum pulse_range { STANDARD_RANGE, WIDE_RANGE };

struct pulse {
    uint64_t rise;
    uint64_t fall;
};

/* A command as it went over the line, with the end of its last stop bit. */
struct sent_command {
    uint8_t servo;
    uint8_t position;
    double done_cycle;
};

/* The largest errors seen over the whole run, for the report. */
struct timing_record {
    double worst_width_error_us;
    double worst_period_error_us;
    size_t pulses_checked;
};
extern struct timing_record timing_record;

double expected_width_us(enum pulse_range range, uint8_t position);

/* The complete pulses of one servo whose rise is at or after from_cycle. */
size_t servo_pulses(const struct sim_board *board, uint8_t servo, uint64_t from_cycle,
                    struct pulse *out, size_t capacity);

/* Every pulse of the servo from from_cycle on has the position's width and a
 * 20 ms period, and there are at least min_count of them. */
bool check_steady(const struct sim_board *board, enum pulse_range range, uint8_t servo,
                  uint64_t from_cycle, uint8_t position, size_t min_count);

/* No edge at all on the servo's pin. */
bool check_limp(const struct sim_board *board, uint8_t servo);

/* Every pulse shows a command the line had delivered: the latest one for its
 * servo that ended at least one frame before the rise, or one that ended in
 * that last frame. Also checks the widths and periods against the range,
 * and that each servo's last command shows. The run must go on for a few
 * frames after the last command. */
bool check_follows_commands(const struct sim_board *board, enum pulse_range range,
                            const struct sent_command *commands, size_t count,
                            double frame_cycles);

#endif
