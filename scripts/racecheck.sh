#!/usr/bin/env bash
# Runs the concurrency test (nine threads, nine projects, one library) under
# valgrind's two race detectors, helgrind and DRD, on a Linux build (i386 by
# default, or x86-64).
# Any report fails: a data race, and under helgrind a lock-order problem too.
# Reports that belong to the C runtime or to the test's own synchronisation,
# not to the library, are suppressed by name in scripts/race.supp.
# Valgrind models neither the x87 control word nor its flags, so the test runs
# with --masked-only: the detectors cover the all-masked road only.
#   scripts/racecheck.sh [BUILD_DIR] [REQUESTS]   (default build/linux-i386, 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require valgrind libc6-dbg:i386

build=${1:-build/linux-i386}
requests=${2:-20000}
test=$build/tests/concurrency_test
[[ -x $test ]] || {
  echo "racecheck: no $test" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for tool in helgrind drd; do
  if valgrind --tool=$tool --suppressions=scripts/race.supp --error-exitcode=99 --log-file="$work/$tool.log" \
    "$test" --requests="$requests" --masked-only >"$work/$tool.out" 2>&1; then
    printf 'racecheck %-8s %s; %s\n' "$tool" "$(grep -o '[0-9]* requests$' "$work/$tool.out")" \
      "$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$work/$tool.log")"
  else
    echo "FAIL: racecheck $tool"
    cat "$work/$tool.out" "$work/$tool.log"
    status=1
  fi
done
exit $status
