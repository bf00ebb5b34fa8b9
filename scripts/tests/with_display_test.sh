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
echo "$DISPLAY" >"$WORK/display"
# A background job ignores SIGINT: the trap ends it. `wait` returns at once for a trapped signal.
sleep infinity &
sleeper=$!
wait "$sleeper"
EOF
mkfifo "$work/display"
# Opened for reading and writing, so that the open does not wait for the writer and `read` can time out.
exec 3<>"$work/display"

# As a terminal starts it: a process group of its own, SIGINT at its default.
WORK=$work env -u DISPLAY "${VEY_PYTHON:-python3}" -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp("bash", ["bash", "-c", sys.argv[1]])' \
  "source '$root/scripts/display.sh'; with_display bash '$work/command.sh'; echo \"rc=\$?\"" >"$work/out" 2>&1 &
leader=$!
# Short of the test's own timeout, so that a command that never starts says so. (On two cores shared
# with busy loops, `python3` as a version manager's shim once took over 50 s to start Python: the
# test paths' VEY_PYTHON is Debian's own.)
# FIXME: on two cores beside two busy loops the command still once did not start in 50 s, with
# Debian's Python: a fresh clone's `.ci/run`, this test at CTest's start beside the end-to-end
# shader-cache run's cold compile, and nothing in its output, so with_display was still waiting for
# Xvfb to name its display. Three other such runs took 0.3, 1.7 and 7.0 s here, and four alone
# beside the loops 0.3-0.4 s. Where Xvfb waits (its keymap compile, its display-number search beside
# the other test's server, or the CPU) is not known yet: a stack of the Xvfb at the timeout is next.
if ! read -r -t 50 display <&3; then
  echo "the command did not start:"; cat "$work/out"; kill -- -"$leader" 2>/dev/null; exit 1
fi
kill -INT -- -"$leader"
wait "$leader" || true

fail=0
grep -qx "display kept" "$work/out" || { echo "the command lost its display when the Ctrl-C came"; fail=1; }
grep -qx "rc=0" "$work/out" || { echo "with_display did not end with the command's exit code 0"; fail=1; }
if DISPLAY=$display xdpyinfo >/dev/null 2>&1; then echo "the display $display outlived the command"; fail=1; fi
[ "$fail" = 0 ] || { echo "--- output:"; cat "$work/out"; }
exit "$fail"
