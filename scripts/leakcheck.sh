#!/usr/bin/env bash
# Runs zecalc --batch (plain and environment interface) under valgrind's
# memcheck over the test corpus: the texts of the test tables, each with a
# request value. Any memory error, or a definite or indirect leak, fails
# (projects are never released: they show as still reachable).
# Valgrind models the x87 with 64-bit precision only and no exception flags:
# this checks memory, not numbers (the output is not compared).
#   scripts/leakcheck.sh [BUILD_DIR]   (default build/linux-i386, built first;
#                                       or build/linux-x86_64)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require valgrind libc6-dbg:i386 python3

build=${1:-build/linux-i386}
[[ -x $build/zecalc && -f $build/libzemath.so ]] || {
  echo "leakcheck: no zecalc and libzemath.so in $build" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 fuzz/make_seeds.py tests --batch "$work/corpus.txt"

# Both interfaces keep their projects reachable (PlainHost, and the host
# record zecalc keeps): no leak of any kind may show.
status=0
for mode in plain env; do
  args=(--batch)
  [[ $mode == env ]] && args=(--env --batch)
  if valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect --error-exitcode=99 --log-file="$work/$mode.log" \
    "$build/zecalc" "${args[@]}" <"$work/corpus.txt" >"$work/$mode.out"; then
    printf 'leakcheck %-5s %s lines: %s\n' "$mode" "$(wc -l <"$work/$mode.out")" \
      "$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$work/$mode.log")"
  else
    echo "FAIL: leakcheck $mode"
    cat "$work/$mode.log"
    status=1
  fi
done
exit $status
