/*
 * Chooses the show to play at start-up and writes a new one into the EEPROM bank not in use.
 * store_init checks the flash copy, then both banks, by header and CRC, and sets source, show_base
 * and show_size, which store_byte and store_word then read through. An upload runs store_begin,
 * then store_data calls, then store_commit; each only fills the upload state, and store_work,
 * called over and over, writes one queued byte or checks a few bank bytes per call. A bank gets
 * its magic byte only after its CRC checks out, and only then does use_bank switch to it.
 */
#include "show_store.h"

#include <avr/eeprom.h>
#include <avr/pgmspace.h>

#include "command_parser.h"
#include "show_format.h"

/* Most bytes one store_data call can queue; a longer count is refused. */
#define WRITE_BUFFER 32
/* Bank bytes fed to the CRC per store_work call during a commit, which keeps each call short. */
#define CHECK_BYTES_PER_CALL 8

static enum show_source source;
static uint16_t show_base; /* EEPROM or flash address of byte 0 */
static uint16_t show_size;
/* Bank 0 or 1; an upload goes to the other one, active_bank ^ 1. */
static uint8_t active_bank; /* meaningful for SHOW_IN_EEPROM */

/* Upload state, shared by the calls that queue work and by store_work, which does it. started
   stays true after a failed check, so data can be sent again and committed again without a new
   begin. */
static struct {
    bool started;
    uint8_t bank;
    uint16_t size;
    uint8_t generation;
    /* queued writes */
    uint16_t write_address;
    /* written counts the queued bytes already put into the EEPROM; the queue is empty once it
       reaches write_count. */
    uint8_t write_count, written;
    uint8_t buffer[WRITE_BUFFER];
    /* the commit's check of the whole bank */
    bool checking;
    bool activating; /* the magic is being written: then the bank is the show */
    /* checked is the next bank offset to feed the CRC; it starts at SHOW_AT_FORMAT, as in
       valid_show. */
    uint16_t checked, crc, expected_crc;
    enum store_status result;
} upload;

typedef uint8_t (*byte_reader)(uint16_t address);

static uint8_t eeprom_byte(uint16_t address) { return eeprom_read_byte((const uint8_t *)address); }
static uint8_t flash_byte(uint16_t address) { return pgm_read_byte(address); }

static uint16_t read_word(byte_reader read, uint16_t address)
{
    /* Low byte first; the stored CRC is read the other way round, high byte first. */
    return (uint16_t)(read(address) | (uint16_t)read(address + 1) << 8);
}

static uint16_t declared_size(byte_reader read, uint16_t base)
{
    /* Size in bytes from the header's step count; it can only be relied on once header_sane has
       bounded that count. */
    return SHOW_HEADER_SIZE + STEP_SIZE * read_word(read, base + SHOW_AT_STEPS);
}

/* A header that can be believed before its checksum is computed. */
static bool header_sane(byte_reader read, uint16_t base, uint16_t limit)
{
    const uint16_t steps = read_word(read, base + SHOW_AT_STEPS);
    /* The step bound keeps declared_size within limit, so the CRC loop never reads past the bank
       or flash area; a count of zero is no show. */
    return read(base + SHOW_AT_MAGIC) == SHOW_MAGIC && read(base + SHOW_AT_FORMAT) == SHOW_FORMAT_VERSION &&
           steps >= 1 && steps <= (limit - SHOW_HEADER_SIZE) / STEP_SIZE;
}

static uint16_t stored_crc(byte_reader read, uint16_t base)
{
    return (uint16_t)((uint16_t)read(base + SHOW_AT_CRC) << 8 | read(base + SHOW_AT_CRC + 1));
}

static bool valid_show(byte_reader read, uint16_t base, uint16_t limit)
{
    if (!header_sane(read, base, limit)) {
        return false;
    }
    const uint16_t size = declared_size(read, base);
    uint16_t crc = 0xFFFF;
    /* The CRC starts at SHOW_AT_FORMAT, so bytes ahead of that offset are outside it; check_some
       uses the same start and seed. */
    for (uint16_t i = SHOW_AT_FORMAT; i < size; ++i) {
        crc = crc16_update(crc, read(base + i));
    }
    return crc == stored_crc(read, base);
}

