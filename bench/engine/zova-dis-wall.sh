#!/usr/bin/env bash
# Times zova-dis over the benchmarks' 4 MiB ROM of seeded random bytes, whole
# range, output to /dev/null: the wall time of each format over many runs
# (minimum and median) and the peak resident set size.
#
#     bench/engine/zova-dis-wall.sh [build directory] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-30}
bin=$build/bin
rom=$(mktemp /tmp/zova-bench-XXXXXX.sfc)
trap 'rm -f "$rom"' EXIT
"$bin/zova_engine_bench" --write-rom "$rom"

for format in text listing; do
    times=()
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$bin/zova-dis" "$rom" --format "$format" >/dev/null
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000 )))
    done
    sorted=($(printf '%s\n' "${times[@]}" | sort -n))
    min=${sorted[0]}
    median=${sorted[$(( runs / 2 ))]}
    rss=$( { /usr/bin/time -f '%M' "$bin/zova-dis" "$rom" --format "$format" >/dev/null; } 2>&1 )
    lines=$("$bin/zova-dis" "$rom" --format "$format" | grep -c . || true)
    awk -v f="$format" -v min="$min" -v med="$median" -v rss="$rss" -v n="$lines" -v r="$runs" \
        'BEGIN { printf "%-8s wall min %6.1f ms  median %6.1f ms  peak RSS %6d KiB  (%d instructions, %d runs)\n", f, min / 1000, med / 1000, rss, n, r }'
done
