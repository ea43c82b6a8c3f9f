#!/usr/bin/env bash
# The soak run (not part of scripts/test.sh): eight threads, each with its own
# project and one of the eight control words of the concurrency test, run the
# mixed sequence for MINUTES (default 10), every repetition checked against
# its single-thread reference. Resident memory and the heap in use are
# sampled once a minute; after the first minute neither may grow by more
# than 1 %. Prints a row per minute with requests per second per thread.
# Release build (linux-i386-release).
#   scripts/soak.sh [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require cmake ninja-build g++-multilib googletest

minutes=${1:-10}
cmake --preset linux-i386-release >/dev/null
cmake --build --preset linux-i386-release --target zemath_threads >/dev/null
exec build/linux-i386-release/zemath_threads --soak="$minutes"