static void use_bank(uint8_t bank)
{
    source = SHOW_IN_EEPROM;
    active_bank = bank;
    show_base = (uint16_t)bank * EEPROM_BANK_SIZE;
    show_size = declared_size(eeprom_byte, show_base);
}

void store_init(void)
{
    source = SHOW_NONE;
    /* A valid flash show wins over anything in the EEPROM, and store_begin then refuses uploads. */
    if (valid_show(flash_byte, FLASH_SHOW_ADDRESS, FLASH_SHOW_END - FLASH_SHOW_ADDRESS)) {
        source = SHOW_IN_FLASH;
        show_base = FLASH_SHOW_ADDRESS;
        show_size = declared_size(flash_byte, show_base);
        return;
    }
    const bool valid0 = valid_show(eeprom_byte, 0, EEPROM_BANK_SIZE);
    const bool valid1 = valid_show(eeprom_byte, EEPROM_BANK_SIZE, EEPROM_BANK_SIZE);
    if (valid0 && valid1) {
        /* The bank written last carries the generation after the other's. */
        const uint8_t g0 = eeprom_byte(SHOW_AT_GENERATION);
        const uint8_t g1 = eeprom_byte(EEPROM_BANK_SIZE + SHOW_AT_GENERATION);
        /* Generations wrap, so the difference is taken in eight bits: g0 255 and g1 0 give 1 and
           pick bank 1; g0 3 and g1 2 give 255 and pick bank 0. Any difference other than 1 picks
           bank 0. */
        use_bank((uint8_t)(g1 - g0) == 1 ? 1 : 0);
    } else if (valid0 || valid1) {
        use_bank(valid1 ? 1 : 0);
    }
}

enum show_source store_source(void) { return source; }
uint16_t store_size(void) { return source == SHOW_NONE ? 0 : show_size; }

uint8_t store_byte(uint16_t offset)
{
    return source == SHOW_IN_FLASH ? flash_byte(show_base + offset) : eeprom_byte(show_base + offset);
}

uint16_t store_word(uint16_t offset) { return (uint16_t)(store_byte(offset) | (uint16_t)store_byte(offset + 1) << 8); }

static void queue_write(uint16_t offset, const uint8_t *bytes, uint8_t count)
{
    /* Replaces whatever is still queued, so each call must wait until store_busy is false or
       earlier bytes are lost. */
    upload.write_address = (uint16_t)upload.bank * EEPROM_BANK_SIZE + offset;
    for (uint8_t i = 0; i < count; ++i) {
        upload.buffer[i] = bytes[i];
    }
    upload.write_count = count;
    upload.written = 0;
}

enum store_status store_begin(uint16_t size)
{
    if (source == SHOW_IN_FLASH) {
        /* Storing the status in result as well lets store_result report a refusal the same way as
           queued work. */
        return upload.result = STORE_FLASH_SHOW;
    }
    /* At least a header and one step, at most one bank. */
    if (size < SHOW_HEADER_SIZE + STEP_SIZE || size > EEPROM_BANK_SIZE) {
        return upload.result = STORE_TOO_LARGE;
    }
    upload.started = true;
    upload.checking = false;
    /* The bank not in use; with no EEPROM show, bank 0. */
    upload.bank = source == SHOW_IN_EEPROM ? (uint8_t)(active_bank ^ 1) : 0;
    upload.size = size;
    /* One past the active bank's generation, wrapping from 255 to 0, so store_init takes this bank
       as the newer one once both are valid. */
    upload.generation = source == SHOW_IN_EEPROM ? (uint8_t)(eeprom_byte(show_base + SHOW_AT_GENERATION) + 1) : 0;
    /* The spare bank stops being a show before any of it changes. */
    const uint8_t erased = 0xFF;
    /* With the magic erased first, a reset in the middle of an upload leaves a bank that
       header_sane rejects, while the active bank is never written. */
    queue_write(SHOW_AT_MAGIC, &erased, 1);
    return upload.result = STORE_OK;
}

