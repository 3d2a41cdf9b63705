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

# Xvfb picks a free display itself and tells its number (other programs
# on this machine may start X servers at the same time).
numberfile=$(mktemp)
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$numberfile"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$numberfile" ] && break
    sleep 0.05
done
display=$(tr -dc 0-9 <"$numberfile")
[ -n "$display" ] || { echo "run-on-desktop: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager has taken over once it names itself on the root window.
managed=""
for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        managed=yes
        break
    fi
    sleep 0.05
done
[ -n "$managed" ] || { echo "run-on-desktop: openbox did not start" >&2; exit 1; }
sleep 0.3 # and has finished starting

export QT_QPA_PLATFORM=xcb
export QT_SCALE_FACTOR=$scale
export ZOVA_TEST_SCREEN=$screen
"$@"
