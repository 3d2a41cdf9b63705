#!/usr/bin/env bash
# Starts zova on a virtual X display (Xvfb) under a window manager
# (openbox) and saves a screenshot of the whole screen with its window as a
# PNG, so that anyone can see what a user sees.
#   tests/screenshot.sh [--screen WxH] [--scale F] [--rom FILE] [--keys KEYS] [program] [output.png]
# Defaults: a 1366x768 screen at scale 1, no ROM, build/bin/zova, and
# zova-screenshot.png in the current directory. With --rom the program
# starts with that ROM loaded, and the keyboard (xdotool) lists its first
# 4000 bytes: Tab, Tab to the end offset, 4000, and Start by its Alt+S;
# --keys sends those keys (xdotool key names, "ctrl+2 g") instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
screen=1366x768
scale=1
rom=""
keys=""
while [ $# -gt 0 ]; do
    case $1 in
    --screen) screen=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --rom) rom=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    *) break ;;
    esac
done
program=${1:-$here/build/bin/zova}
output=${2:-$PWD/zova-screenshot.png}
[ -x "$program" ] || { echo "no program at $program (build the target zova first)" >&2; exit 1; }

if [ -z "${ZOVA_TEST_SCREEN:-}" ]; then
    # Not yet on a desktop: again, on one of the size and scale asked for.
    exec "$here/tests/desktop/run-on-desktop.sh" "$screen" "$scale" \
        "$0" --rom "$rom" --keys "$keys" "$program" "$output"
fi

app=""
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; wait 2>/dev/null || true' EXIT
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
if [ -n "$rom" ]; then
    window=$(xdotool search --name 'ZOVA$' | head -1)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 0.3
    if [ -n "$keys" ]; then
        xdotool key --delay 150 $keys
    else
        xdotool key --delay 100 Tab Tab && xdotool type --delay 50 4000 && xdotool key alt+s
    fi
    sleep 2
fi
import -window root "$output"
echo "screenshot: $output"
