#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client, and starts it: on the session's display
# when there is one, else on an Xvfb display of its own. Arguments go to the client
# (bash scripts/main.sh --data-dir /tmp/vey-data). Ctrl-C quits the game (exit code 0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

with_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then "$@"; return; fi
  # Xvfb picks a free display itself and writes its number once it accepts connections. It never
  # resets: a successor connects as the game before it leaves, and a reset would drop it.
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vey-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  local xvfb=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then echo "vey: Xvfb did not start" >&2; return 1; fi
  echo "vey: no display in this session; the client runs on the virtual display :$number"
  local rc=0
  DISPLAY=":$number" "$@" || rc=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return $rc
}

with_display build/bin/vey-client "$@"
