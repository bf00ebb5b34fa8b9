#!/usr/bin/env bash
# Installs every dependency of the client on Debian 12 (bookworm). Idempotent: a machine that has
# everything already only pays for a few dpkg queries.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "vey: setup needs root (apt-get)" >&2; exit 1; fi; }

apt_packages=(
  g++ cmake ninja-build ccache pkg-config git
  libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
  clang-16 libfuzzer-16-dev libclang-rt-16-dev
  libasio-dev libssl-dev libzstd-dev librust-blake3-dev
  libtomlplusplus-dev nlohmann-json3-dev
  libsdl2-dev xvfb xdotool x11-apps
  libvulkan-dev libvulkan-volk-dev vulkan-tools vulkan-validationlayers glslc spirv-tools
  libimgui-dev libfreetype-dev fonts-noto-core
  python3 python3-dissononce python3-cryptography python3-numpy python3-pil b3sum zstd
  libstb-dev imagemagick
  nodejs
  gdb  # a GPU or window test still running near its timeout prints every thread's stack
)
# npm ships inside some nodejs builds; Debian's own npm package is only needed where it does not.
command -v npm >/dev/null 2>&1 || apt_packages+=(npm)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Lavapipe from bookworm's own Mesa lacks sampled-image array indexing; the renderer needs the
# backports Mesa. The suite reuses the URI of the machine's own Debian source, so no mirror is named here.
backports_list=/etc/apt/sources.list.d/vey-bookworm-backports.list
mesa_ok() {
  dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null | grep -q 'bpo'
}

if [ ${#missing[@]} -gt 0 ] || ! mesa_ok; then
  need_root
  export DEBIAN_FRONTEND=noninteractive
  if [ ! -f "$backports_list" ]; then
    uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
      uri=$(awk '$1=="deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
    fi
    if [ -z "$uri" ]; then echo "vey: no Debian source found to add bookworm-backports" >&2; exit 1; fi
    echo "deb $uri bookworm-backports main" > "$backports_list"
  fi
  apt-get update -q
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -q "${missing[@]}"
  apt-get install -y -q -t bookworm-backports mesa-vulkan-drivers
fi

# Fonts embedded at build time: two families come from npm.
here=$(cd "$(dirname "$0")/.." && pwd)
fonts=$here/third_party_fonts
if [ ! -f "$fonts/node_modules/@expo-google-fonts/rajdhani/package.json" ] || \
   [ ! -f "$fonts/node_modules/@expo-google-fonts/ibm-plex-mono/package.json" ]; then
  mkdir -p "$fonts"
  (cd "$fonts" && npm install --no-audit --no-fund --loglevel=error --prefix . \
      @expo-google-fonts/rajdhani @expo-google-fonts/ibm-plex-mono >/dev/null)
fi
