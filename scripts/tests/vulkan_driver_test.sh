#!/usr/bin/env bash
# main.sh's Vulkan driver choice, against a stand-in vulkaninfo: a GPU device keeps the loader as
# the player left it (env.sh's lavapipe undone), a machine with CPU devices only, a vulkaninfo
# that fails and one that is missing all get lavapipe.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/lvp_icd.json"
mkdir "$work/bin"

device() {  # a device block of vulkaninfo --summary: type, name
  printf 'GPU0:\n\tapiVersion         = 1.4.305\n\tdeviceType         = %s\n\tdeviceName         = %s\n' "$1" "$2"
}
fake_vulkaninfo() {  # the stand-in prints $work/summary and exits with $work/status
  cat >"$work/bin/vulkaninfo" <<EOF
#!/usr/bin/env bash
cat "$work/summary"
exit \$(cat "$work/status")
EOF
  chmod +x "$work/bin/vulkaninfo"
}

fail=0
# case name | summary | vulkaninfo's exit status ("missing": none on PATH) | the player's ICD
# variable ("-": unset) | expected VK_ICD_FILENAMES after the choice ("-": unset)
check() {
  local name=$1 summary=$2 status=$3 player=$4 expected=$5
  printf '%s' "$summary" >"$work/summary"
  echo "$status" >"$work/status"
  rm -f "$work/bin/vulkaninfo"
  [ "$status" = missing ] || fake_vulkaninfo
  local got
  got=$(
    export PATH="$work/bin:/usr/bin:/bin" VEY_LAVAPIPE_ICD="$work/lvp_icd.json"
    unset VK_ICD_FILENAMES VK_DRIVER_FILES
    [ "$player" = - ] || export VK_ICD_FILENAMES="$player"
    # shellcheck source=/dev/null
    source "$root/scripts/vulkan_driver.sh"
    saved=$(vey_save_loader)
    # As env.sh does for the tests.
    export VK_ICD_FILENAMES="$work/lvp_icd.json" VK_DRIVER_FILES="$work/lvp_icd.json"
    vey_choose_driver "$saved" >"$work/said"
    echo "${VK_ICD_FILENAMES--}"
  )
  if [ "$got" != "$expected" ]; then
    echo "$name: VK_ICD_FILENAMES is '$got', expected '$expected' (said: $(cat "$work/said"))"
    fail=1
  fi
}

lvp="$work/lvp_icd.json"
cpu=$(device PHYSICAL_DEVICE_TYPE_CPU "llvmpipe (LLVM 15.0.6, 256 bits)")
discrete=$(device PHYSICAL_DEVICE_TYPE_DISCRETE_GPU "Radeon RX 7600")
integrated=$(device PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU "Intel(R) UHD Graphics 620")
check "a discrete GPU beside lavapipe" "$cpu
$discrete" 0 - -
check "an integrated GPU" "$integrated" 0 - -
check "a GPU keeps the player's own ICD" "$discrete" 0 /opt/icd.json /opt/icd.json
check "lavapipe alone" "$cpu" 0 - "$lvp"
check "lavapipe alone over the player's ICD" "$cpu" 0 /opt/icd.json "$lvp"
check "vulkaninfo fails" "$discrete" 1 - "$lvp"
check "no vulkaninfo" "" missing - "$lvp"

grep -q "the machine's GPU" <(
  printf '%s' "$discrete" >"$work/summary"; echo 0 >"$work/status"; fake_vulkaninfo
  PATH="$work/bin:/usr/bin:/bin" bash -c "source '$root/scripts/vulkan_driver.sh'; vey_choose_driver ''"
) || { echo "the choice of a GPU does not say so"; fail=1; }
exit "$fail"
