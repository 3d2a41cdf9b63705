#!/usr/bin/env bash
# Starts zova under a virtual X display (Xvfb) and saves a screenshot of the
# screen with its window as a PNG, so that anyone can see what a user sees.
#   tests/screenshot.sh [program] [output.png]
# Defaults: build/bin/zova and zova-screenshot.png in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/bin/zova}
output=${2:-$PWD/zova-screenshot.png}
[ -x "$program" ] || { echo "no program at $program (build the target zova first)" >&2; exit 1; }

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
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
"$program" &
app=$!

# Wait for the window to be mapped, then give it a moment to paint.
for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"ZOVA"'; then
        break
    fi
    sleep 0.1
done
sleep 1
import -window root "$output"
echo "screenshot: $output"
