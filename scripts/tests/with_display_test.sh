#!/usr/bin/env bash
# A Ctrl-C at the terminal reaches the command that with_display runs on a virtual display of its
# own, and not that display: the command can still use its display while it quits, it ends with its
# own exit code, and the display goes with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in for the game: on SIGINT it asks its display whether it is still there, as the game's
# goodbye draws, and quits with 0.
cat >"$work/command.sh" <<'EOF'
quit() {
  if xdpyinfo >/dev/null 2>&1; then echo "display kept"; else echo "display lost"; fi
  exit 0
}
trap quit INT
echo "$DISPLAY" >"$WORK/display.part" && mv "$WORK/display.part" "$WORK/display"
while :; do sleep 0.1; done
EOF

# As a terminal starts it: a process group of its own, SIGINT at its default.
WORK=$work env -u DISPLAY python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp("bash", ["bash", "-c", sys.argv[1]])' \
  "source '$root/scripts/display.sh'; with_display bash '$work/command.sh'; echo \"rc=\$?\"" >"$work/out" 2>&1 &
leader=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "the command did not start:"; cat "$work/out"; kill -- -"$leader" 2>/dev/null; exit 1
fi
display=$(cat "$work/display")
kill -INT -- -"$leader"
wait "$leader" || true

fail=0
grep -qx "display kept" "$work/out" || { echo "the command lost its display when the Ctrl-C came"; fail=1; }
grep -qx "rc=0" "$work/out" || { echo "with_display did not end with the command's exit code 0"; fail=1; }
if DISPLAY=$display xdpyinfo >/dev/null 2>&1; then echo "the display $display outlived the command"; fail=1; fi
[ "$fail" = 0 ] || { echo "--- output:"; cat "$work/out"; }
exit "$fail"
