#!/usr/bin/env bash
# Runs test programs whole, for the test script's unit and sanitize tests and for the sanitizer
# passes: each program in as many shards of whole suites as there are cores, as many shards at once,
# each through cmake/with-temp-home.sh (HOME in a fresh temporary folder, as in a CTest run). A
# program's start (a hundred libraries; under a sanitizer its shadow memory and interceptors too)
# takes a tenth of a second to a few, which a run per shard pays a few times where a run per test, as
# CTest makes them, pays it for every test.
# Each program runs its tests in a shuffled order (VEY_SHUFFLE_SEED, else a random seed), so a test
# that passes only after another is found; the seed is printed, and the same seed repeats the order.
#   scripts/run-whole.sh <build folder> <file naming the programs, one per line>
set -euo pipefail
build=$1
list=$2
shards=$(nproc)
seed=${VEY_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
echo "vey: the test programs run shuffled with seed $seed (VEY_SHUFFLE_SEED=$seed repeats the order)"
mapfile -t programs < <(grep -v '^$' "$list")
[ "${#programs[@]}" -gt 0 ] || { echo "vey: no test programs in $list" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_shard() {
  local program=$1 exe=$2 index=$3 filter=$4
  local log="$work/$program.$index.log" started=$SECONDS
  # A hung shard ends the pass with its log (and its threads' stacks, printed half a minute before)
  # rather than holding CI until its own limit.
  if VEY_STACKS_AFTER=870 timeout --kill-after=10 900 cmake/with-temp-home.sh "$exe" --gtest_brief=1 \
    --gtest_filter="$filter" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
    echo "== $program, shard $((index + 1)) of $shards: passed in $((SECONDS - started)) s"
  else
    echo "== $program, shard $((index + 1)) of $shards, seed $seed: FAILED after $((SECONDS - started)) s"
    cat "$log"
    touch "$work/$program.failed"
  fi
}
for program in "${programs[@]}"; do
  exe=$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)
  [ -n "$exe" ] || { echo "vey: test program $program was not built" >&2; exit 1; }
  # Each shard runs whole suites (scripts/suite_shards.py): a GPU suite's shaders are then compiled
  # in one shard, not in every one.
  cmake/with-temp-home.sh "$exe" --gtest_list_tests >"$work/$program.list" &&
    "${VEY_PYTHON:-python3}" scripts/suite_shards.py "$shards" <"$work/$program.list" >"$work/$program.shards" ||
    { echo "vey: could not list the tests of $program" >&2; exit 1; }
  index=0
  while IFS= read -r filter; do
    if [ -n "$filter" ]; then
      while [ "$(jobs -rp | wc -l)" -ge "$shards" ]; do wait -n || true; done
      run_shard "$program" "$exe" "$index" "$filter" &
    fi
    index=$((index + 1))
  done <"$work/$program.shards"
done
wait
if compgen -G "$work/*.failed" >/dev/null; then
  echo "vey: failed: $(basename -s .failed "$work"/*.failed | tr '\n' ' ')" >&2
  exit 1
fi
echo "vey: ${#programs[@]} programs passed in $SECONDS s"
