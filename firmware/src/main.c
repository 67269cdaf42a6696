/* An eight-servo controller on an ATmega328P: three-byte commands (255,
 * servo 0..7, position 0..255) at 9600 baud, or 2400 with D12 tied to ground
 * at reset, become servo pulses on D2..D9. It also keeps a show sent over the
 * line (or built into the flash image) and plays it alone. */
#include <avr/io.h>
#include <util/delay.h>

#include "board_link.h"
#include "command_parser.h"
#include "servo_pulses.h"
#include "show_format.h"
#include "show_player.h"
#include "show_store.h"

/* Heavier background work (a curve point, a frame's answer) runs only when
 * this much more than the usual budget is left before the next edge. */
#define HEAVY_WORK_TICKS (300 * 2)

static struct command_parser parser;
/* A command whose bytes are further apart than this (from one byte's arrival
 * to the next, timer ticks) is dropped: four byte times, so a line that went
 * quiet mid-command (a host killed after 255, 3) cannot make the next
 * session's sync byte a position. */
static uint16_t silence_limit_ticks;
static uint16_t last_byte_at;

static uint16_t choose_baud(void)
{
#if defined(FORCED_BAUD)
    return FORCED_BAUD;
#else
    /* The jumper on PB4 is read with the internal pull-up, which stays on so
     * an open jumper reads high. */
    DDRB &= (uint8_t)~_BV(PB4);
    PORTB |= _BV(PB4);
    _delay_us(20);
    return (PINB & _BV(PB4)) ? 9600 : 2400;
#endif
}

static void serial_init(uint16_t baud)
{
    const uint32_t divisor = (F_CPU + 8UL * baud) / (16UL * baud) - 1;
    UBRR0 = (uint16_t)divisor;
    UCSR0A = 0;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0);
    /* Timer 1 counts 2 MHz: 10 bits take 20e6 / baud ticks. */
    silence_limit_ticks = (uint16_t)(4 * 20000000UL / baud);
}

/* Takes at most one byte, so it always returns within the pulse generator's
 * background budget. The status must be read before the data it describes.
 * The silence is checked at every call: the calls come far more often than
 * the 16-bit timer wraps. */
static void poll_serial(void)
{
    const uint8_t status = UCSR0A;
    const uint16_t now = TCNT1;
    if (!(status & _BV(RXC0))) {
        if (parser_midway(&parser) && (uint16_t)(now - last_byte_at) > silence_limit_ticks) {
            parser_reset(&parser);
        }
        return;
    }
    const uint8_t byte = UDR0;
    if (parser_midway(&parser) && (uint16_t)(now - last_byte_at) > silence_limit_ticks) {
        parser_reset(&parser);
    }
    last_byte_at = now;
    struct servo_command command;
    switch (parser_take(&parser, byte, status & (_BV(FE0) | _BV(DOR0)), &command)) {
    case PARSED_COMMAND:
        /* Live control always wins over a show. */
        player_stop();
        pulses_set_position(command.servo, command.position);
        break;
    case PARSED_BAD_FRAME:
        link_bad_frame();
        break;
    default:
        break;
    }
}

static void background(uint16_t ticks_left)
{
    poll_serial();
    link_tick();
    player_tick();
    if (ticks_left < HEAVY_WORK_TICKS) {
        return;
    }
    if (store_busy()) {
        store_work();
    } else if (parser.frame_pending) {
        parser.frame_pending = !link_take(&parser.frame);
    } else {
        player_work();
    }
}

int main(void)
{
    const uint16_t baud = choose_baud();
    serial_init(baud);
    parser_reset(&parser);
    store_init();
    link_init(baud);
    pulses_init();
    player_init();
    if (store_source() != SHOW_NONE && (store_byte(SHOW_AT_FLAGS) & SHOW_FLAG_AUTOSTART)) {
        player_start();
    }
    pulses_run(background);
}
