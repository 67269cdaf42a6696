/*
 * Turns completed host frames into answer frames queued in a small transmit ring, which link_tick
 * drains one byte per call whenever the transmitter is free. Requests that start stored work
 * (begin, data, commit) set awaiting instead of answering at once; link_tick sends their answer,
 * carrying store_result as the status, once store_busy clears. Other requests and every refusal
 * are answered straight away in link_take.
 */
#include "board_link.h"

#include <avr/io.h>

#include "show_format.h"
#include "show_player.h"
#include "show_store.h"

/* Indices wrap with a mask; head equal to tail means empty, so at most TX_SIZE - 1 bytes are
   queued. */
#define TX_SIZE 64 /* a power of two */

static uint8_t tx[TX_SIZE];
static uint8_t tx_head, tx_tail;
static uint8_t baud_hundreds;
/* An answer that waits for the store to finish: its letter, 0 for none. */
static uint8_t awaiting;
static uint16_t awaiting_offset;

static void put(uint8_t byte)
{
    tx[tx_head] = byte;
    tx_head = (uint8_t)((tx_head + 1) & (TX_SIZE - 1));
}

/* Example: head 5, tail 60 gives (5 - 60) & 63 = 9 bytes queued, so 63 - 9 = 54 free. */
static uint8_t tx_free(void) { return (uint8_t)(TX_SIZE - 1 - ((tx_head - tx_tail) & (TX_SIZE - 1))); }

static uint16_t crc_put(uint16_t crc, uint8_t byte)
{
    put(byte);
    return crc16_update(crc, byte);
}

/* Writes 6 + length bytes with no space check, so callers test tx_free first; the CRC starts at
   0xFFFF and covers type, length and payload, as the parser checks it. */
static void answer(uint8_t type, const uint8_t *payload, uint8_t length)
{
    put(FRAME_MARK_1);
    put(FRAME_MARK_2);
    uint16_t crc = crc_put(0xFFFF, type);
    crc = crc_put(crc, length);
    for (uint8_t i = 0; i < length; ++i) {
        crc = crc_put(crc, payload[i]);
    }
    put((uint8_t)(crc >> 8));
    put((uint8_t)crc);
}

void link_init(uint16_t baud)
{
    /* Example: 9600 is reported as 96. */
    baud_hundreds = (uint8_t)(baud / 100);
    UCSR0B |= _BV(TXEN0);
}

void link_bad_frame(void)
{
    /* This answer takes 6 bytes; with too little room it is dropped rather than delayed. */
    if (tx_free() >= 8) {
        answer(ANSWER_BAD_FRAME, 0, 0);
    }
}

/* Little-endian, as the show format stores words. */
static uint16_t word_at(const uint8_t *bytes) { return (uint16_t)(bytes[0] | (uint16_t)bytes[1] << 8); }

static void answer_info(void)
{
    const uint16_t steps = store_source() == SHOW_NONE ? 0 : store_word(SHOW_AT_STEPS);
    const uint8_t info[] = {FIRMWARE_VERSION_MAJOR,
                            FIRMWARE_VERSION_MINOR,
                            LINK_PROTOCOL_VERSION,
                            baud_hundreds,
                            (uint8_t)store_source(),
                            (uint8_t)steps,
                            (uint8_t)(steps >> 8),
                            (uint8_t)EEPROM_STEP_CAPACITY,
                            (uint8_t)(EEPROM_STEP_CAPACITY >> 8),
                            player_playing()};
    answer('i', info, sizeof info);
}

static void answer_read(const uint8_t *payload)
{
    const uint16_t offset = word_at(payload);
    uint8_t count = payload[2];
    const uint16_t size = store_size();
    /* Capped so that two offset bytes plus the data fit bytes[34]; example: size 100, offset 90,
       count 32 gives 10. */
    if (count > 32) {
        count = 32;
    }
    if (offset >= size) {
        count = 0;
    } else if (count > size - offset) {
        count = (uint8_t)(size - offset);
    }
    uint8_t bytes[34] = {payload[0], payload[1]};
    for (uint8_t i = 0; i < count; ++i) {
        bytes[2 + i] = store_byte(offset + i);
    }
    answer('r', bytes, (uint8_t)(2 + count));
}

bool link_take(const struct board_frame *frame)
{
    /* The longest answer, a read, takes 40 bytes; a false return leaves the frame pending, so
       background offers it again later. */
    if (awaiting || store_busy() || tx_free() < 48) {
        return false;
    }
    const uint8_t *p = frame->payload;
    switch (frame->type) {
    case REQUEST_INFO:
        answer_info();
        break;
    case REQUEST_BEGIN:
        player_stop();
        if (frame->length < 2 || store_begin(word_at(p)) != STORE_OK) {
            const uint8_t status = frame->length < 2 ? STORE_NOT_STARTED : (uint8_t)store_result();
            answer('b', &status, 1);
        } else {
            awaiting = 'b';
        }
        break;
    case REQUEST_DATA:
        /* The offset is echoed even on failure, as 0 when the frame is too short. */
        awaiting_offset = frame->length >= 2 ? word_at(p) : 0;
        if (frame->length < 2 || store_data(awaiting_offset, p + 2, (uint8_t)(frame->length - 2)) != STORE_OK) {
            const uint8_t status[] = {(uint8_t)awaiting_offset, (uint8_t)(awaiting_offset >> 8), STORE_NOT_STARTED};
            answer('d', status, sizeof status);
        } else {
            awaiting = 'd';
        }
        break;
    case REQUEST_COMMIT:
        if (store_commit() != STORE_OK) {
            const uint8_t status = STORE_NOT_STARTED;
            answer('c', &status, 1);
        } else {
            awaiting = 'c';
        }
        break;
    case REQUEST_READ:
        if (frame->length < 3) {
            /* A short read is consumed without any answer. */
            return true;
        }
        answer_read(p);
        break;
    case REQUEST_PLAY: {
        player_start();
        const uint8_t status = player_playing() ? STORE_OK : STORE_NOT_STARTED;
        answer('p', &status, 1);
        break;
    }
    default:
        answer(ANSWER_UNKNOWN, &frame->type, 1);
        break;
    }
    return true;
}

void link_tick(void)
{
    if (awaiting && !store_busy()) {
        const uint8_t status = (uint8_t)store_result();
        if (awaiting == 'd') {
            const uint8_t bytes[] = {(uint8_t)awaiting_offset, (uint8_t)(awaiting_offset >> 8), status};
            answer('d', bytes, sizeof bytes);
        } else {
            answer(awaiting, &status, 1);
        }
        awaiting = 0;
    }
    /* Only one byte per call, so each call stays within the pulse generator's background budget. */
    if (tx_head != tx_tail && (UCSR0A & _BV(UDRE0))) {
        UDR0 = tx[tx_tail];
        tx_tail = (uint8_t)((tx_tail + 1) & (TX_SIZE - 1));
    }
}
