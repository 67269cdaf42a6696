#include "command_parser.h"

#include <util/crc16.h>

enum {
    AWAIT_SYNC,
    AWAIT_SERVO,
    AWAIT_POSITION,
    SKIP_POSITION, /* the servo number was out of range: its position is read and thrown away */
    FRAME_MARK,    /* 255, 0xF0 seen: a frame if the next byte is the second mark */
    FRAME_TYPE,
    FRAME_LENGTH,
    FRAME_PAYLOAD,
    FRAME_CRC_HIGH,
    FRAME_CRC_LOW,
};

uint16_t crc16_update(uint16_t crc, uint8_t byte) { return _crc_xmodem_update(crc, byte); }

void parser_reset(struct command_parser *parser)
{
    parser->state = AWAIT_SYNC;
    parser->servo = 0;
}

bool parser_midway(const struct command_parser *parser) { return parser->state != AWAIT_SYNC; }

static enum parse_result take_frame_byte(struct command_parser *parser, uint8_t byte)
{
    struct board_frame *frame = &parser->frame;
    switch (parser->state) {
    case FRAME_TYPE:
        frame->type = byte;
        parser->crc = crc16_update(0xFFFF, byte);
        parser->state = FRAME_LENGTH;
        return PARSED_NOTHING;
    case FRAME_LENGTH:
        if (byte > FRAME_PAYLOAD_MAX) {
            parser->state = AWAIT_SYNC;
            return PARSED_NOTHING;
        }
        frame->length = byte;
        parser->received = 0;
        parser->crc = crc16_update(parser->crc, byte);
        parser->state = byte ? FRAME_PAYLOAD : FRAME_CRC_HIGH;
        return PARSED_NOTHING;
    case FRAME_PAYLOAD:
        frame->payload[parser->received++] = byte;
        parser->crc = crc16_update(parser->crc, byte);
        if (parser->received == frame->length) {
            parser->state = FRAME_CRC_HIGH;
        }
        return PARSED_NOTHING;
    case FRAME_CRC_HIGH:
        parser->crc ^= (uint16_t)byte << 8;
        parser->state = FRAME_CRC_LOW;
        return PARSED_NOTHING;
    default: /* FRAME_CRC_LOW */
        parser->state = AWAIT_SYNC;
        if ((parser->crc ^ byte) != 0) {
            return PARSED_BAD_FRAME;
        }
        parser->frame_pending = true;
        return PARSED_FRAME;
    }
}

enum parse_result parser_take(struct command_parser *parser, uint8_t byte, bool line_error,
                              struct servo_command *command)
{
    if (line_error) {
        parser->state = AWAIT_SYNC;
        return PARSED_NOTHING;
    }
    switch (parser->state) {
    case AWAIT_SERVO:
        if (byte == SYNC_BYTE) {
            return PARSED_NOTHING; /* a repeated sync is still a sync */
        }
        if (byte < SERVO_COUNT) {
            parser->servo = byte;
            parser->state = AWAIT_POSITION;
        } else {
            parser->state = byte == FRAME_MARK_1 ? FRAME_MARK : SKIP_POSITION;
        }
        return PARSED_NOTHING;
    case AWAIT_POSITION:
        /* The protocol has no escape: a position of 255 is a position. */
        command->servo = parser->servo;
        command->position = byte;
        parser->state = AWAIT_SYNC;
        return PARSED_COMMAND;
    case SKIP_POSITION:
        parser->state = AWAIT_SYNC;
        return PARSED_NOTHING;
    case FRAME_MARK:
        /* Anything but the second mark is the skipped position of servo 0xF0.
         * A frame arriving before the last one was handled is dropped. */
        parser->state = byte == FRAME_MARK_2 && !parser->frame_pending ? FRAME_TYPE : AWAIT_SYNC;
        return PARSED_NOTHING;
    case AWAIT_SYNC:
        if (byte == SYNC_BYTE) {
            parser->state = AWAIT_SERVO;
        }
        return PARSED_NOTHING;
    default:
        return take_frame_byte(parser, byte);
    }
}
