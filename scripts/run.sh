#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and opens its main window. Without a display
# it says so and ends without error. With no maker's server named (JUV_MAKER_URL unset) it runs the
# two-account demo on loopback instead (scripts/demo.sh, which takes this script's arguments).
# Each phase that takes over 2 s says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/timing.sh
scripts/deps.sh
phase_end "the package check"
. scripts/compiler-cache.sh

build=${JUV_BUILD_DIR:-build}
# A configured folder is configured again only when one of the project's CMake files (the presets
# included) is newer than its cache; cmake --build itself reconfigures when a file the build knows changed.
configured() {
  local cache="$build/CMakeCache.txt" files f
  [ -f "$cache" ] && files=$(git ls-files -- '*CMakeLists.txt' '*.cmake' CMakePresets.json 2>/dev/null) || return 1
  for f in $files; do [ "$f" -nt "$cache" ] && return 1; done
  return 0
}
if ! configured; then
  cmake --preset release -B "$build"
  phase_end "the CMake configuration"
fi
if [ -z "${JUV_MAKER_URL:-}" ]; then
  cmake --build "$build" -j "$(nproc)" --target juvelane juv-demo juv-authority-server juv-screenshots
  phase_end "the build"
  JUV_BUILD_DIR=$build exec scripts/demo.sh "$@"
fi
cmake --build "$build" -j "$(nproc)" --target juvelane
phase_end "the build"
exec "$build/app/juvelane" "$@"
