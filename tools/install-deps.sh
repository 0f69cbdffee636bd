#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any of them is missing: as root directly, else through sudo, else it says
# exactly what to install.
set -euo pipefail

packages=(cmake g++ make pkg-config libbullet-dev libbullet-extras-dev libglut-dev
          libglu1-mesa-dev libstb-dev libgtest-dev libgmock-dev libimgui-dev libcli11-dev libxxhash-dev
          libgoogle-perftools-dev
          xvfb xauth xdotool x11-utils imagemagick)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "Please install these Debian packages as root:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
