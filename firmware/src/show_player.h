/* Plays the stored show: computes every servo's curve for each of its pulses,
 * loops and pauses, holds or goes home at the end; reads the start button
 * and drives the LED. */
#ifndef SHOW_PLAYER_H
#define SHOW_PLAYER_H

#include <stdbool.h>

/* The start input: A0 (PC0), pulled up; a button to ground starts the show.
 * The LED: D13 (PB5), off with no show, on with one, blinking while it plays. */
void player_init(void);
/* Starts the stored show from its first step, about two frames ahead. */
void player_start(void);
/* Stops at once; the servos keep their last widths. */
void player_stop(void);
bool player_playing(void);
/* Cheap upkeep on every background call: button and LED. */
void player_tick(void);
/* One servo's next width worked out, or one move loaded: at most a few
 * hundred microseconds. */
void player_work(void);

#endif
