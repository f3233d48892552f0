#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing; quiet and quick when all are there.
# Usage: scripts/deps.sh run|test
set -euo pipefail

RUN_PKGS=(g++ cmake ninja-build ccache pkg-config qt6-base-dev qt6-base-private-dev qt6-declarative-dev libgl-dev zlib1g-dev libpng-dev
          libx11-dev libxtst-dev libjpeg62-turbo-dev libchm-dev fonts-liberation fonts-dejavu-core
          qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
          gstreamer1.0-libav libfluidsynth-dev timgm6mb-soundfont qt6-webengine-dev libasound2-dev)
TEST_PKGS=(libgtest-dev curl clang libclang-rt-14-dev xvfb xauth x11-utils libgif-dev libtiff-dev python3-pil
           imagemagick tcl poppler-utils gstreamer1.0-tools pulseaudio pulseaudio-utils desktop-file-utils appstream
           shared-mime-info xdg-utils libglib2.0-bin dpkg-dev at-spi2-core python3-pyatspi dbus
           python3-aiosmtpd exim4-daemon-light nginx-light cups printer-driver-cups-pdf openssl openbox xdotool)

want=("${RUN_PKGS[@]}")
if [[ "${1:-run}" == "test" ]]; then
  want+=("${TEST_PKGS[@]}")
fi

# Ruffle (Flash movies), pinned, from npm into third_party_cache/ (ignored by git); the player
# finds it there. Without npm or the network, Flash objects say they need a Flash player.
RUFFLE_VERSION=0.6.0
install_ruffle() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/third_party_cache/ruffle"
  local pkg="$dir/node_modules/@ruffle-rs/ruffle/package.json"
  if [[ -f "$pkg" ]] && grep -q "\"version\":\"$RUFFLE_VERSION\"" "$pkg"; then return 0; fi
  if ! command -v npm >/dev/null; then
    echo "npm not found: Ruffle not installed (Flash objects will need a Flash player)" >&2
    return 0
  fi
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-save --no-audit --no-fund --silent "@ruffle-rs/ruffle@$RUFFLE_VERSION" ||
    echo "Ruffle could not be installed (Flash objects will need a Flash player)" >&2
}

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  install_ruffle
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has empty package lists; refresh them only when the install cannot find a package.
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/rivaze-apt.log 2>&1; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
install_ruffle
