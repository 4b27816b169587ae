#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${JUV_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/app/juvelane" ]; then
    exec "$build/app/juvelane" "$@"
fi
echo "Built everything in $build; the program has no window yet, so there is nothing to start."
