#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz, benchmark and demonstrate.
# Does nothing when all of them are present. Needs root (or sudo).
#
# FREERDP=2 or FREERDP=3 (in the environment) chooses the FreeRDP the build is on; without it,
# the one this system's archive offers (scripts/freerdp-engine.sh). On Debian 12, FreeRDP 3 comes
# from Debian's bookworm-backports suite: the script adds that suite when it is missing and
# takes only FreeRDP 3's packages from it. Names that differ between releases (the compiler
# runtime of the installed clang) are chosen here.
set -euo pipefail
here=$(dirname "$0")
freerdp=${FREERDP:-$("$here/freerdp-engine.sh")}
case "$freerdp" in
2 | 3) ;;
*) echo "install-deps: FREERDP must be 2 or 3, not \"$freerdp\"" >&2; exit 2 ;;
esac

packages=(
  # tool chain (the sanitizers' and fuzzers' runtime is added below, for the installed clang)
  build-essential cmake ninja-build pkg-config git clang clang-format binutils
  # Qt 6: widgets, network, XML, printing, PDF, serial ports
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-serialport-dev qt6-svg-dev libgl-dev
  # the windows' font: DejaVu Sans Condensed (nearly Tahoma's widths, the Turkish letters whole)
  fonts-dejavu-extra
  # Qt's own translations
  qt6-translations-l10n
  # printing
  libcups2-dev cups-daemon cups-client cups-filters
  # archives, signatures, compression, display, barcodes
  libzip-dev libssl-dev openssl zlib1g-dev libxrandr-dev libx11-dev libzint-dev
  # tests and benchmarks (zbar and ZXing read the drawn barcodes back)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core zbar-tools
  zxing-cpp-tools
  # a user at a private desktop: the real pointer and keys, windows read over the accessibility bus
  xdotool libxtst-dev dbus-daemon at-spi2-core
  # a clerk's desktop for the window tests: a window manager and a notification area
  openbox trayer
  # the Debian package: its checks
  dpkg-dev lintian desktop-file-utils appstream
  # the desktop's own RDP client (GTK), which loads the plug-in through the add-in, and GLib for a
  # test host that holds GLib's main context as such a client does
  remmina remmina-plugin-rdp libglib2.0-dev
  # a firm's xrdp server with its Xvnc back end, for the end-to-end tests against it
  xrdp tigervnc-standalone-server iproute2
)
# Remote desktop: the chosen FreeRDP, and its stock client that loads the plug-in's add-in.
freerdp_packages=(
  "freerdp$freerdp-dev" "libwinpr$freerdp-dev" "libfreerdp-client$freerdp-$freerdp"
  "libfreerdp-server$freerdp-$freerdp" "freerdp$freerdp-x11"
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
updated=""

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
root() {
  if [ ${#as_root[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "install-deps: run as root or install sudo" >&2
    exit 1
  fi
  "${as_root[@]}" "$@"
}
update() { [ -n "$updated" ] || { root apt-get update -qq; updated=1; }; }
# install [SUITE] PACKAGE...: the ones missing, from SUITE where one is named
install() {
  local suite=""
  if [ "$1" = --from ]; then suite=$2; shift 2; fi
  local missing=()
  for p in "$@"; do installed "$p" || missing+=("$p${suite:+/$suite}"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  update
  root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Debian 12 has FreeRDP 3 in bookworm-backports only: that suite of the archive this system
# already uses, added once, pinned at the archive's default for backports (nothing is taken from
# it unless asked for by name).
backports=""
. /etc/os-release 2>/dev/null || true
if [ "$freerdp" = 3 ] && [ "${ID:-}" = debian ] && [ "${VERSION_CODENAME:-}" = bookworm ]; then
  backports=bookworm-backports
  missing_freerdp=""
  for p in "${freerdp_packages[@]}"; do installed "$p" || missing_freerdp=1; done
  if [ -n "$missing_freerdp" ] && ! apt-cache policy 2>/dev/null | grep -q " bookworm-backports/main "; then
    archive=$(apt-cache policy 2>/dev/null | awk '$3 == "bookworm/main" { print $2; exit }')
    if [ -z "$archive" ]; then
      update
      archive=$(apt-cache policy 2>/dev/null | awk '$3 == "bookworm/main" { print $2; exit }')
    fi
    [ -n "$archive" ] || { echo "install-deps: no Debian archive for bookworm in the apt sources" >&2; exit 1; }
    echo "install-deps: adding Debian's bookworm-backports suite ($archive) for FreeRDP 3; only FreeRDP 3's packages come from it"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$archive" | root tee /etc/apt/sources.list.d/krv-bookworm-backports.sources >/dev/null
    updated=""
  fi
fi

install "${packages[@]}"
# Qt's SVG image and icon plug-ins, which draw the windows' pictures and the tray icon: part of
# libqt6svg6 on Debian 12, a package of their own from Debian 13 on.
dpkg -L libqt6svg6 2>/dev/null | grep -q '/libqsvgicon\.so$' || install qt6-svg-plugins
install ${backports:+--from "$backports"} "${freerdp_packages[@]}"
# The compiler runtime of the clang just installed (Debian 12: 14, Debian 13: 19).
clang_major=$(clang -dumpversion | cut -d. -f1)
install "libclang-rt-$clang_major-dev"
