# Sourced by the scripts: the GPU tests run on lavapipe, the software Vulkan driver (main.sh undoes
# that for the game where the machine has a GPU: vulkan_driver.sh).
lvp=/usr/share/vulkan/icd.d/lvp_icd.json
if [ -f "$lvp" ]; then
  export VK_ICD_FILENAMES="$lvp" VK_DRIVER_FILES="$lvp"
fi
# Debian's Python, which setup.sh installs with numpy and Pillow. A python3 earlier on the PATH can be
# a version manager's shim, which starts dozens of processes at each call: seconds apiece on busy
# cores, where a test that started Python ran out of its time before Python started.
export VEY_PYTHON=/usr/bin/python3
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vey-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
# Objects are shared between build folders and clones: paths under the checkout are hashed relative
# to it, and the build folder itself is not part of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
