#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing; quiet and quick when all are there.
# Usage: scripts/deps.sh run|test
set -euo pipefail

RUN_PKGS=(qt6-webengine-dev g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-declarative-dev libgl-dev zlib1g-dev libpng-dev
          libx11-dev libxtst-dev libjpeg62-turbo-dev libchm-dev fonts-liberation fonts-dejavu-core
          qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
          gstreamer1.0-libav libfluidsynth-dev timgm6mb-soundfont)
TEST_PKGS=(libgtest-dev curl clang libclang-rt-14-dev xvfb xauth libgif-dev libtiff-dev python3-pil
           imagemagick tcl poppler-utils gstreamer1.0-tools pulseaudio pulseaudio-utils desktop-file-utils appstream
           shared-mime-info xdg-utils libglib2.0-bin dpkg-dev)

want=("${RUN_PKGS[@]}")
if [[ "${1:-run}" == "test" ]]; then
  want+=("${TEST_PKGS[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has empty package lists; refresh them only when the install cannot find a package.
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/rivaze-apt.log 2>&1; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
