#!/usr/bin/env bash
# A Ctrl-C at the terminal reaches the command that with_display runs on a virtual display of its
# own, and not that display: the command can still use its display while it quits, it ends with its
# own exit code, and the display goes with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in for the game: on SIGINT it asks its display whether it is still there, as the game's
# goodbye draws, and quits with 0. It names its display through a pipe and then waits, starting no
# process till then: on cores that busy loops share, each process started costs a good part of a
# second, and a wait that counted its polls ran out long before its time.
cat >"$work/command.sh" <<'EOF'
quit() {
  kill "$sleeper" 2>/dev/null
  if xdpyinfo >/dev/null 2>&1; then echo "display kept"; else echo "display lost"; fi
  exit 0
}
trap quit INT
# A background job ignores SIGINT: the trap ends it, so it is started before the display is named
# (and with it the Ctrl-C sent), or a Ctrl-C in between left it running. `wait` returns at once for
# a trapped signal.
sleep infinity &
sleeper=$!
echo "$DISPLAY" >"$WORK/display"
wait "$sleeper"
EOF
mkfifo "$work/display"
# Opened for reading and writing, so that the open does not wait for the writer and `read` can time out.
exec 3<>"$work/display"

# As a terminal's shell starts it: a process group of its own in the shell's session (a session of
# its own is scheduled apart, display.sh says why that is avoided), SIGINT at its default.
WORK=$work env -u DISPLAY "${VEY_PYTHON:-python3}" -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp("bash", ["bash", "-c", sys.argv[1]])' \
  "source '$root/scripts/display.sh'; with_display bash '$work/command.sh'; echo \"rc=\$?\"" >"$work/out" 2>&1 &
leader=$!
# Short of the test's own timeout, so that a command that never starts says where it waits: every
# process under it with what it waits in (the display's server and its keymap compiler included).
if ! read -r -t 50 display <&3; then
  echo "the command did not start; the processes under it:"
  set +e
  pids=$leader  # and its descendants, five generations down (Xvfb's keymap compiler is three down)
  for _ in 1 2 3 4 5; do
    pids=$(ps -eo pid=,ppid= | awk -v list=" $pids " 'index(list, " " $1 " ") || index(list, " " $2 " ") { print $1 }' | tr '\n' ' ')
  done
  ps -o pid,pgid,sid,stat,ni,wchan:32,etime,time,args -p "$(echo $pids | tr ' ' ,)"
  for p in $pids; do echo "--- $p"; cat "/proc/$p/stack" 2>/dev/null; done
  echo "--- its output:"; cat "$work/out"
  # Each process seen by name as well: a SIGTERM that reaches with_display's shell in the middle of
  # starting the command can leave that shell waiting, its display with it.
  kill -- -"$leader" $pids 2>/dev/null; exit 1
fi
kill -INT -- -"$leader"
wait "$leader" || true

fail=0
grep -qx "display kept" "$work/out" || { echo "the command lost its display when the Ctrl-C came"; fail=1; }
grep -qx "rc=0" "$work/out" || { echo "with_display did not end with the command's exit code 0"; fail=1; }
if DISPLAY=$display xdpyinfo >/dev/null 2>&1; then echo "the display $display outlived the command"; fail=1; fi
[ "$fail" = 0 ] || { echo "--- output:"; cat "$work/out"; }
exit "$fail"
