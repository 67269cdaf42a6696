#include "sim_board.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_hex.h>

/* ATmega328P data-space addresses of the receiver's registers. */
enum { PINC_ADDR = 0x26, UCSR0A_ADDR = 0xC0, UCSR0B_ADDR = 0xC1, UBRR0L_ADDR = 0xC4, UBRR0H_ADDR = 0xC5 };
enum { RXEN0_BIT = 4, U2X0_BIT = 1, UDRE0_BIT = 5 };

struct line_byte {
    double done_cycle; /* end of the stop bit */
    uint16_t value;
};

struct pin_hook {
    struct sim_board *board;
    uint8_t servo;
};

struct sim_board {
    avr_t *avr;
    struct pin_hook hooks[BOARD_SERVOS];
    avr_uart_t *uart;
    bool receiver_tuned;
    uint8_t level[BOARD_SERVOS];
    struct pin_edge *edges;
    size_t edge_count, edge_capacity;
    struct line_byte *line;
    size_t line_count, line_capacity, line_next;
    double line_free_cycle;
    unsigned overruns;
    uint8_t output[4096];
    size_t output_count;
    bool jumper_low, start_pressed;
};

static void apply_inputs(struct sim_board *board);

static void on_uart_output(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct sim_board *board = param;
    if (board->output_count < sizeof board->output) {
        board->output[board->output_count++] = (uint8_t)value;
    }
}


/* The simulator calls pin hooks on every port write, changed or not: only
 * changes are edges. */
static void on_pin(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct pin_hook *hook = param;
    struct sim_board *board = hook->board;
    const uint8_t level = value ? 1 : 0;
    if (board->level[hook->servo] == level) {
        return;
    }
    board->level[hook->servo] = level;
    if (board->edge_count == board->edge_capacity) {
        board->edge_capacity = board->edge_capacity ? 2 * board->edge_capacity : 4096;
        board->edges = realloc(board->edges, board->edge_capacity * sizeof *board->edges);
    }
    board->edges[board->edge_count++] =
        (struct pin_edge){.cycle = board->avr->cycle, .servo = hook->servo, .level = level};
}

static avr_uart_t *find_uart(avr_t *avr)
{
    for (avr_io_t *io = avr->io_port; io; io = io->next) {
        if (io->kind && strcmp(io->kind, "uart") == 0) {
            return (avr_uart_t *)io;
        }
    }
    return NULL;
}

static void quiet_logger(avr_t *avr, const int level, const char *format, va_list args)
{
    if (level <= LOG_ERROR) {
        (void)avr;
        vfprintf(stderr, format, args);
    }
}

struct sim_board *board_open(const char *elf_path, bool jumper_low)
{
    avr_global_logger_set(quiet_logger);
    elf_firmware_t firmware;
    memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(elf_path, &firmware) != 0) {
        fprintf(stderr, "cannot read %s\n", elf_path);
        return NULL;
    }
    firmware.frequency = (uint32_t)BOARD_HZ;
    struct sim_board *board = calloc(1, sizeof *board);
    board->avr = avr_make_mcu_by_name("atmega328p");
    avr_init(board->avr);
    board->avr->frequency = (uint32_t)BOARD_HZ;
    avr_load_firmware(board->avr, &firmware);
    board->avr->log = LOG_ERROR;

    /* By default the UART sleeps on every poll of its status register and
     * echoes to the console; a polling firmware would run hundreds of times
     * slower than the chip. */
    uint32_t uart_flags = 0;
    avr_ioctl(board->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &uart_flags);
    board->uart = find_uart(board->avr);

    board->jumper_low = jumper_low;

    avr_irq_register_notify(avr_io_getirq(board->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            on_uart_output, board);
    board_press_start(board, false);

    for (uint8_t servo = 0; servo < BOARD_SERVOS; ++servo) {
        board->hooks[servo] = (struct pin_hook){.board = board, .servo = servo};
        const char port = servo < 6 ? 'D' : 'B';
        const int pin = servo < 6 ? servo + 2 : servo - 6;
        avr_irq_register_notify(avr_io_getirq(board->avr, AVR_IOCTL_IOPORT_GETIRQ(port), pin), on_pin,
                                &board->hooks[servo]);
    }
    return board;
}

void board_close(struct sim_board *board)
{
    if (!board) {
        return;
    }
    avr_terminate(board->avr);
    free(board->avr);
    free(board->edges);
    free(board->line);
    free(board);
}

uint64_t board_cycle(const struct sim_board *board) { return board->avr->cycle; }

/* External levels, not IRQs: the firmware's own port writes would overwrite
 * a raised pin IRQ. A reset clears them. */
static void apply_inputs(struct sim_board *board)
{
    avr_ioport_external_t jumper = {.name = 'B', .mask = 1 << 4, .value = board->jumper_low ? 0 : 1 << 4};
    avr_ioctl(board->avr, AVR_IOCTL_IOPORT_SET_EXTERNAL('B'), &jumper);
}

/* The start input is driven as a pin IRQ, kept at its level on every run
 * step: the simulator's external level does not reach PINC, and the
 * firmware writes PORTC only once. */
