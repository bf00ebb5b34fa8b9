#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client, and runs the main job. Until the client
# program exists, the main job is the quick checks of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo "vey: the client program does not exist yet; running the quick checks instead"
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE 'gpu|display'
