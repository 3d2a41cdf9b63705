#!/usr/bin/env bash
# Starts zova on a virtual X display (Xvfb) under a window manager
# (openbox) and saves a screenshot of the whole screen with its window as a
# PNG, so that anyone can see what a user sees.
#   tests/screenshot.sh [--screen WxH] [--scale F] [--rom FILE] [program] [output.png]
# Defaults: a 1366x768 screen at scale 1, no ROM, build/bin/zova, and
# zova-screenshot.png in the current directory. With --rom the program
# starts with that ROM loaded and the listing is filled (Start is pressed
# through its Alt+S mnemonic).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
screen=1366x768
scale=1
rom=""
while [ $# -gt 0 ]; do
    case $1 in
    --screen) screen=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --rom) rom=$2; shift 2 ;;
    *) break ;;
    esac
done
program=${1:-$here/build/bin/zova}
output=${2:-$PWD/zova-screenshot.png}
[ -x "$program" ] || { echo "no program at $program (build the target zova first)" >&2; exit 1; }

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done

Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done

export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
export QT_SCALE_FACTOR=$scale
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    # Wait until it has taken over the screen.
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi
if [ -n "$rom" ]; then
    "$program" "$rom" &
else
    "$program" &
fi
app=$!

# Wait for the window to be mapped, then give it a moment to paint.
for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"ZOVA"'; then
        break
    fi
    sleep 0.1
done
sleep 1
if [ -n "$rom" ] && command -v xdotool >/dev/null; then
    xdotool search --name '^ZOVA$' windowactivate --sync key alt+s >/dev/null 2>&1 || true
    sleep 1
fi
import -window root "$output"
echo "screenshot: $output"
