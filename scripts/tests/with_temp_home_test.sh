#!/usr/bin/env bash
# with-temp-home.sh's stack watcher (VEY_STACKS_AFTER): a test that ends at once leaves nothing
# running, so its caller never waits out the watcher (a watcher's sleep started after such a test
# had ended once kept CTest waiting for it), and the test's exit status comes through.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$root/cmake/with-temp-home.sh
fail=0
# Each run ends long before the watcher would wake; `timeout` stands in for CTest's wait. The race
# was rare (once in CI; the old watcher passed 200 runs here too), so this guards the watcher's
# design (no child left to end) rather than reproducing the old fault on demand.
for i in $(seq 1 200); do
  if ! VEY_STACKS_AFTER=60 timeout 20 bash "$script" true </dev/null >/dev/null 2>&1; then
    echo "FAIL: run $i of a test that ends at once did not end with it" >&2
    fail=1
    break
  fi
done
VEY_STACKS_AFTER=60 timeout 20 bash "$script" bash -c 'exit 3' </dev/null >/dev/null 2>&1
status=$?
[ "$status" = 3 ] || { echo "FAIL: exit status $status, expected the test's 3" >&2; fail=1; }
# A test still running when the watcher wakes gets its stacks printed.
out=$(VEY_STACKS_AFTER=1 timeout 60 bash "$script" sleep 3 2>&1 </dev/null)
grep -q "still running after 1 s" <<<"$out" || { echo "FAIL: no stacks of a test running past the limit" >&2; fail=1; }
[ "$fail" = 0 ] && echo "with-temp-home: all cases passed"
exit "$fail"
