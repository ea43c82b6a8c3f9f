#!/usr/bin/env bash
# Builds the library and bench/threads.cpp in release mode (linux-i386-release)
# and prints the thread-scaling tables: requests per second with 1, 2, 4 and
# 8 threads, each with its own project, for the mixed sequence and for
# results only, with nproc and the load average. Arguments go to the program
# (--seconds=S, --rounds=R).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

# googletest: the build configures the tests too, though only the program is built.
zemath_require cmake ninja-build g++-multilib googletest

cmake --preset linux-i386-release >/dev/null
cmake --build --preset linux-i386-release --target zemath_threads >/dev/null
exec build/linux-i386-release/zemath_threads "$@"
