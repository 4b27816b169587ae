#!/usr/bin/env bash
# Installs what is missing, builds every test and benchmark with AddressSanitizer and
# UndefinedBehaviorSanitizer and every warning an error (CMake preset asan), and runs them all through
# CTest, each benchmark once at its smallest sizes. Extra arguments go to ctest (for example -R AES,
# -L crypto, or -LE large for a quick run without the multi-gigabyte file cases). Then the tests
# labelled "threads" are built and run once more under ThreadSanitizer (preset tsan), in a build folder
# of their own beside the first, chosen by the same arguments. The first build compiles every program
# scripts/run.sh builds with the same compiler and warnings, so a warning a user would see fails it.
# JUV_JOBS sets the compile jobs. Compiles through ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/compiler-cache.sh
# The compilers' heaps on huge pages where the kernel hands them out on request (its "madvise" mode):
# fewer page faults, a tenth off each compile.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}

build=${JUV_TEST_BUILD_DIR:-build-test}
jobs=${JUV_JOBS:-$(nproc)}
# Many tests wait on their local servers rather than compute: CTest runs more of them than there are cores.
test_jobs=${JUV_TEST_JOBS:-$((2 * jobs))}
cmake --preset asan -B "$build"
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "$@"

tsan="$build-tsan"
cmake --preset tsan -B "$tsan"
cmake --build "$tsan" -j "$jobs" --target juv_thread_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --test-dir "$tsan" --output-on-failure -j "$test_jobs" -L threads "$@"
