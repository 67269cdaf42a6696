/* A simulated ATmega328P at 16 MHz running the firmware, with a serial line
 * that delivers bytes at their real bit timing and a recorder of every edge
 * on the eight servo pins. */
#ifndef SIM_BOARD_H
#define SIM_BOARD_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define BOARD_HZ 16000000.0
#define BOARD_SERVOS 8

/* A byte value with this bit set arrives with a framing error. */
#define LINE_FRAMING_ERROR 0x8000

struct sim_board;

struct pin_edge {
    uint64_t cycle;
    uint8_t servo;
    uint8_t level;
};

/* jumper_low holds PB4 (D12) low from reset, as the baud jumper does. */
struct sim_board *board_open(const char *elf_path, bool jumper_low);
void board_close(struct sim_board *board);

/* Runs the chip until its cycle counter reaches `cycle`; false if it stopped. */
bool board_run_until(struct sim_board *board, uint64_t cycle);
uint64_t board_cycle(const struct sim_board *board);

/* Queues bytes on the line at `baud`, 8N1, back to back, the first start bit
 * at `start_cycle` or when the line is next free, whichever is later. Returns
 * the cycle at which the last stop bit ends. */
double board_send(struct sim_board *board, const uint16_t *bytes, size_t count, double baud,
                  double start_cycle);

/* The baud rate the firmware set its receiver to (from UBRR0 and U2X0). */
double board_receiver_baud(const struct sim_board *board);

/* Bytes that would have been lost on the real chip, whose receiver holds two
 * unread bytes (the simulator's holds 64). */
unsigned board_overruns(const struct sim_board *board);

const struct pin_edge *board_edges(const struct sim_board *board, size_t *count);

/* A reset, as the reset button or a port opening gives: the EEPROM keeps its
 * bytes; bytes still queued on the line are dropped. */
void board_reset(struct sim_board *board);

/* Holds A0 (PC0, the show's start input) low while pressed. */
void board_press_start(struct sim_board *board, bool pressed);

/* The LED on D13 (PB5). */
bool board_led(const struct sim_board *board);

/* Replaces the flash with an Intel HEX image (then reset the board). */
bool board_load_hex(struct sim_board *board, const char *hex_path);

/* Bytes the board has sent on its serial line, since the last call. */
size_t board_take_output(struct sim_board *board, uint8_t *out, size_t capacity);

#endif
