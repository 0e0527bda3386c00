#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
#   install-deps.sh          everything the tests need
#   install-deps.sh --demo   only what building and running the tool needs
# Idempotent: asks apt only for what is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config python3
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libsqlite3-dev libsodium-dev libgsf-1-dev
  fonts-wine fonts-dejavu-core
)
if [ "${1:-}" != "--demo" ]; then
  packages+=(
    dpkg-dev lintian appstream sqlite3 python3-xlrd python3-xlwt libreoffice-calc-nogui lld
    xvfb xauth dbus at-spi2-core python3-pyatspi
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
