#!/usr/bin/env bash
# Checks the sources' layout (scripts/format.sh --check), builds the four
# targets (linux-i386 natively, mingw-i686 for wine, and their 64-bit
# builds linux-x86_64 and mingw-x86_64, the latter for a private 64-bit
# wine) and runs every test; then the whole suite again under
# AddressSanitizer and UBSan (linux-i386-asan), the four builds' bytes
# against each other (scripts/compare_builds.sh --widths), zecalc under
# valgrind's memcheck over the test corpus, the concurrency test under
# valgrind's race detectors (helgrind and DRD), each fuzz target for a
# short, fixed number of inputs, and the release: the four archives
# (scripts/package.sh), each target installed and each archive unpacked,
# with hosts built against only those files. Exits non-zero when anything
# fails. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest \
  wine wine32:i386 libc6-dbg:i386 lib32asan8 lib32ubsan1 valgrind \
  clang libclang-rt-14-dev python3 llvm-14 lld-14 pkg-config clang-format-14 \
  g++-mingw-w64-x86-64-posix
# The 64-bit wine, unpacked into build/wine64 once, with its own prefix.
. scripts/wine64_setup.sh
zemath_require_wine64
# Free Pascal for the Pascal hosts, into build/fpc-3.2.2 once.
. bindings/pascal/setup.sh
zemath_require_fpc

# The first wine start creates its prefix; do it before any test is timed.
wine cmd /c exit >/dev/null 2>&1 || true
# Then one wineserver per prefix for the whole run, kept alive between the
# wine processes of the tests: a server that exits after its last client
# makes a wine process that starts just then fail ("recvmsg: Connection
# reset by peer"), which parallel tests hit now and then. The first start's
# own server is waited for, so that the persistent one can take the prefix;
# then a start under it brings up wine's services with no output of a test
# to hold, since they live as long as the server.
wineserver -w 2>/dev/null || true
wineserver -p 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true
scripts/wine64 --server -w 2>/dev/null || true
scripts/wine64 --server -p 2>/dev/null || true
scripts/wine64 cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true; scripts/wine64 --server -k 2>/dev/null || true' EXIT

# step COMMAND...: one step of the run, counted as passed or failed.
passed=0 failed=0
step() {
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

echo "== layout: clang-format-14 over the sources"
step bash scripts/format.sh --check

for preset in linux-i386 mingw-i686 linux-i386-asan linux-x86_64 mingw-x86_64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  step ctest --preset "$preset" -j "$(nproc)"
done

echo "== the four builds' bytes: 32 against 64 bits, Linux against Windows"
step bash scripts/compare_builds.sh --widths 30000

echo "== leak check"
step bash scripts/leakcheck.sh build/linux-i386
step bash scripts/leakcheck.sh build/linux-x86_64

echo "== race detectors"
step bash scripts/racecheck.sh build/linux-i386
step bash scripts/racecheck.sh build/linux-x86_64

echo "== fuzz targets, 20000 inputs each"
step bash scripts/fuzz.sh --runs 20000

echo "== release: archives, installs and hosts of the installed files"
step bash scripts/package.sh
step bash tests/install/install_test.sh build/linux-i386-release build/mingw-i686-release build/packages
step bash tests/install/install_test.sh build/linux-x86_64-release build/mingw-x86_64-release build/packages

echo "steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
