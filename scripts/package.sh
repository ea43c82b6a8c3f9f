#!/usr/bin/env bash
# Builds the release presets of every target and packs each installed tree
# into an archive under build/packages/:
#   zemath-<version>-linux-i386.tar.gz   (linux-i386-release)
#   zemath-<version>-win32.zip           (mingw-i686-release)
#   zemath-<version>-linux-x86_64.tar.gz (linux-x86_64-release)
#   zemath-<version>-win64.zip           (mingw-x86_64-release)
# A release install is stripped. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

# googletest: configuring the tree reads its sources; llvm-14 makes zemath.lib.
zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest llvm-14 \
  g++-mingw-w64-x86-64-posix

out=build/packages
mkdir -p "$out"
for preset in linux-i386-release mingw-i686-release linux-x86_64-release mingw-x86_64-release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  (cd "build/$preset" && cpack -B "$PWD/../packages" >/dev/null)
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"/zemath-*
