#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and opens its main window. Without a display
# it says so and ends without error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${JUV_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target juvelane
exec "$build/app/juvelane" "$@"
