#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client, and starts it: on the session's display
# when there is one, else on an Xvfb display of its own. Arguments go to the client
# (bash scripts/main.sh --data-dir /tmp/vey-data). Ctrl-C quits the game (exit code 0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/env.sh
source scripts/display.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

with_display build/bin/vey-client "$@"
