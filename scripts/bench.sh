#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release (CMake preset release with JUV_BUILD_BENCH)
# and runs them; each one reports our figure beside its peer's from the same run. Arguments select
# programs by name (for example bench_AES). Compiles through ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/compiler-cache.sh

build=${JUV_BENCH_BUILD_DIR:-build-bench}
cmake --preset release -B "$build" -DJUV_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
for program in "$build"/bench/bench_*; do
    name=$(basename "$program")
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    echo "== $name"
    "$program" --benchmark_counters_tabular=true
done
