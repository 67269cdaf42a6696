#ifndef COMMAND_PARSER_H
#define COMMAND_PARSER_H

#include <stdbool.h>
#include <stdint.h>

#define SERVO_COUNT 8
#define SYNC_BYTE 255

/* One complete command from the line: 255, servo, position. */
struct servo_command {
    uint8_t servo;
    uint8_t position;
};

struct command_parser {
    uint8_t state;
    uint8_t servo;
};

void parser_reset(struct command_parser *parser);

/* Takes one received byte. line_error marks a byte that came with a framing
 * error or after an overrun: the command in progress is dropped.
 * Returns true and fills *command when the byte completes a command. */
bool parser_take(struct command_parser *parser, uint8_t byte, bool line_error,
                 struct servo_command *command);

#endif
