#!/usr/bin/env bash
# The full sweep of the host words that unmask an exception: every one of
# the 63 mask sets that leave at least one exception unmasked, at each of the
# three precisions and the four rounding modes (756 words), through both
# interfaces, on all four targets (both widths): the working tree's library
# against the one of the tree at REV, over COUNT generated requests, results,
# error details and flags compared (scripts/compare_builds.sh REV). A developer
# tool, run by hand: it takes a while, most of it the Windows build under
# wine.
#   scripts/sweep.sh REV [COUNT]     (default COUNT: 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: scripts/sweep.sh REV [COUNT]" >&2
  exit 64
fi
words=()
for precision in 0x0000 0x0200 0x0300; do
  for rounding in 0x0000 0x0400 0x0800 0x0C00; do
    for masks in $(seq 0 62); do
      words+=("$(printf '0x%04X' $((precision | rounding | 0x1040 | masks)))")
    done
  done
done
ZEMATH_COMPARE_PRESETS="linux-i386 mingw-i686 linux-x86_64 mingw-x86_64" ZEMATH_COMPARE_WORDS="${words[*]}" exec bash scripts/compare_builds.sh "$1" "${2:-1000}"
