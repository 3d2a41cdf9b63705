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
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan -LE no-asan

echo "== thread sanitizer (threaded tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOVA_SANITIZE=thread -DZOVA_WERROR=ON \
    -DZOVA_WITH_BENCH=OFF >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    run_suite build-tsan -L threads

# The window tests that matter (bad input, the questions, an unprivileged
# user, a short soak) once more on a real X display (xcb on Xvfb), where
# the toolkit's X and session-bus libraries are in the game, under both
# sanitizers: reports inside those libraries are suppressed exactly
# (tests/tsan.supp, tests/lsan.supp), any in the project fail the stage.
echo "== the window on X (xcb on Xvfb) under the sanitizers"
window_tests='--gtest_filter=WindowBadInput.*:WindowAsUser.*:Soak.*'
ZOVA_SOAK_CYCLES=100 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    tests/desktop/run-on-desktop.sh 1366x768 1 build-asan/bin/zova_window_reliability_tests \
    "$window_tests"
ZOVA_SOAK_CYCLES=100 \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    tests/desktop/run-on-desktop.sh 1366x768 1 build-tsan/bin/zova_window_reliability_tests \
    "$window_tests"

echo "== fuzzing: saved inputs, then ${ZOVA_FUZZ_SECONDS:-20} s per target (clang, libFuzzer)"
ZOVA_WERROR=ON scripts/fuzz.sh "${ZOVA_FUZZ_SECONDS:-20}"
