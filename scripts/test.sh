#!/usr/bin/env bash
# Builds both targets (linux-i386 natively, mingw-i686 for wine) and runs every
# test; exits non-zero when anything fails. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest \
  wine wine32:i386 libc6-dbg:i386

# The first wine start creates its prefix; do it before any test is timed.
wine cmd /c exit >/dev/null 2>&1 || true

status=0
for preset in linux-i386 mingw-i686; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done
exit $status
