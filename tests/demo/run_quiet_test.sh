#!/usr/bin/env bash
# run_quiet_test.sh REPO: scripts/run.sh on a fresh build folder, with a stand-in cmake that floods its
# output, must print one line per phase and keep CMake's output in its logs; a failing step must show
# the end of its log (the last 40 lines) and the log's path, and end the script with an error.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 REPO" >&2; exit 2; }
repo=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/juv-run-quiet-XXXXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# A copy of the run scripts, with the package check and the demo standing in.
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$repo"/scripts/{run.sh,timing.sh,compiler-cache.sh} "$work/repo/scripts/"
printf '#!/bin/sh\n' > "$work/repo/scripts/deps.sh"
printf '#!/bin/sh\necho "demo: stand-in"\n' > "$work/repo/scripts/demo.sh"
# Prints 100 lines; fails when JUV_FAIL names its step (configure or build).
cat > "$work/bin/cmake" <<'STANDIN'
#!/bin/sh
step=build
[ "$1" = --preset ] && step=configure
for i in $(seq 1 100); do echo "cmake $step: line $i"; done
[ "${JUV_FAIL:-}" != "$step" ]
STANDIN
chmod +x "$work/bin/cmake" "$work/repo/scripts/"*.sh

tail_of() { # step: what a failing step shows
  local log="build/run-$1.log"
  [ "$1" = configure ] && echo "run.sh: cmake --preset release -B build failed; the end of its log:" ||
    echo "run.sh: cmake --build build -j $(nproc) --target juvelane juv-demo juv-authority-server juv-screenshots failed; the end of its log:"
  for i in $(seq 61 100); do echo "cmake $1: line $i"; done
  echo "run.sh: the whole log is $log"
}
expected() { # failing step or "": the whole terminal output, durations left out
  echo "run.sh: the package check took X s"
  echo "run.sh: configuring the build (CMake)..."
  [ "$1" = configure ] && { tail_of configure; return; }
  echo "run.sh: the CMake configuration took X s"
  echo "run.sh: building the program (first time: a few minutes)..."
  [ "$1" = build ] && { tail_of build; return; }
  echo "run.sh: the build took X s"
  echo "demo: stand-in"
}

for failing in "" configure build; do
  name=${failing:-success}
  rm -rf "$work/repo/build"
  output=$(cd "$work/repo" && env -u JUV_MAKER_URL -u JUV_BUILD_DIR -u CMAKE_CXX_COMPILER_LAUNCHER \
    PATH="$work/bin:$PATH" JUV_PHASE_MS=0 JUV_FAIL="$failing" scripts/run.sh 2>&1)
  status=$?
  shown=$(sed -E 's/ took [0-9]+\.[0-9] s$/ took X s/' <<< "$output")
  if [ "$shown" != "$(expected "$failing")" ]; then
    echo "FAILED: $name: the terminal showed"
    echo "$output"
    failures=$((failures + 1))
  fi
  if [ -n "$failing" ] && [ "$status" -eq 0 ]; then
    echo "FAILED: $name: run.sh ended without an error"
    failures=$((failures + 1))
  fi
  last=${failing:-build}
  if ! grep -qx "cmake $last: line 1" "$work/repo/build/run-$last.log"; then
    echo "FAILED: $name: build/run-$last.log lacks CMake's output"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "run.sh's output is quiet"
exit $(( failures > 0 ))
