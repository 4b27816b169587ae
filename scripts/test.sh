#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and
# every warning an error (JUV_WERROR), and runs them all through CTest. Extra arguments go to ctest
# (for example -R AES or -L crypto). Then the tests labelled "threads" are built and run once more
# under ThreadSanitizer, in a build folder of their own beside the first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${JUV_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DJUV_SANITIZE=ON -DJUV_BUILD_TESTS=ON -DJUV_WERROR=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

tsan="$build-tsan"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DJUV_TSAN=ON -DJUV_BUILD_TESTS=ON -DJUV_WERROR=ON
cmake --build "$tsan" -j "$jobs" --target juv_thread_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --test-dir "$tsan" --output-on-failure -L threads
