#!/usr/bin/env bash
# Builds and runs every test: the whole suite (debug, then optimised), the whole suite again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a short fuzzing run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh --tests

export QT_QPA_PLATFORM=offscreen
# Whole stacks (Qt has no frame pointers), so that the suppressions see where Qt allocated.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"

suite() {
    echo "== $1"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
    ctest --preset "$1"
}

suite debug
suite optimized
suite asan
suite tsan

echo "== fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each target starts from its seeds; what it finds is kept only for this run.
fuzz() {
    local target=$1 seeds=$2
    shift 2
    mkdir -p "$scratch/$target"
    cp "fuzz/corpus/$seeds"/* "$scratch/$target"/
    # Quick stacks here: whole ones cost the service's target most of its runs.
    ASAN_OPTIONS=abort_on_error=1 "build/fuzz/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-30}" \
        -print_final_stats=1 "$@" "$scratch/$target"
}
fuzz fuzz_decode_frame decode_frame
# The service keeps its log and caches across inputs, which a leak check after every input would
# take for leaks (and scan slowly); the ASan suite checks the replay of its corpus for leaks.
fuzz fuzz_service_replies service_replies -detect_leaks=0

echo "== all tests passed"
