#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz, benchmark and demonstrate.
# Does nothing when all of them are present. Needs root (or sudo).
set -euo pipefail

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format binutils
  # Qt 6: widgets, network, XML, printing, PDF, serial ports
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-serialport-dev qt6-svg-dev libgl-dev
  # the windows' font (a Tahoma metric-compatible face) and Qt's own translations
  fonts-wine qt6-translations-l10n
  # printing
  libcups2-dev cups-daemon cups-client cups-filters
  # remote desktop
  freerdp2-dev libwinpr2-dev libfreerdp-client2-2 libfreerdp-server2-2
  # archives, signatures, compression, display, barcodes
  libzip-dev libssl-dev openssl zlib1g-dev libxrandr-dev libx11-dev libzint-dev
  # tests and benchmarks (zbar and ZXing read the drawn barcodes back)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core zbar-tools
  zxing-cpp-tools
  # a user at a private desktop: the real pointer and keys, windows read over the accessibility bus
  xdotool libxtst-dev dbus-daemon at-spi2-core
  # the Debian package: its checks, and the stock FreeRDP client that loads the plug-in
  dpkg-dev lintian desktop-file-utils appstream freerdp2-x11
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
