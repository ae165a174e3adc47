#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quick when all is there.
# Runs as root, or through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev libgl-dev
  libasio-dev libspdlog-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  python3 python3-xlrd libreoffice-calc-nogui gnumeric libarchive-tools e2fsprogs
  fonts-noto-cjk xvfb xauth x11-apps imagemagick qt6-translations-l10n
  dbus at-spi2-core python3-pyatspi
  iproute2 iputils-ping procps time
  postgresql libpq-dev
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev nsis x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
