#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qtbase5-dev libqt5serialport5-dev libqt5datavisualization5-dev libqt5opengl5-dev
  libqcustomplot-dev libhidapi-dev
  xvfb xauth libgl1-mesa-dri
  # The loopback of the namespace each end-to-end test gets (scripts/isolated-test.sh).
  iproute2
  clang-format
  # The sanitizer build and the fuzz harnesses (libFuzzer runtime); the linker.
  clang libclang-rt-dev lld
  # Checks of the package: dpkg-shlibdeps, the desktop entry, the metainfo.
  dpkg-dev desktop-file-utils appstream
)

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
"${SUDO[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
