#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and opens its main window. Without a display
# it says so and ends without error. With no maker's server named (JUV_MAKER_URL unset) it runs the
# two-account demo on loopback instead (scripts/demo.sh, which takes this script's arguments).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/compiler-cache.sh

build=${JUV_BUILD_DIR:-build}
cmake --preset release -B "$build"
if [ -z "${JUV_MAKER_URL:-}" ]; then
  cmake --build "$build" -j "$(nproc)" --target juvelane juv-demo juv-authority-server juv-screenshots
  JUV_BUILD_DIR=$build exec scripts/demo.sh "$@"
fi
cmake --build "$build" -j "$(nproc)" --target juvelane
exec "$build/app/juvelane" "$@"
