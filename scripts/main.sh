#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client, and starts it: on the session's display
# when there is one, else on an Xvfb display of its own. Arguments go to the client
# (bash scripts/main.sh --data-dir /tmp/vey-data). Ctrl-C quits the game (exit code 0). The game
# takes the machine's GPU where the Vulkan loader finds one, else lavapipe (vulkan_driver.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/vulkan_driver.sh
vey_loader_saved=$(vey_save_loader)
source scripts/env.sh
source scripts/display.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

vey_choose_driver "$vey_loader_saved"
with_display build/bin/vey-client "$@"
