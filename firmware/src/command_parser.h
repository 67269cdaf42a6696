#ifndef COMMAND_PARSER_H
#define COMMAND_PARSER_H

#include <stdbool.h>
#include <stdint.h>

#define SERVO_COUNT 8
#define SYNC_BYTE 255

/* A board frame begins with the sync byte and these two. After a sync, our
 * own streams carry only a servo number 0..7 or another sync, so a valid
 * command stream never contains this sequence. */
#define FRAME_MARK_1 0xF0
#define FRAME_MARK_2 0x4B
#define FRAME_PAYLOAD_MAX 36

/* One complete command from the line: 255, servo, position. */
struct servo_command {
    uint8_t servo;
    uint8_t position;
};

/* 255, 0xF0, 0x4B, type, length, payload, CRC-16 (high byte first) over type,
 * length and payload. */
struct board_frame {
    uint8_t type;
    uint8_t length;
    uint8_t payload[FRAME_PAYLOAD_MAX];
};

struct command_parser {
    uint8_t state;
    uint8_t servo;
    uint8_t received; /* payload bytes so far */
    uint16_t crc;
    bool frame_pending; /* a complete frame not yet taken by the dispatcher */
    struct board_frame frame;
};

enum parse_result {
    PARSED_NOTHING,
    PARSED_COMMAND,   /* *command is filled */
    PARSED_FRAME,     /* parser->frame holds a frame whose checksum is right */
    PARSED_BAD_FRAME, /* a frame arrived whole with a wrong checksum */
};

void parser_reset(struct command_parser *parser);

/* True while a command or frame is partly received. */
bool parser_midway(const struct command_parser *parser);

/* Takes one received byte. line_error marks a byte that came with a framing
 * error or after an overrun: the command in progress is dropped. */
enum parse_result parser_take(struct command_parser *parser, uint8_t byte, bool line_error,
                              struct servo_command *command);

uint16_t crc16_update(uint16_t crc, uint8_t byte);

#endif
