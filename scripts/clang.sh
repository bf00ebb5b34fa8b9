#!/usr/bin/env bash
# The clang pass: every file of every library, test, benchmark and fuzz target through clang-16's
# front end (-fsyntax-only, scripts/clang_syntax.py) with the build's own options and warnings as
# errors, so that the tree stays clean for the compiler of the sanitizer passes, which build only
# part of it. It compiles nothing but the two precompiled headers, in build-clang/.
#   scripts/clang.sh [regex]    only the files whose path matches
#   scripts/clang.sh --besides build-fuzz:vey_sanitized [regex]
#                               not the compiles that that configured clang build's target makes
#                               itself (CI: those of the sanitizer builds, which fail on the same
#                               warnings)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/env.sh

cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DVEY_FUZZ_REPLAY=ON -DVEY_BENCH=ON >/dev/null
# Every header the files include exists once the build is configured, but for the precompiled ones.
mapfile -t headers < <(ninja -C build-clang -t targets all | grep -o '^[^:]*cmake_pch\.hxx\.pch')
ninja -C build-clang -j "$(nproc)" "${headers[@]}" >/dev/null
"$VEY_PYTHON" scripts/clang_syntax.py build-clang "$@"
