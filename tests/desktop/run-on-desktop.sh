#!/usr/bin/env bash
# Runs a program on a virtual X display (Xvfb) of the given size, under a
# window manager (openbox), with Qt's screen scale factor set, and gives its
# exit code: the window tests that need a real window system, where the
# window manager frames the windows and places them on a screen of a given
# size, as on a user's desktop.
#   tests/desktop/run-on-desktop.sh WIDTHxHEIGHT SCALE PROGRAM [ARGUMENTS...]
set -euo pipefail
screen=$1
scale=$2
shift 2

# A free display number (each run its own, so that runs can go in parallel).
display=$((200 + $$ % 500))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done

Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done

export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager has taken over once it names itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
sleep 0.3 # and has finished starting

export QT_QPA_PLATFORM=xcb
export QT_SCALE_FACTOR=$scale
export ZOVA_TEST_SCREEN=$screen
"$@"