static void hold_start_input(struct sim_board *board)
{
    const uint8_t level = board->start_pressed ? 0 : 1;
    if ((board->avr->data[PINC_ADDR] & 1) != level) {
        avr_irq_t *pin = avr_io_getirq(board->avr, AVR_IOCTL_IOPORT_GETIRQ('C'), 0);
        pin->value = !level; /* the simulator drops a raise to the level it last had */
        avr_raise_irq(pin, level);
    }
}

void board_reset(struct sim_board *board)
{
    avr_reset(board->avr);
    apply_inputs(board);
    board->receiver_tuned = false;
    board->line_next = board->line_count;
    board->line_free_cycle = (double)board->avr->cycle;
}

void board_press_start(struct sim_board *board, bool pressed)
{
    board->start_pressed = pressed;
    apply_inputs(board);
}

bool board_led(const struct sim_board *board) { return board->avr->data[0x25] & (1 << 5); }

bool board_load_hex(struct sim_board *board, const char *hex_path)
{
    ihex_chunk_p chunks = NULL;
    const int count = read_ihex_chunks(hex_path, &chunks);
    if (count <= 0) {
        fprintf(stderr, "cannot read %s\n", hex_path);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        memcpy(board->avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
    }
    free_ihex_chunks(chunks);
    return true;
}

size_t board_take_output(struct sim_board *board, uint8_t *out, size_t capacity)
{
    const size_t n = board->output_count < capacity ? board->output_count : capacity;
    memcpy(out, board->output, n);
    memmove(board->output, board->output + n, board->output_count - n);
    board->output_count -= n;
    return n;
}

double board_receiver_baud(const struct sim_board *board)
{
    const uint8_t *data = board->avr->data;
    const unsigned divisor = data[UBRR0L_ADDR] | ((data[UBRR0H_ADDR] & 0x0F) << 8);
    const double samples = (data[UCSR0A_ADDR] >> U2X0_BIT) & 1 ? 8.0 : 16.0;
    return BOARD_HZ / (samples * (divisor + 1));
}

unsigned board_overruns(const struct sim_board *board) { return board->overruns; }

const struct pin_edge *board_edges(const struct sim_board *board, size_t *count)
{
    *count = board->edge_count;
    return board->edges;
}

double board_send(struct sim_board *board, const uint16_t *bytes, size_t count, double baud,
                  double start_cycle)
{
    const double frame_cycles = 10.0 * BOARD_HZ / baud;
    double start = fmax(start_cycle, board->line_free_cycle);
    if (board->line_count + count > board->line_capacity) {
        board->line_capacity = 2 * (board->line_count + count);
        board->line = realloc(board->line, board->line_capacity * sizeof *board->line);
    }
    for (size_t i = 0; i < count; ++i) {
        start += frame_cycles;
        board->line[board->line_count++] = (struct line_byte){.done_cycle = start, .value = bytes[i]};
    }
    board->line_free_cycle = start;
    return start;
}

/* The simulator makes a byte readable cycles_per_byte after it is raised
 * when its FIFO is empty, but at once behind an unread byte. Raising each
 * byte when its stop bit ends, with a short cycles_per_byte, gives the chip's
 * timing in both cases (and replaces the simulator's 11-bit frame, which
 * counts a parity bit that 8N1 does not have). */
static void tune_receiver(struct sim_board *board)
{
    if (board->receiver_tuned || !board->uart || !(board->avr->data[UCSR0B_ADDR] & (1 << RXEN0_BIT))) {
        return;
    }
    board->uart->cycles_per_byte = 16;
    board->receiver_tuned = true;
    /* The chip's transmit register is empty after reset; the simulator's
     * flag is cleared by the firmware's write of UCSR0A, which the chip
     * ignores for that bit. */
    board->avr->data[UCSR0A_ADDR] |= 1 << UDRE0_BIT;
}

static unsigned unread_bytes(const avr_uart_t *uart)
{
    return ((unsigned)uart->input.write + uart_fifo_fifo_size - uart->input.read) & (uart_fifo_fifo_size - 1);
}

static void deliver_due_bytes(struct sim_board *board)
{
    while (board->line_next < board->line_count &&
           board->line[board->line_next].done_cycle <= (double)board->avr->cycle) {
        const uint16_t value = board->line[board->line_next++].value;
        /* The chip holds two received bytes; a third completed byte while
         * both are unread is an overrun. */
        if (board->uart && unread_bytes(board->uart) >= 2) {
            ++board->overruns;
        }
        avr_raise_irq(avr_io_getirq(board->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT),
                      value & LINE_FRAMING_ERROR ? (value & 0xFF) | UART_INPUT_FE : value);
    }
}

bool board_run_until(struct sim_board *board, uint64_t cycle)
{
    while (board->avr->cycle < cycle) {
        tune_receiver(board);
        deliver_due_bytes(board);
        hold_start_input(board);
        const int state = avr_run(board->avr);
        if (state == cpu_Done || state == cpu_Crashed) {
            return false;
        }
    }
    return true;
}
