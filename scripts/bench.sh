#!/usr/bin/env bash
# Builds the library and the benchmark in release mode (linux-i386-release)
# and prints one table: ns per request for each expression of the set and
# each way of evaluating it, with the ratios, all from the same run. Installs
# what is missing first. Arguments go to the benchmark program (for example
# --benchmark_filter=REGEX, or --baseline=PATH/libzemath.so to time another
# build's doWork road beside this one's).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

# googletest: the build configures the tests too, though only the benchmark is built.
zemath_require cmake ninja-build g++-multilib googletest libbenchmark-dev:i386 libmuparser-dev:i386

cmake --preset linux-i386-release >/dev/null
cmake --build --preset linux-i386-release --target zemath_bench >/dev/null
# Progress lines go to stderr; the table to stdout.
exec build/linux-i386-release/zemath_bench "$@"
