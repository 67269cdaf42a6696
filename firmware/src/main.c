/* An eight-servo controller on an ATmega328P: three-byte commands (255,
 * servo 0..7, position 0..255) at 9600 baud, or 2400 with D12 tied to ground
 * at reset, become servo pulses on D2..D9. */
#include <avr/io.h>
#include <util/delay.h>

#include "command_parser.h"
#include "servo_pulses.h"

static struct command_parser parser;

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
}

/* Takes at most one byte, so it always returns within the pulse generator's
 * background budget. The status must be read before the data it describes. */
static void poll_serial(void)
{
    const uint8_t status = UCSR0A;
    if (!(status & _BV(RXC0))) {
        return;
    }
    const uint8_t byte = UDR0;
    struct servo_command command;
    if (parser_take(&parser, byte, status & (_BV(FE0) | _BV(DOR0)), &command)) {
        pulses_set_position(command.servo, command.position);
    }
}

int main(void)
{
    serial_init(choose_baud());
    parser_reset(&parser);
    pulses_init();
    pulses_run(poll_serial);
}
