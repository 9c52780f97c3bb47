#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine: as root
# it runs apt-get; otherwise it prints the line to run.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ make ninja-build pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  clang libclang-rt-14-dev
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mdbtools icoutils
  wine64 wine xvfb x11-apps xauth fonts-noto-cjk locales imagemagick
)

# Node.js and npm may come from elsewhere than Debian (the machines here
# have them); only a machine without them gets Debian's.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# The Japanese locale, so that Wine's ANSI code page is 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  if [[ $(id -u) -eq 0 ]]; then
    sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "setup: the ja_JP.UTF-8 locale is missing; as root enable it in /etc/locale.gen and run locale-gen" >&2
    exit 1
  fi
fi

# The independent reader used by the fixture writer's tests.
if [[ -f tools/mdbwrite/check/package-lock.json ]]; then
  npm ci --prefix tools/mdbwrite/check --no-audit --no-fund --loglevel=error
fi
