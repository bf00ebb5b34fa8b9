#!/usr/bin/env bash
# The sanitizer pass: builds the fuzz targets (libFuzzer) and the tests marked SANITIZE with clang,
# ASan and UBSan, runs those test programs whole (scripts/run-whole.sh), then fuzzes each target
# briefly from its seed corpus.
#   scripts/fuzz.sh smoke          a few seconds per target (CI): libFuzzer runs every seed first,
#                                  then looks near them for the rest; long runs are by hand
#   scripts/fuzz.sh <seconds>      longer runs by hand
#   scripts/fuzz.sh build          the build alone
#   scripts/fuzz.sh configure      the build folder's configure alone
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/env.sh
seconds=${1:-smoke}
[ "$seconds" = smoke ] && seconds=${VEY_FUZZ_SECONDS:-6}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVEY_SANITIZE=ON -DVEY_FUZZ=ON -DVEY_BENCH=OFF -DVEY_GPU_TESTS=OFF >/dev/null
[ "$seconds" = configure ] && exit 0
cmake --build build-fuzz -j "$(nproc)" --target vey_sanitized
[ "$seconds" = build ] && exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/run-whole.sh build-fuzz build-fuzz/sanitize-programs.txt

# Each target fuzzes on one core for a fixed time, so as many run at once as there are cores.
work=$(mktemp -d)
mkdir -p build-fuzz/artifacts
trap 'rm -rf "$work"' EXIT
fuzz_one() {
  local target=$1 corpus=$2 exe=$3
  echo "== fuzzing $target for ${seconds}s"
  # Crash, leak and slow inputs go to the build folder, never into the checkout.
  cmake/with-temp-home.sh "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "$work/$target" "$corpus" 2>"$work/$target.log" ||
    { echo "== $target failed:"; tail -n 60 "$work/$target.log"; touch "$work/$target.failed"; }
}
ran=0
while IFS='=' read -r target corpus; do
  [ -n "$target" ] || continue
  exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
  [ -n "$exe" ] || { echo "vey: fuzz target $target was not built" >&2; exit 1; }
  mkdir -p "$work/$target"
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  fuzz_one "$target" "$corpus" "$exe" &
  ran=$((ran + 1))
done < build-fuzz/fuzz-targets.txt
wait
if compgen -G "$work/*.failed" >/dev/null; then
  echo "fuzz: a finding in $(basename -s .failed "$work"/*.failed | tr '\n' ' ')" >&2
  exit 1
fi
echo "fuzz: $ran targets ran for ${seconds}s each without a finding"
