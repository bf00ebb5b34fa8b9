#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every CTest test (GPU tests on
# lavapipe under the validation layer, window tests under Xvfb), then a sanitizer build of the
# decoders and the transport with a short fuzzing run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/setup.sh
source scripts/env.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

with_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then "$@"; return; fi
  # Xvfb picks a free display itself and writes its number once it accepts connections, so two
  # runs on one machine never share a server and no test starts before the server is up.
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vey-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  local xvfb=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then echo "Xvfb did not start" >&2; return 1; fi
  local display=":$number"
  local rc=0
  DISPLAY=$display "$@" || rc=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return $rc
}

with_display ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

bash scripts/fuzz.sh smoke
bash scripts/tsan.sh
