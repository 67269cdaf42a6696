/* How a show is laid out, in the EEPROM and in flash alike. Multi-byte
 * numbers are little-endian except the checksum, which is high byte first. */
#ifndef SHOW_FORMAT_H
#define SHOW_FORMAT_H

#define SHOW_MAGIC 0x4B
#define SHOW_FORMAT_VERSION 1

#define SHOW_AT_MAGIC 0      /* written last, so a half-written show is never taken */
#define SHOW_AT_GENERATION 1 /* set by the board: the newer of two stored shows wins */
#define SHOW_AT_CRC 2        /* CRC-16 (0x1021, from 0xFFFF) of everything from SHOW_AT_FORMAT on */
#define SHOW_AT_FORMAT 4
#define SHOW_AT_FLAGS 5
#define SHOW_AT_STEPS 6
#define SHOW_AT_LOOPS 8      /* rounds to play; 0 plays for ever */
#define SHOW_AT_PAUSE 10     /* milliseconds between rounds */
#define SHOW_AT_HOME 12      /* eight home positions */
#define SHOW_HEADER_SIZE 20

/* Each step: its interpolation code, its step time in hundredths of a
 * second, the eight positions. */
#define STEP_AT_CODE 0
#define STEP_AT_TIME 1
#define STEP_AT_POSITIONS 3
#define STEP_SIZE 11

#define SHOW_FLAG_AUTOSTART 0x01
#define SHOW_FLAG_END_HOME 0x02

/* Two EEPROM banks: an upload goes to the one not in use, so a cut upload
 * leaves the other show whole. */
#define EEPROM_BANK_SIZE 512
#define EEPROM_STEP_CAPACITY ((EEPROM_BANK_SIZE - SHOW_HEADER_SIZE) / STEP_SIZE)

/* A show built into the flash image sits here, after the firmware and below
 * the largest usual bootloader (2 KB at 0x7800). */
#define FLASH_SHOW_ADDRESS 0x2000
#define FLASH_SHOW_END 0x7800

#endif
