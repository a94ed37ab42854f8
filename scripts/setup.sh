#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and benchmark Tavelin.
# Idempotent: installs only what is missing; refreshes the package lists once if needed.
set -euo pipefail

packages=(
  build-essential clang-16 libclang-rt-16-dev cmake ninja-build pkg-config git libgl-dev libegl-dev libxkbcommon-dev libvulkan-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-sqlite qt6-httpserver-dev
  qt6-charts-dev qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
  qcoro-qt6-dev libcurl4-openssl-dev libxlsxwriter-dev libzip-dev python3-openpyxl
  libbenchmark-dev libsqlite3-dev openssl poppler-utils rapidjson-dev
  fonts-material-design-icons-iconfont fonts-liberation2 fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
