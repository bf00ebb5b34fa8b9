#!/usr/bin/env bash
# Runs a test program with HOME, the data folders and TMPDIR inside a fresh temporary folder, removed
# after (so whatever a test leaves in its temporary folder goes with it),
# and with the paths of its build folder (the nearest test-paths.env above the program, written by
# CMake) in the environment.
# Every test of the suite starts through this script, so it starts no program it can do without
# (the folder walk is string work, one mkdir makes every folder): a process start costs over ten
# milliseconds on a virtual machine, and a thousand tests pay each one.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vey-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dir=$1
[[ $dir == /* ]] || dir=$PWD/$dir
dir=${dir%/*}
while [ -n "$dir" ] && [ ! -f "$dir/test-paths.env" ]; do dir=${dir%/*}; done
if [ -n "$dir" ]; then
  # shellcheck disable=SC1091
  source "$dir/test-paths.env"
  # lavapipe compiles every pipeline's shaders with LLVM, and most GPU tests build the same pipelines:
  # one shader cache per build folder, outside the per-test HOME, spares each test those seconds.
  # The driver's cache is keyed by its own build and the shaders' bytes, and is safe to share
  # between processes, so no test sees another's pipelines, only the driver's compiled code.
  export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$dir/mesa-shader-cache}"
fi
# The runtime folder too: display libraries look for their sockets there and complain when it is unset.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/run" \
  TMPDIR="$scratch/tmp" VEY_TEST_SCRATCH="$scratch"
mkdir -p -m 0700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
if [ -z "${VEY_STACKS_AFTER:-}" ]; then
  "$@"
  exit
fi
# A test still running after VEY_STACKS_AFTER seconds (set a little short of its timeout) prints
# every thread's stack before CTest kills it, so that a hang seen once in CI says where it hung.
# The test stays in the foreground (a background job would start with SIGINT ignored, which its
# own children would inherit); the watcher finds it as this script's other child. The watcher
# waits in a builtin (a read with a time limit on a pipe nobody writes), so that it has no child
# to end: a sleep it started after a quick test had ended was once missed and kept CTest waiting.
mkfifo "$scratch/watch"
(
  read -r -t "$VEY_STACKS_AFTER" <>"$scratch/watch"
  for pid in $(pgrep -P $$); do
    [ "$pid" = "$BASHPID" ] && continue
    echo "vey: the test is still running after ${VEY_STACKS_AFTER} s; the stacks of its threads:" >&2
    gdb -p "$pid" -batch -ex "thread apply all bt 40" </dev/null >&2 2>&1 ||
      echo "vey: gdb could not read the test's stacks" >&2
  done
) &
watcher=$!
"$@"
status=$?
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
exit "$status"
