#include "servo_pulses.h"

#include <avr/io.h>
#include <stdbool.h>

#include "command_parser.h"

/* Timer 1 runs free at F_CPU / 8, two ticks a microsecond at 16 MHz. Times
 * are 16-bit counter values compared with wrap-around arithmetic. */
#define TICKS_PER_US (F_CPU / 8000000UL)
#define FRAME_TICKS ((uint16_t)(20000 * TICKS_PER_US))
/* Each servo pulses in its own fixed 2.5 ms slot of the 20 ms frame, so its
 * period never depends on what the other servos do. */
#define SLOT_TICKS ((uint16_t)(FRAME_TICKS / SERVO_COUNT))
/* Background work stops this long before an edge, so it never delays one. */
#define GUARD_TICKS ((int16_t)((PULSES_BACKGROUND_BUDGET_US + 20) * TICKS_PER_US))

#ifdef WIDE_PULSES
#define MIN_WIDTH_TICKS ((uint16_t)(500 * TICKS_PER_US))
#define SPAN_PER_250 16 /* 2000 us over the range */
#else
#define MIN_WIDTH_TICKS ((uint16_t)(1000 * TICKS_PER_US))
#define SPAN_PER_250 8 /* 1000 us over the range */
#endif

/* Servos 0..5 are on PD2..PD7, servos 6 and 7 on PB0 and PB1. */
#define SERVO_PINS_D 0xFC
#define SERVO_PINS_B 0x03

static uint16_t width_ticks[SERVO_COUNT];
static uint8_t commanded; /* one bit per servo; a servo never commanded stays limp */
static uint32_t slots_started;
/* What the ports hold between pulses; every edge writes them whole. */
static uint8_t idle_d, idle_b;

void pulses_init(void)
{
    PORTD &= (uint8_t)~SERVO_PINS_D;
    PORTB &= (uint8_t)~SERVO_PINS_B;
    DDRD |= SERVO_PINS_D;
    DDRB |= SERVO_PINS_B;
    TCCR1A = 0;
    TCCR1B = _BV(CS11);
}

void pulses_set_position(uint8_t servo, uint8_t position)
{
    /* position * span / 255 rounded, kept in 16 bits:
     * span / 255 = SPAN_PER_250 * 50 / 51, so it is s - s / 51 with s = SPAN_PER_250 * position
     * (s / 51 never falls on a half, as 51 is odd). */
    uint16_t scaled = (uint16_t)SPAN_PER_250 * position;
    pulses_set_width(servo, scaled - (scaled + 25) / 51);
}

void pulses_set_width(uint8_t servo, uint16_t ticks_above_min)
{
    width_ticks[servo] = MIN_WIDTH_TICKS + ticks_above_min;
    commanded |= (uint8_t)(1 << servo);
}

uint32_t pulses_slots_started(void) { return slots_started; }

void pulses_set_idle_b(uint8_t mask, uint8_t bits)
{
    idle_b = (uint8_t)((idle_b & ~mask) | (bits & mask));
    PORTB = (uint8_t)((PORTB & ~mask) | (bits & mask));
}

/* Arms the compare flag for `when` and runs background work while the edge is
 * still far away. */
static void idle_until_near(uint16_t when, pulses_background background)
{
    OCR1A = when;
    TIFR1 = _BV(OCF1A);
    int16_t left;
    while ((left = (int16_t)(when - TCNT1)) > GUARD_TICKS) {
        background((uint16_t)(left - GUARD_TICKS));
    }
}

/* A tight poll of the compare flag: the edge comes within three cycles of the
 * match, with no interrupt latency to vary it. */
static inline void spin_until_due(void)
{
    while (!(TIFR1 & _BV(OCF1A))) {
    }
}

void pulses_run(pulses_background background)
{
    idle_d = PORTD;
    idle_b = PORTB;
    uint16_t slot_start = TCNT1 + SLOT_TICKS;
    for (;;) {
        for (uint8_t servo = 0; servo < SERVO_COUNT; ++servo) {
            idle_until_near(slot_start, background);
            const bool pulsing = commanded & (uint8_t)(1 << servo);
            uint8_t rise_d = idle_d;
            uint8_t rise_b = idle_b;
            if (pulsing) {
                if (servo < 6) {
                    rise_d |= (uint8_t)(1 << (servo + 2));
                } else {
                    rise_b |= (uint8_t)(1 << (servo - 6));
                }
            }
            spin_until_due();
            PORTD = rise_d;
            PORTB = rise_b;
            ++slots_started;

            const uint16_t next_slot = slot_start + SLOT_TICKS;
            if (pulsing) {
                /* The width is taken at the rise, so a command never cuts a pulse short. */
                const uint16_t fall = slot_start + width_ticks[servo];
                /* A full-width wide pulse ends exactly at the next slot, whose
                 * own write brings this pin low. */
                if (fall != next_slot) {
                    idle_until_near(fall, background);
                    /* In registers before the spin, so the edge is two plain writes. */
                    const uint8_t fall_d = idle_d;
                    const uint8_t fall_b = idle_b;
                    spin_until_due();
                    PORTD = fall_d;
                    PORTB = fall_b;
                }
            }
            slot_start = next_slot;
        }
    }
}
