#!/usr/bin/env bash
# Builds the Linux library and zecalc, then evaluates with them:
#   scripts/run.sh '2*%1 + 1' 4      prints "result 9"
# Arguments go to zecalc as they are (see README). Installs what is missing
# first (as root); build output goes to stderr only when the build fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/setup.sh"

# googletest too: configuring the tree reads its sources.
zemath_require cmake ninja-build g++-multilib googletest >&2

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && cmake --preset linux-i386 && cmake --build build/linux-i386 --target zemath zecalc) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$root/build/linux-i386/zecalc" "$@"
