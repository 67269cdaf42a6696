#!/bin/sh
# Runs a program on a private X server with a window manager, as a desktop
# user has it, at a screen size and scale:
#   run_on_x_desktop.sh WIDTHxHEIGHT SCALE PROGRAM [ARGS...]
# The settings go to a fresh folder.
set -eu
size=$1
scale=$2
shift 2
tmp=$(mktemp -d)
xs=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xs" ] && kill "$xs" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# The server picks a free display itself and writes its number.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xs=$!
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

HOME="$tmp" openbox >"$tmp/wm.log" 2>&1 &
wm=$!
# Windows mapped before the window manager runs would get no frame.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not start:"; cat "$tmp/wm.log"; exit 1; }

export QT_QPA_PLATFORM=xcb
export QT_SCALE_FACTOR="$scale"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$@"
