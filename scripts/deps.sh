#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: runs apt-get only when a package is missing, and stays quiet otherwise.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5opengl5-dev libqt5svg5-dev
  libcgal-dev libgmp-dev libmpfr-dev libboost-dev
  libeigen3-dev libtbb-dev libembree-dev libpolyclipping-dev
  libfreetype-dev libfontconfig-dev libfreeimage-dev libsqlite3-dev libglew-dev libgl-dev libxcb1-dev
  7zip sqlite3 locales fonts-dejavu-core fonts-wqy-microhei
  admesh assimp-utils python3-meshio python3-pil python3-vtk9 imagemagick openscad
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri xdotool openbox
  qttranslations5-l10n shared-mime-info desktop-file-utils xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The STL reader's tests read numbers under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
