#!/usr/bin/env bash
# Makes a Debian machine ready for the Wine suite: Wine 8, 64-bit and
# 32-bit (wine32 from the i386 architecture, which this adds to dpkg: the
# i686 Kestrova.exe runs in a 64-bit prefix through it, and a 32-bit prefix
# needs it alone), a virtual X server, the Japanese locale (so that Wine's ANSI code page is
# 932), Japanese fonts, Wine's own fonts (fonts-wine: Marlett draws the
# caption buttons; Wine only recommends it, and packages are installed here
# without recommends) and the screenshot tools (xwininfo finds Notepad's
# window). As root it installs what is missing; otherwise it prints the
# exact line to run and fails.
#
#   setup_env.sh [--build]   (--build: also what building Kestrova.exe and
#                             mdbwrite needs, for a machine with nothing)
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/usage.sh"
USAGE_NAME=setup_env
USAGE="usage: tests/e2e/setup_env.sh [--build]
Installs what the Wine suite needs (Wine 64- and 32-bit, Xvfb, the
Japanese locale and fonts, Wine's fonts, mingw-w64, the screenshot tools)
as root; as another user it prints the line to run and fails.
  --build   also what building Kestrova.exe and mdbwrite needs"
case ${1:-} in
  -h|--help) usage_help ;;
  ''|--build) ;;
  -?*) usage_error "unknown option $1" ;;
  *) usage_error "unexpected argument $1" ;;
esac
(($# <= 1)) || usage_error "unexpected argument $2"
source "$(dirname "$0")/../../scripts/lib/packages.sh"

PACKAGES=(wine64 wine wine32:i386 fonts-wine xvfb x11-apps x11-utils xauth
          fonts-noto-cjk locales imagemagick mingw-w64 g++-mingw-w64-x86-64-posix
          binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix
          binutils-mingw-w64-i686 python3)
if [[ ${1:-} == --build ]]; then
  PACKAGES+=(cmake g++ make pkg-config libicu-dev googletest libgtest-dev libgmock-dev)
fi

# wine32 is an i386 package: dpkg must know that architecture first (the
# package lists are then read again by ensure_packages' apt-get update).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [[ $(id -u) -eq 0 ]]; then
    dpkg --add-architecture i386
  else
    echo "setup_env: the i386 architecture is missing; run as root:" >&2
    echo "  dpkg --add-architecture i386" >&2
    exit 1
  fi
fi
ensure_packages setup_env "${PACKAGES[@]}"

if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  if [[ $(id -u) -eq 0 ]]; then
    sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "setup_env: the ja_JP.UTF-8 locale is missing; run as root:" >&2
    echo "  sed -i 's/^# *\\(ja_JP.UTF-8 UTF-8\\)/\\1/' /etc/locale.gen && locale-gen" >&2
    exit 1
  fi
fi

# Debian keeps the 64-bit loader off PATH.
if ! command -v wine64 >/dev/null && [[ ! -x /usr/lib/wine/wine64 ]]; then
  echo "setup_env: wine64 not found" >&2
  exit 1
fi
# The 32-bit loader, for i686 programs and 32-bit prefixes.
if [[ ! -x /usr/lib/wine/wine ]]; then
  echo "setup_env: the 32-bit Wine loader /usr/lib/wine/wine is missing" >&2
  exit 1
fi
echo "setup_env: ready"
