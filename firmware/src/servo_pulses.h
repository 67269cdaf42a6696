#ifndef SERVO_PULSES_H
#define SERVO_PULSES_H

#include <stdint.h>

/* The longest the background work passed to pulses_run may take per call,
 * in microseconds: it is only called while the next edge is further away. */
#define PULSES_BACKGROUND_BUDGET_US 60

/* A pulse's width above the narrowest, in timer ticks, over positions 0..255. */
#ifdef WIDE_PULSES
#define PULSES_SPAN_TICKS 4000
#else
#define PULSES_SPAN_TICKS 2000
#endif

/* Makes the servo pins outputs, low, and starts timer 1. The other bits of
 * PORTB and PORTD must already hold their final values: the generator writes
 * both ports whole so that every edge is one instruction. */
void pulses_init(void);

/* The next pulse of this servo that starts after the call has the new width.
 * The first call for a servo starts its pulses. */
void pulses_set_position(uint8_t servo, uint8_t position);

/* The same with the width given in timer ticks (half microseconds at 16 MHz)
 * above the narrowest pulse. */
void pulses_set_width(uint8_t servo, uint16_t ticks_above_min);

/* Slots begun since pulses_run started: slot i belongs to servo i % 8 and
 * starts 2.5 ms after slot i - 1, so it is also the time in 2.5 ms units. */
uint32_t pulses_slots_started(void);

/* Sets PORTB bits outside the servo pins (an LED), now and at every edge. */
void pulses_set_idle_b(uint8_t mask, uint8_t bits);

/* Background work, called only while the next edge is further away than
 * PULSES_BACKGROUND_BUDGET_US; ticks_left is how many half microseconds more
 * it may take in this call. */
typedef void (*pulses_background)(uint16_t ticks_left);

/* Generates the pulses for ever, calling background whenever the next edge is
 * far enough away. */
void pulses_run(pulses_background background) __attribute__((noreturn));

#endif
