#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and opens its main window. Without a display
# it says so and ends without error. With no maker's server named (JUV_MAKER_URL unset) it runs the
# two-account demo on loopback instead (scripts/demo.sh, which takes this script's arguments).
# Each phase says what it does in a line and, when it took over 2 s, how long; CMake's and the compiler's
# output go to logs in the build folder, whose end is shown when a step fails.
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
  echo "run.sh: configuring the build (CMake)..."
  logged "$build/run-configure.log" cmake --preset release -B "$build"
  # CMake leaves an unchanged cache as it was: without this, every later run would configure again.
  touch "$build/CMakeCache.txt"
  phase_end "the CMake configuration"
fi
targets=(juvelane)
[ -n "${JUV_MAKER_URL:-}" ] || targets+=(juv-demo juv-authority-server juv-screenshots)
if [ -x "$build/app/juvelane" ]; then
  echo "run.sh: bringing the build up to date..."
else
  echo "run.sh: building the program (first time: a few minutes)..."
fi
logged "$build/run-build.log" cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
phase_end "the build"
[ -n "${JUV_MAKER_URL:-}" ] || JUV_BUILD_DIR=$build exec scripts/demo.sh "$@"
exec "$build/app/juvelane" "$@"
