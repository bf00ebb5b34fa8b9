# Sourced by main.sh: the game runs on the machine's own GPU wherever the Vulkan loader finds one,
# and on lavapipe, the CPU driver, only where it finds none. env.sh forces lavapipe for the tests
# (their pictures and timings must not depend on the machine); the game must not inherit that.
#
#   vey_loader_saved=$(vey_save_loader)    # before env.sh
#   source scripts/env.sh
#   vey_choose_driver "$vey_loader_saved"  # says which it took and why
#
# The loader is asked as the player left it (their own VK_ICD_FILENAMES or VK_DRIVER_FILES kept):
# a physical device of a GPU type in `vulkaninfo --summary` keeps those settings; otherwise, or
# without vulkaninfo, lavapipe is forced when installed (VEY_LAVAPIPE_ICD names its manifest).

# The player's loader variables, as shell words that restore them (unset when they were unset).
vey_save_loader() {
  local name
  for name in VK_ICD_FILENAMES VK_DRIVER_FILES; do
    if [ -n "${!name+set}" ]; then
      printf 'export %s=%q\n' "$name" "${!name}"
    else
      printf 'unset %s\n' "$name"
    fi
  done
}

# Restores the player's loader variables, then keeps them when the loader sees a hardware device
# and forces lavapipe otherwise.
vey_choose_driver() {
  eval "$1"
  local lvp=${VEY_LAVAPIPE_ICD:-/usr/share/vulkan/icd.d/lvp_icd.json}
  local summary gpu
  summary=$(vulkaninfo --summary 2>/dev/null) || summary=""
  gpu=$(printf '%s\n' "$summary" | awk '
    /deviceType/ { type = $3 }
    /deviceName/ && type ~ /PHYSICAL_DEVICE_TYPE_(DISCRETE|INTEGRATED|VIRTUAL)_GPU/ {
      sub(/^[^=]*= */, ""); print; exit
    }')
  if [ -n "$gpu" ]; then
    echo "vey: Vulkan: the machine's GPU ($gpu)"
  elif [ -f "$lvp" ]; then
    export VK_ICD_FILENAMES="$lvp" VK_DRIVER_FILES="$lvp"
    echo "vey: Vulkan: no GPU found by vulkaninfo; lavapipe, the CPU driver"
  else
    echo "vey: Vulkan: no GPU found by vulkaninfo and no lavapipe; the loader's own choice"
  fi
}
