#include "show_player.h"

#include <avr/io.h>
#include <stdint.h>

#include "command_parser.h"
#include "servo_pulses.h"
#include "show_format.h"
#include "show_store.h"

/* Show time runs in 2.5 ms units, the pulse slots: a servo's pulse in frame f
 * is at unit 8 f + servo, and a step time of h hundredths lasts 4 h units, so
 * step boundaries never drift from the step times. */
#define UNITS_PER_HUNDREDTH 4
#define NEVER 0xFFFFFFFFUL

#define BUTTON_BIT _BV(PC0)
#define LED_BIT _BV(PB5)
#define DEBOUNCE_SLOTS 8 /* 20 ms */

/* One servo's place in the show. Each servo keeps its own, as the servos
 * pulse at different times and cross a step boundary one after another. */
struct track {
    uint32_t base;       /* slot at which this servo's round began */
    uint32_t move_start; /* show units */
    uint32_t move_end;
    uint32_t done_slot; /* the slot whose width has been set */
    uint16_t next_step; /* where the next move starts */
    uint16_t rounds;    /* rounds finished */
    uint8_t code;
    bool done;
    /* position = x0 + a s(u) + b (u (1 - u))^2, u = units into the move * inv,
     * s(u) = u for code 1, 3u^2 - 2u^3 otherwise. */
    float x0, a, b, inv;
};

static struct track tracks[SERVO_COUNT];
static bool playing;
static uint8_t next_servo;
static uint16_t steps, loops;
static uint32_t total_units, round_units;
static bool end_home;

static uint32_t button_slot;
static uint8_t button_count;
static bool button_low, button_armed = true;

static uint16_t step_offset(uint16_t step) { return SHOW_HEADER_SIZE + step * STEP_SIZE; }
static uint8_t step_code(uint16_t step) { return store_byte(step_offset(step) + STEP_AT_CODE); }
static uint16_t step_time(uint16_t step) { return store_word(step_offset(step) + STEP_AT_TIME); }
static uint8_t step_position(uint16_t step, uint8_t servo)
{
    return store_byte(step_offset(step) + STEP_AT_POSITIONS + servo);
}

static bool is_move_code(uint8_t code) { return code >= 1 && code <= 3; }

/* The moves as the editor's generator walks them: a column whose code is no
 * move is passed over and takes no time. */
static uint16_t next_move_from(uint16_t step)
{
    while (step + 1 < steps && !is_move_code(step_code(step))) {
        ++step;
    }
    return step;
}

static bool move_fits(uint16_t step)
{
    return step + 1 < steps && (step_code(step) != 3 || step + 2 < steps);
}

static uint32_t show_units(void)
{
    uint32_t units = 0;
    for (uint16_t step = next_move_from(0); move_fits(step); step = next_move_from(step)) {
        const uint8_t code = step_code(step);
        units += (uint32_t)UNITS_PER_HUNDREDTH * step_time(step);
        if (code == 3) {
            units += (uint32_t)UNITS_PER_HUNDREDTH * step_time(step + 1);
        }
        step += code == 3 ? 2 : 1;
    }
    return units;
}

static void update_led(void)
{
    uint8_t on = store_source() != SHOW_NONE;
    if (playing) {
        on = (uint8_t)(pulses_slots_started() >> 6) & 1; /* 160 ms on, 160 ms off */
    }
    pulses_set_idle_b(LED_BIT, on ? LED_BIT : 0);
}

void player_init(void)
{
    DDRC &= (uint8_t)~BUTTON_BIT;
    PORTC |= BUTTON_BIT;
    DDRB |= LED_BIT;
    update_led();
}

bool player_playing(void) { return playing; }

void player_stop(void)
{
    playing = false;
    update_led();
}

static void restart_track(struct track *t)
{
    t->move_end = 0;
    t->next_step = 0;
}

void player_start(void)
{
    if (store_source() == SHOW_NONE || store_uploading()) {
        return;
    }
    steps = store_word(SHOW_AT_STEPS);
    loops = store_word(SHOW_AT_LOOPS);
    end_home = store_byte(SHOW_AT_FLAGS) & SHOW_FLAG_END_HOME;
    total_units = show_units();
    /* Milliseconds to units, rounded. */
    round_units = total_units + ((uint32_t)store_word(SHOW_AT_PAUSE) * 2 + 2) / 5;
    if (round_units == 0) {
        loops = 1; /* a show of no time plays once, not endlessly */
    }
    /* Round 1 begins at servo 0's slot a frame or two ahead: time enough to
     * work out every servo's first width. */
    const uint32_t base = (pulses_slots_started() & ~(uint32_t)7) + 2 * SERVO_COUNT;
    for (uint8_t servo = 0; servo < SERVO_COUNT; ++servo) {
        struct track *t = &tracks[servo];
        t->base = base;
        t->done_slot = NEVER;
        t->rounds = 0;
        t->done = false;
        restart_track(t);
    }
    playing = true;
    update_led();
}

