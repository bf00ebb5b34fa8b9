#!/usr/bin/env bash
# The ThreadSanitizer pass: builds with clang and -fsanitize=thread the test programs marked THREADS,
# those of the code that runs on several threads (vey_common, the transport, vey-render's failure
# slot, and the vey_client thread tests with the missile catch-up on the data-parallel pool), and
# runs each of them whole (scripts/run-whole.sh). `scripts/tsan.sh build` builds them only,
# `scripts/tsan.sh configure` configures their build folder only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/env.sh

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DVEY_TSAN=ON -DVEY_BENCH=OFF -DVEY_GPU_TESTS=OFF >/dev/null
[ "${1:-}" = configure ] && exit 0
cmake --build build-tsan -j "$(nproc)" --target vey_thread_sanitized
[ "${1:-}" = build ] && exit 0

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
bash scripts/run-whole.sh build-tsan build-tsan/tsan-programs.txt
