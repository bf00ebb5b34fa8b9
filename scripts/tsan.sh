#!/usr/bin/env bash
# The ThreadSanitizer pass: builds with clang and -fsanitize=thread the test programs marked THREADS,
# those of the code that runs on several threads (vey_common, the transport, vey-render's failure
# slot, and the vey_client thread tests with the missile catch-up on the data-parallel pool), and
# runs each of them whole (HOME in a fresh temporary folder, as in the normal run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/env.sh

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVEY_TSAN=ON -DVEY_BENCH=OFF -DVEY_GPU_TESTS=OFF >/dev/null
mapfile -t programs < <(grep -v '^$' build-tsan/tsan-programs.txt)
[ "${#programs[@]}" -gt 0 ] || { echo "tsan: no test programs" >&2; exit 1; }
cmake --build build-tsan -j "$(nproc)" --target vey_thread_sanitized

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
failed=()
for program in "${programs[@]}"; do
  echo "== tsan: $program"
  exe=$(find build-tsan -type f -name "$program" -perm -u+x | head -n 1)
  cmake/with-temp-home.sh "$exe" --gtest_brief=1 || failed+=("$program")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "tsan: failed: ${failed[*]}" >&2
  exit 1
fi