static void load_move(struct track *t, uint8_t servo)
{
    const uint16_t step = next_move_from(t->next_step);
    t->move_start = t->move_end;
    t->b = 0;
    t->inv = 0;
    if (!move_fits(step)) {
        /* After the last move the servo holds the last step. */
        t->code = 1;
        t->x0 = step_position(steps - 1, servo);
        t->a = 0;
        t->move_end = NEVER;
        return;
    }
    const uint8_t code = step_code(step);
    const uint16_t first = step_time(step);
    const float x0 = step_position(step, servo);
    const float to_next = step_position(step + 1, servo) - x0;
    uint32_t units = (uint32_t)UNITS_PER_HUNDREDTH * first;
    t->code = code;
    t->x0 = x0;
    if (code == 3) {
        const uint16_t second = step_time(step + 1);
        units += (uint32_t)UNITS_PER_HUNDREDTH * second;
        /* The curve's own times have a floor of one hundredth each. */
        const uint16_t h1 = first ? first : 1;
        const uint16_t h2 = h1 + (second ? second : 1);
        const float u1 = (float)h1 / (float)h2;
        const float w1 = u1 * (1 - u1);
        t->a = step_position(step + 2, servo) - x0;
        /* Through the middle step at u1 with zero speed at both ends. */
        t->b = (to_next - t->a * u1 * u1 * (3 - 2 * u1)) / (w1 * w1);
        t->inv = 1.0f / ((float)UNITS_PER_HUNDREDTH * h2);
        t->next_step = step + 2;
    } else {
        t->a = to_next;
        if (units) {
            t->inv = 1.0f / (float)units;
        }
        t->next_step = step + 1;
    }
    t->move_end = t->move_start + units;
}

static uint16_t width_at(const struct track *t, uint32_t unit)
{
    float u = (float)(unit - t->move_start) * t->inv;
    if (u > 1) {
        u = 1;
    }
    float x = t->x0 + t->a * (t->code == 1 ? u : u * u * (3 - 2 * u));
    if (t->code == 3) {
        const float w = u * (1 - u);
        x += t->b * w * w;
    }
    if (x < 0) {
        x = 0;
    } else if (x > 255) {
        x = 255;
    }
    return (uint16_t)(x * (PULSES_SPAN_TICKS / 255.0f) + 0.5f);
}

/* Brings one servo a step closer to having its next pulse's width; true when
 * it did something that took time. */
static bool work_on(uint8_t servo)
{
    struct track *t = &tracks[servo];
    const uint32_t now = pulses_slots_started();
    const uint32_t slot = now + (uint8_t)((servo - now) & 7);
    if (t->done || t->done_slot == slot || (int32_t)(slot - t->base) < 0) {
        return false;
    }
    const uint32_t unit = slot - t->base;
    const bool more = loops == 0 || t->rounds + 1 < loops;
    if (more && unit >= round_units) {
        t->base += round_units;
        ++t->rounds;
        restart_track(t);
        return true;
    }
    if (!more && unit >= total_units && end_home) {
        pulses_set_position(servo, store_byte(SHOW_AT_HOME + servo));
        t->done = true;
        return true;
    }
    if (unit >= t->move_end) {
        load_move(t, servo);
        return true;
    }
    pulses_set_width(servo, width_at(t, unit));
    t->done_slot = slot;
    t->done = !more && unit >= total_units;
    return true;
}

void player_work(void)
{
    if (!playing) {
        return;
    }
    bool all_done = true;
    for (uint8_t i = 0; i < SERVO_COUNT; ++i) {
        const uint8_t servo = next_servo;
        next_servo = (uint8_t)((next_servo + 1) & 7);
        if (work_on(servo)) {
            return;
        }
        all_done &= tracks[servo].done;
    }
    if (all_done) {
        player_stop();
    }
}

static void read_button(void)
{
    const uint32_t now = pulses_slots_started();
    if (now == button_slot) {
        return;
    }
    button_slot = now;
    const bool low = !(PINC & BUTTON_BIT);
    button_count = low != button_low ? 0 : button_count < DEBOUNCE_SLOTS ? button_count + 1 : button_count;
    button_low = low;
    if (button_count < DEBOUNCE_SLOTS) {
        return;
    }
    if (low && button_armed) {
        button_armed = false;
        if (!playing) {
            player_start();
        }
    } else if (!low) {
        button_armed = true;
    }
}

void player_tick(void)
{
    read_button();
    update_led();
}
