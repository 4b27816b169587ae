#!/usr/bin/env bash
# Builds the screenshot program and renders every window, offscreen, in English and French, into
# docs/screenshots/<Class>[-<mode>]-<en|fr>.png. Look at each picture after a change to a window.
# JUV_BUILD_DIR names the build folder (default build), JUV_JOBS the parallel jobs (default all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/compiler-cache.sh

build=${JUV_BUILD_DIR:-build}
cmake --preset release -B "$build"
cmake --build "$build" -j "${JUV_JOBS:-$(nproc)}" --target juv-screenshots
# The demo users' main windows are drawn over the demo's own mail by its headless run (scripts/demo.sh
# without a display, then copied from the demo folder's screenshots/): they stay.
find docs/screenshots -name '*.png' ! -name 'TMainForm-alice-*' ! -name 'TMainForm-bob-*' -delete
QT_QPA_PLATFORM=offscreen "$build/tools/juv-screenshots/juv-screenshots" docs/screenshots
echo "Wrote $(ls docs/screenshots/*.png | wc -l) pictures in docs/screenshots/"
