/*
 * Turns the simulated board's recorded pin edges into pulses per servo and checks them against the
 * widths the positions call for, at a steady period. check_steady holds one servo to one position,
 * check_limp wants no edges at all, and check_follows_commands matches a stream of timed commands
 * pulse by pulse. Every width and period checked feeds timing_record, whose worst errors and pulse
 * count main prints at the end. The checks share one static pulse buffer, which each call fills
 * again.
 */
#include "pulse_checks.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

struct timing_record timing_record;

static double cycles_to_us(double cycles) { return cycles * 1e6 / BOARD_HZ; }

double expected_width_us(enum pulse_range range, uint8_t position)
{
    /* Positions 0 to 255 map linearly: standard 1000 to 2000 us, so 128 wants about 1501.96 us;
       wide 500 to 2500 us, so 127 wants about 1496.08 us. */
    return range == WIDE_RANGE ? 500.0 + position * 2000.0 / 255.0 : 1000.0 + position * 1000.0 / 255.0;
}

size_t servo_pulses(const struct sim_board *board, uint8_t servo, uint64_t from_cycle,
                    struct pulse *out, size_t capacity)
{
    size_t edge_count;
    const struct pin_edge *edges = board_edges(board, &edge_count);
    size_t found = 0;
    /* A fall ends a pulse only after a rise of this servo: a first fall with no rise before it is
       ignored, and a last rise with no fall is a pulse still going and is not returned. */
    bool high = false;
    uint64_t rise = 0;
    for (size_t i = 0; i < edge_count; ++i) {
        if (edges[i].servo != servo) {
            continue;
        }
        if (edges[i].level) {
            high = true;
            rise = edges[i].cycle;
        } else if (high) {
            high = false;
            /* Pulses rising before from_cycle are skipped, and those past capacity are dropped
               without notice while the scan goes on. */
            if (rise >= from_cycle && found < capacity) {
                out[found++] = (struct pulse){rise, edges[i].cycle};
            }
        }
    }
    return found;
}

static bool width_ok(enum pulse_range range, uint8_t servo, const struct pulse *pulse, uint8_t position)
{
    const double width = cycles_to_us((double)(pulse->fall - pulse->rise));
    const double error = fabs(width - expected_width_us(range, position));
    /* Every width checked counts, passing or not, so the summary shows how close the worst came. */
    if (error > timing_record.worst_width_error_us) {
        timing_record.worst_width_error_us = error;
    }
    ++timing_record.pulses_checked;
    if (error > WIDTH_TOLERANCE_US) {
        fprintf(stderr, "  servo %u: pulse at %.1f us is %.3f us wide, position %u wants %.3f\n", servo,
                cycles_to_us((double)pulse->rise), width, position, expected_width_us(range, position));
        return false;
    }
    return true;
}

static bool periods_ok(uint8_t servo, const struct pulse *pulses, size_t count)
{
    /* Rise to rise; with fewer than two pulses there is nothing to check and it passes. */
    for (size_t i = 1; i < count; ++i) {
        const double period = cycles_to_us((double)(pulses[i].rise - pulses[i - 1].rise));
        const double error = fabs(period - PERIOD_US);
        if (error > timing_record.worst_period_error_us) {
            timing_record.worst_period_error_us = error;
        }
        if (error > PERIOD_TOLERANCE_US) {
            fprintf(stderr, "  servo %u: period %.3f us after the pulse at %.1f us\n", servo, period,
                    cycles_to_us((double)pulses[i - 1].rise));
            return false;
        }
    }
    return true;
}

enum { MAX_PULSES = 4096 };
static struct pulse pulse_buffer[MAX_PULSES];

bool check_steady(const struct sim_board *board, enum pulse_range range, uint8_t servo,
                  uint64_t from_cycle, uint8_t position, size_t min_count)
{
    const size_t count = servo_pulses(board, servo, from_cycle, pulse_buffer, MAX_PULSES);
    /* With min_count 0, as after reset, having no pulses at all also passes. */
    if (count < min_count) {
        fprintf(stderr, "  servo %u: %zu pulses, expected at least %zu\n", servo, count, min_count);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!width_ok(range, servo, &pulse_buffer[i], position)) {
            return false;
        }
    }
    return periods_ok(servo, pulse_buffer, count);
}

bool check_limp(const struct sim_board *board, uint8_t servo)
{
    size_t edge_count;
    const struct pin_edge *edges = board_edges(board, &edge_count);
    for (size_t i = 0; i < edge_count; ++i) {
        if (edges[i].servo == servo) {
            fprintf(stderr, "  servo %u: an edge at %.1f us, but it was never commanded\n", servo,
                    cycles_to_us((double)edges[i].cycle));
            return false;
        }
    }
    return true;
}

bool check_follows_commands(const struct sim_board *board, enum pulse_range range,
                            const struct sent_command *commands, size_t count,
                            double frame_cycles)
{
    for (uint8_t servo = 0; servo < BOARD_SERVOS; ++servo) {
        /* Periods are checked over every pulse from cycle 0, before any width. */
        const size_t pulse_count = servo_pulses(board, servo, 0, pulse_buffer, MAX_PULSES);
        if (!periods_ok(servo, pulse_buffer, pulse_count)) {
            return false;
        }
        size_t settled = 0; /* commands ending a frame or more before the rise */
        const struct sent_command *latest = NULL;
        for (size_t p = 0; p < pulse_count; ++p) {
            const double rise = (double)pulse_buffer[p].rise;
            /* Commands must be in order of done_cycle; settled then only moves forward as the
               rises do, and latest is this servo's newest command that ended at least a frame
               before the rise and so must show by now. */
            for (; settled < count && commands[settled].done_cycle + frame_cycles <= rise; ++settled) {
                if (commands[settled].servo == servo) {
                    latest = &commands[settled];
                }
            }
            const double width = cycles_to_us((double)(pulse_buffer[p].fall - pulse_buffer[p].rise));
            const struct sent_command *match = NULL;
            if (latest && fabs(width - expected_width_us(range, latest->position)) <= WIDTH_TOLERANCE_US) {
                match = latest;
            }
            /* A command that ended less than a frame before the rise may already show: with one
               done half a frame before the rise, the pulse may match either it or the one before. */
            for (size_t c = settled; !match && c < count && commands[c].done_cycle <= rise; ++c) {
                if (commands[c].servo == servo &&
                    fabs(width - expected_width_us(range, commands[c].position)) <= WIDTH_TOLERANCE_US) {
                    match = &commands[c];
                }
            }
            if (!match) {
                fprintf(stderr, "  servo %u: pulse at %.1f us is %.3f us wide; the line had sent %s%d\n", servo,
                        cycles_to_us(rise), width, latest ? "position " : "no command ",
                        latest ? latest->position : 0);
                return false;
            }
            /* Called only to record the width error; the match already passed the tolerance. */
            width_ok(range, servo, &pulse_buffer[p], match->position);
        }
        /* The servo's last command must have shown in a pulse, so a servo
         * that never pulses cannot pass. */
        const struct sent_command *last = NULL;
        for (size_t c = 0; c < count; ++c) {
            if (commands[c].servo == servo) {
                last = &commands[c];
            }
        }
        /* The last pulse must rise at least a frame after the servo's last command ends; a servo
           with commands but no pulses fails here. */
        if (last && (pulse_count == 0 ||
                     (double)pulse_buffer[pulse_count - 1].rise < last->done_cycle + frame_cycles)) {
            fprintf(stderr, "  servo %u: no pulse after its last command\n", servo);
            return false;
        }
    }
    return true;
}
