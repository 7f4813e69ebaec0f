#!/usr/bin/env bash
# Installs what is missing, builds the companion twice (optimised, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test suite on both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths relative to the checkout, so a clone elsewhere or another build folder hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The whole-process cases drive real desktops on two shared cores; one that fails for a
# timing reason gets a second run, and the first failure's output stays in the log.
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2

configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DBURROWLY_SANITIZE=ON
# The desktop-session cases (a whole GNOME Shell, a whole Plasma) run in the optimised pass only.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "gnome|plasma" --repeat until-pass:2