enum store_status store_data(uint16_t offset, const uint8_t *bytes, uint8_t count)
{
    /* offset > size is tested first, so size - offset cannot wrap: with size 100, offset 90 and
       count 20, 20 > 10 refuses it. Data out of range is reported as STORE_NOT_STARTED. */
    if (!upload.started || count > WRITE_BUFFER || offset > upload.size || count > upload.size - offset) {
        return upload.result = STORE_NOT_STARTED;
    }
    queue_write(offset, bytes, count);
    /* The magic waits for the commit; the generation is the board's. */
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t at = offset + i;
        /* Whatever the sender puts at these two offsets, the magic stays erased until check_some
           writes it, and the generation is the one store_begin chose. */
        if (at == SHOW_AT_MAGIC) {
            upload.buffer[i] = 0xFF;
        } else if (at == SHOW_AT_GENERATION) {
            upload.buffer[i] = upload.generation;
        }
    }
    return upload.result = STORE_OK;
}

enum store_status store_commit(void)
{
    if (!upload.started) {
        return upload.result = STORE_NOT_STARTED;
    }
    /* Only arms the check; store_work runs it and sets the result. */
    upload.checking = true;
    upload.checked = SHOW_AT_FORMAT;
    upload.crc = 0xFFFF;
    upload.result = STORE_OK;
    return STORE_OK;
}

bool store_uploading(void) { return upload.started; }
/* Reading the EEPROM while it writes would stall until the write ends. */
bool store_busy(void)
{
    return upload.written < upload.write_count || upload.checking || upload.activating || !eeprom_is_ready();
}
enum store_status store_result(void) { return upload.result; }

/* Checks the bank a few bytes at a time; at the end writes the magic. */
static void check_some(void)
{
    const uint16_t base = (uint16_t)upload.bank * EEPROM_BANK_SIZE;
    /* On the first call only, the header is checked before any CRC work, and its size must match
       the one given to store_begin; the magic is not checked, since it is still erased. */
    if (upload.checked == SHOW_AT_FORMAT) {
        const uint16_t steps = read_word(eeprom_byte, base + SHOW_AT_STEPS);
        if (eeprom_byte(base + SHOW_AT_FORMAT) != SHOW_FORMAT_VERSION || steps < 1 ||
            declared_size(eeprom_byte, base) != upload.size) {
            upload.checking = false;
            upload.result = STORE_BAD_CHECKSUM;
            return;
        }
        upload.expected_crc = stored_crc(eeprom_byte, base);
    }
    for (uint8_t i = 0; i < CHECK_BYTES_PER_CALL && upload.checked < upload.size; ++i) {
        upload.crc = crc16_update(upload.crc, eeprom_byte(base + upload.checked++));
    }
    if (upload.checked < upload.size) {
        return;
    }
    upload.checking = false;
    /* On failure the magic stays erased and started stays set, so the bank is still no show and
       the upload can be repeated. */
    if (upload.crc != upload.expected_crc) {
        upload.result = STORE_BAD_CHECKSUM;
        return;
    }
    const uint8_t magic = SHOW_MAGIC;
    queue_write(SHOW_AT_MAGIC, &magic, 1);
    /* store_work switches to the bank only after this byte is written and the EEPROM is ready
       again. */
    upload.activating = true;
}

void store_work(void)
{
    /* Every step reads or writes the EEPROM, so nothing is done while a write is still running. */
    if (!eeprom_is_ready()) {
        return;
    }
    if (upload.written < upload.write_count) {
        const uint16_t address = upload.write_address + upload.written;
        const uint8_t value = upload.buffer[upload.written++];
        /* Unchanged bytes are skipped, saving a write and its wait. */
        if (eeprom_byte(address) != value) {
            eeprom_write_byte((uint8_t *)address, value);
        }
        return;
    }
    if (upload.checking) {
        check_some();
        return;
    }
    if (upload.activating) {
        upload.activating = false;
        upload.started = false;
        /* use_bank reads the size again from the bank's header, which check_some matched to
           upload.size. */
        use_bank(upload.bank);
    }
}
