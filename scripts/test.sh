#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest, in three trees:
#   build/       Release, as shipped: every test.
#   build-asan/  clang, AddressSanitizer + UndefinedBehaviorSanitizer: the unit, bundle and editor
#                suites and bounded libFuzzer runs (labels unit, host, gui, fuzz).
#   build-tsan/  clang, ThreadSanitizer: the tests labelled threading.
# The sanitizer trees build only what their tests need. Stops at the first part that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

elapsed() { echo "test.sh: $1 passed, $((SECONDS / 60)) min $((SECONDS % 60)) s since the start"; }

scripts/install-deps.sh test
# The tests on explicitly: the tree may come from scripts/demo.sh, which builds without them.
scripts/build.sh build -DMORVANTA_BUILD_TESTS=ON
ctest --test-dir build --output-on-failure -j2 --timeout 600
# The guide's pictures come from the GUI tests just run, so the guide shows what the editor draws.
scripts/guide-shots.sh build
elapsed "the Release build"

# $1 tree, $2 sanitizers, $3 ctest label expression, then the targets to build.
sanitized() {
    local dir=$1 sanitize=$2 labels=$3
    shift 3
    local fuzz=OFF
    if [ "$sanitize" = address,undefined ]; then fuzz=ON; fi

    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DMORVANTA_SANITIZE="$sanitize" -DMORVANTA_FUZZ="$fuzz"
    cmake --build "$dir" -j2 --target "$@"
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 900 -L "$labels"
}

export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

sanitized build-asan address,undefined 'unit|host|fuzz|gui' \
    morvanta_unit_tests morvanta_lv2_tests morvanta_fuzz_phrase morvanta_fuzz_state morvanta_fuzz_blocks \
    morvanta_sprak_tests morvanta_sprak_gui_tests morvanta_editor_tests morvanta_panel_tests
elapsed "AddressSanitizer and UndefinedBehaviorSanitizer"
sanitized build-tsan thread threading morvanta_threading_tests
elapsed "ThreadSanitizer"
