#!/usr/bin/env bash
# Builds ZOVA and runs every test: the normal build, then the same tests
# under AddressSanitizer with UndefinedBehaviorSanitizer, then the threaded
# tests under ThreadSanitizer. Window tests use Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== formatting"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run -Werror $files
fi

run_suite() { # build dir, ctest arguments...
    local dir=$1
    shift
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOVA_WERROR=ON >/dev/null
run_suite build

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOVA_SANITIZE=address -DZOVA_WERROR=ON \
    -DZOVA_WITH_BENCH=OFF >/dev/null
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan -LE no-asan

echo "== thread sanitizer (threaded tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOVA_SANITIZE=thread -DZOVA_WERROR=ON \
    -DZOVA_WITH_BENCH=OFF >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    run_suite build-tsan -L threads

echo "== fuzzing: saved inputs, then ${ZOVA_FUZZ_SECONDS:-20} s per target (clang, libFuzzer)"
ZOVA_WERROR=ON scripts/fuzz.sh "${ZOVA_FUZZ_SECONDS:-20}"
