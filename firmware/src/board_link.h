/* The board's side of the upload protocol: frames from the host are answered
 * with frames of the same shape (without the leading 255). */
#ifndef BOARD_LINK_H
#define BOARD_LINK_H

#include <stdbool.h>
#include <stdint.h>

#include "command_parser.h"

#define FIRMWARE_VERSION_MAJOR 2
#define FIRMWARE_VERSION_MINOR 1
#define LINK_PROTOCOL_VERSION 1

/* Requests, and the answer to each (its letter in lower case). */
#define REQUEST_INFO 'I'   /* -> version, baud, show stored */
#define REQUEST_BEGIN 'B'  /* size (2) -> status */
#define REQUEST_DATA 'D'   /* offset (2), bytes -> offset (2), status */
#define REQUEST_COMMIT 'C' /* -> status, once the whole show checked out */
#define REQUEST_READ 'R'   /* offset (2), count (1) -> offset (2), bytes of the show in use */
#define REQUEST_PLAY 'P'   /* -> status: plays the stored show as the button does */
#define ANSWER_BAD_FRAME 'x' /* the frame's checksum was wrong: send it again */
#define ANSWER_UNKNOWN 'u'

void link_init(uint16_t baud);
/* Takes a frame the parser completed; false while it cannot yet (an answer
 * still waits on stored work or on the line). */
bool link_take(const struct board_frame *frame);
void link_bad_frame(void);
/* Sends one byte when the transmitter is free, and the answer to finished
 * stored work. Cheap. */
void link_tick(void);

#endif
