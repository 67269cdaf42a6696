#!/bin/sh
# Runs a command against a PulseAudio server of its own, with only a null
# sink: the sound card's clock without a sound card, and nothing heard. The
# server lives in a private runtime folder (so it neither finds nor disturbs
# a user's server, also as root) and is stopped by its own pid afterwards.
# Where no server can start, the command runs with KALVOR_NO_SOUND_SERVER
# saying why, and its tests skip with that reason.
dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvor-pulse-XXXXXX") || exit 1
export XDG_RUNTIME_DIR="$dir" HOME="$dir" PULSE_SERVER="unix:$dir/native"
unset DBUS_SESSION_BUS_ADDRESS
why=""
if ! command -v pulseaudio >/dev/null 2>&1; then
  why="pulseaudio is not installed (Debian: pulseaudio)"
elif ! pulseaudio -n --daemonize=yes --system=false --exit-idle-time=-1 --use-pid-file=yes \
       -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
       -L "module-null-sink sink_name=kalvor_null" \
       --log-target="file:$dir/server.log" >/dev/null 2>&1; then
  why="pulseaudio did not start: $(tail -n 3 "$dir/server.log" 2>/dev/null | tr '\n' ' ')"
fi
if [ -z "$why" ]; then
  # The socket appears once the server listens.
  i=0
  while [ ! -S "$dir/native" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  [ -S "$dir/native" ] || why="pulseaudio started but its socket never appeared"
fi
[ -n "$why" ] && export KALVOR_NO_SOUND_SERVER="$why"
"$@"
status=$?
pid=$(cat "$dir/pulse/pid" 2>/dev/null)
[ -n "$pid" ] && kill "$pid" 2>/dev/null
i=0
while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
rm -rf "$dir"
exit $status
