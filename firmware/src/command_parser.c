#include "command_parser.h"

enum {
    AWAIT_SYNC,
    AWAIT_SERVO,
    AWAIT_POSITION,
    SKIP_POSITION, /* the servo number was out of range: its position is read and thrown away */
};

void parser_reset(struct command_parser *parser)
{
    parser->state = AWAIT_SYNC;
    parser->servo = 0;
}

bool parser_take(struct command_parser *parser, uint8_t byte, bool line_error,
                 struct servo_command *command)
{
    if (line_error) {
        parser->state = AWAIT_SYNC;
        return false;
    }
    switch (parser->state) {
    case AWAIT_SERVO:
        if (byte == SYNC_BYTE) {
            return false; /* a repeated sync is still a sync */
        }
        if (byte < SERVO_COUNT) {
            parser->servo = byte;
            parser->state = AWAIT_POSITION;
        } else {
            parser->state = SKIP_POSITION;
        }
        return false;
    case AWAIT_POSITION:
        /* The protocol has no escape: a position of 255 is a position. */
        command->servo = parser->servo;
        command->position = byte;
        parser->state = AWAIT_SYNC;
        return true;
    case SKIP_POSITION:
        parser->state = AWAIT_SYNC;
        return false;
    default:
        if (byte == SYNC_BYTE) {
            parser->state = AWAIT_SERVO;
        }
        return false;
    }
}
