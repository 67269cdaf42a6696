/* Where the show lives: built into flash, or in one of two EEPROM banks, and
 * how an upload writes the spare bank without ever touching the show in use. */
#ifndef SHOW_STORE_H
#define SHOW_STORE_H

#include <stdbool.h>
#include <stdint.h>

enum show_source { SHOW_NONE, SHOW_IN_EEPROM, SHOW_IN_FLASH };

enum store_status {
    STORE_OK,
    STORE_TOO_LARGE,     /* begin: the show does not fit a bank */
    STORE_FLASH_SHOW,    /* begin: the flash holds a show, which always wins */
    STORE_NOT_STARTED,   /* data or commit without a begin, or outside the show */
    STORE_BAD_CHECKSUM,  /* commit: what the bank holds does not check out */
};

/* Finds the show to play: a valid one in flash, else the newer valid bank.
 * Reads every byte once; call before the pulses start. */
void store_init(void);

enum show_source store_source(void);
uint16_t store_size(void);
uint8_t store_byte(uint16_t offset); /* of the show in use */
uint16_t store_word(uint16_t offset);

/* The upload. Each call only queues work; store_work does it a little at a
 * time, and store_busy says when the result is final. */
enum store_status store_begin(uint16_t size);
enum store_status store_data(uint16_t offset, const uint8_t *bytes, uint8_t count);
enum store_status store_commit(void);
bool store_uploading(void);
bool store_busy(void);
/* The outcome of the last queued work once store_busy is false. */
enum store_status store_result(void);
/* One EEPROM byte written or a few bytes checked; a few dozen microseconds. */
void store_work(void);

#endif
