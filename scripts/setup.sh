#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine: as root
# it runs apt-get; otherwise it prints the line to run. The Wine suite's
# own needs (Wine, Xvfb, the Japanese locale and fonts, mingw-w64) are
# seen to by tests/e2e/setup_env.sh, which this calls.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
USAGE_NAME=setup
USAGE="usage: scripts/setup.sh
Installs the Debian packages the build and the tests need (as root; as
another user it prints the apt-get line to run), what the Wine suite
needs (tests/e2e/setup_env.sh) and the npm packages of
tools/mdbwrite/check (npm ci only when its package-lock.json changed).
Before each apt-get it waits until no other apt or dpkg holds a package
lock (saying which and by whom), for up to KESTROVA_APT_LOCK_TIMEOUT
seconds (default 300)."
no_arguments "$@"
source scripts/lib/packages.sh

PACKAGES=(
  cmake g++ make pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  clang libclang-rt-14-dev clang-format mdbtools icoutils strace
)
# Node.js and npm may come from elsewhere than Debian (the machines here
# have them); only a machine without them gets Debian's.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi
ensure_packages setup "${PACKAGES[@]}"

tests/e2e/setup_env.sh

# The independent reader used by the fixture writer's tests: npm ci (which
# makes node_modules anew) only when the lock file is not the one the
# packages there were installed from, as a stamp in node_modules records.
CHECK=tools/mdbwrite/check
STAMP=$CHECK/node_modules/.kestrova-installed-from
lock_digest=$(sha256sum "$CHECK/package-lock.json" | cut -d' ' -f1)
if [[ -f $STAMP && $(cat "$STAMP") == "$lock_digest" ]]; then
  echo "setup: the npm packages of $CHECK are installed from its package-lock.json"
else
  npm ci --prefix "$CHECK" --no-audit --no-fund --loglevel=error
  echo "$lock_digest" >"$STAMP"
fi
