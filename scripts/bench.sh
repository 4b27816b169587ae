#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release and runs them; each one reports our
# figure beside its peer's from the same run. Arguments select programs by name (for example bench_AES).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${JUV_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUV_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
for program in "$build"/bench/bench_*; do
    name=$(basename "$program")
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    echo "== $name"
    "$program" --benchmark_counters_tabular=true
done
