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
  local display=":$((100 + RANDOM % 800))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  local rc=0
  DISPLAY=$display "$@" || rc=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return $rc
}

with_display ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

bash scripts/fuzz.sh smoke
bash scripts/tsan.sh
