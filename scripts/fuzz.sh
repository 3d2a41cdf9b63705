#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them, all
# in parallel: first each target's seed corpus and regression inputs once,
# then fuzzing from the seeds for a fixed time.
#
#   scripts/fuzz.sh                 every target, 20 seconds each
#   scripts/fuzz.sh 600             every target, ten minutes each
#   scripts/fuzz.sh 600 run tables  only the targets named (notation, tables, run, patchline, romtools, patchfiles, trace)
#
# FUZZ_WORKERS=N fuzzes each target in N processes (libFuzzer's -fork).
# FUZZ_BUILD=dir builds and works in dir instead of build-fuzz/ (a long run
# by hand next to the test command's).
# New inputs go to build-fuzz/fuzz-work/<target>/corpus, never into the
# committed corpus. A finding (crash, hang, sanitizer report, failed
# property) fails the script and is kept as
# build-fuzz/fuzz-work/<target>/crash-* (or timeout-*, oom-*, leak-*): once
# the fault is fixed, copy the file into fuzz/regressions/<target>/, where
# this script and the test builds replay it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
workers=${FUZZ_WORKERS:-1}
build=${FUZZ_BUILD:-build-fuzz}

if ! command -v clang++-14 >/dev/null; then
    echo "fuzz: clang++-14 is missing (scripts/deps.sh installs it)" >&2
    exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZOVA_WITH_FUZZ=ON -DZOVA_WITH_GUI=OFF -DZOVA_WITH_TESTS=OFF -DZOVA_WITH_BENCH=OFF >/dev/null
fi
# Warnings as errors when the caller asks (the test command does).
cmake -S . -B "$build" -DZOVA_WERROR="${ZOVA_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target zova_fuzzers

if (($#)); then
    targets=("$@")
else
    targets=()
    for program in "$build"/bin/zova-fuzz-*; do
        [ -x "$program" ] && targets+=("${program##*/zova-fuzz-}")
    done
fi
if ((${#targets[@]} == 0)); then
    echo "fuzz: no fuzz targets were built" >&2
    exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: replay, then fuzz. Output goes to its log; the status says
# whether it found anything.
fuzz_one() {
    local name=$1
    local program=$PWD/$build/bin/zova-fuzz-$name
    local work=$PWD/$build/fuzz-work/$name
    local seeds=fuzz/corpus/$name
    local regressions=fuzz/regressions/$name
    mkdir -p "$work/corpus"
    local saved=()
    for dir in "$seeds" "$regressions"; do
        [ -d "$dir" ] && while IFS= read -r -d '' file; do saved+=("$file"); done \
            < <(find "$dir" -type f -print0 | sort -z)
    done
    if ((${#saved[@]})); then
        "$program" -timeout=30 -rss_limit_mb=2048 "${saved[@]}" >"$work/replay.log" 2>&1 || {
            echo "fuzz $name: a saved input fails; see $work/replay.log" >&2
            return 1
        }
    fi
    # Fuzzing starts from the seeds and what earlier runs found; the
    # regression inputs were replayed above and stay out of it, since some
    # are slow by design (long stretches that once took quadratic time) and
    # their mutants would take most of the time.
    local dirs=("$work/corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    local extra=()
    if ((workers > 1)); then
        extra+=(-fork="$workers" -ignore_crashes=0)
    fi
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/" "${extra[@]}" "${dirs[@]}" \
        >"$work/fuzz.log" 2>&1 || {
        echo "fuzz $name: FINDING; see $work/fuzz.log and $work/" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*property failed|artifact_prefix|Test unit written)' \
            "$work/fuzz.log" | head -20 >&2 || true
        return 1
    }
    local runs
    runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$work/fuzz.log" | tail -1 |
        grep -Eo '[0-9]+$' || true)
    if [ -z "$runs" ]; then
        runs=$(grep -Eo '^#[0-9]+' "$work/fuzz.log" | tail -1 | tr -d '#' || true)
    fi
    echo "fuzz $name: ${#saved[@]} saved inputs pass; ${runs:-?} runs in ${seconds} s, no finding"
}

echo "== fuzzing ${targets[*]} for ${seconds} s each"
pids=()
for name in "${targets[@]}"; do
    if [ ! -x "$build/bin/zova-fuzz-$name" ]; then
        echo "fuzz: no target $name" >&2
        exit 1
    fi
    fuzz_one "$name" &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
exit $failed
