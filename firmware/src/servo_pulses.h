#ifndef SERVO_PULSES_H
#define SERVO_PULSES_H

#include <stdint.h>

/* The longest the background work passed to pulses_run may take per call,
 * in microseconds: it is only called while the next edge is further away. */
#define PULSES_BACKGROUND_BUDGET_US 60

/* Makes the servo pins outputs, low, and starts timer 1. The other bits of
 * PORTB and PORTD must already hold their final values: the generator writes
 * both ports whole so that every edge is one instruction. */
void pulses_init(void);

/* The next pulse of this servo that starts after the call has the new width.
 * The first call for a servo starts its pulses. */
void pulses_set_position(uint8_t servo, uint8_t position);

/* Generates the pulses for ever, calling background whenever the next edge is
 * far enough away. */
void pulses_run(void (*background)(void)) __attribute__((noreturn));

#endif
