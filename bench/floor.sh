#!/usr/bin/env bash
# ZOVA beside the floor: the wall time of zova-dis over the benchmarks' 4 MiB
# ROM of seeded random bytes (whole range, output to /dev/null) and of the
# two floor programs of bench/floor/ on the same ROM, taken in turns so that
# all of them meet the same load; medians of the runs, and each program's
# ratio to the two floors: the plain decode loop, and the fused loop that
# decodes and writes the same text. floor_write's output is checked to be
# byte for byte that of zova-dis --format text first.
#
#     bench/floor.sh [build directory] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-21}
bin=$build/bin
rom=$(mktemp /tmp/zova-floor-XXXXXX.sfc)
out=$(mktemp /tmp/zova-floor-XXXXXX.txt)
trap 'rm -f "$rom" "$out" "$out.dis"' EXIT
"$bin/zova_engine_bench" --write-rom "$rom"

"$bin/floor_write" "$rom" >"$out"
"$bin/zova-dis" "$rom" --format text >"$out.dis"
if ! cmp -s "$out" "$out.dis"; then
    echo "floor_write does not write what zova-dis --format text writes" >&2
    exit 1
fi
bytes=$(stat -c %s "$out")
rm -f "$out.dis"

names=("floor_decode" "floor_write" "zova-dis text" "zova-dis listing" "zova-dis ca65")
commands=("$bin/floor_decode $rom"
    "$bin/floor_write $rom"
    "$bin/zova-dis $rom --format text"
    "$bin/zova-dis $rom --format listing"
    "$bin/zova-dis $rom --format ca65")
declare -A times
for _ in $(seq "$runs"); do
    for i in "${!commands[@]}"; do
        start=$(date +%s%N)
        ${commands[$i]} >/dev/null
        end=$(date +%s%N)
        times[$i]+="$(( (end - start) / 1000 )) "
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $runs runs each, $bytes bytes of text"
decode=$(echo "${times[0]}" | median)
floor=$(echo "${times[1]}" | median)
for i in "${!commands[@]}"; do
    med=$(echo "${times[$i]}" | median)
    awk -v n="${names[$i]}" -v m="$med" -v d="$decode" -v f="$floor" \
        'BEGIN { printf "%-18s median %7.1f ms   %5.2f x decode and write   %5.2f x decode\n", n, m / 1000, m / f, m / d }'
done
