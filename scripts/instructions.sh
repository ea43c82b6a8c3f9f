#!/usr/bin/env bash
# Counts the instructions one request costs, the figure speed work on the
# library is judged by: builds the release library and bench/instruction_host.cpp
# (linux-i386-release), runs the host under callgrind in one process and
# prints a table on stdout: per row, (count of 1,001 requests - count of 1)
# / 1,000, each count taken between callgrind's zeroing and dump around the
# requests alone. The counts are exact and repeat from run to run. Installs
# what is missing first.
#   scripts/instructions.sh [--preset=linux-i386-release|linux-x86_64-release] [--baseline=PATH]
#     --preset    the build counted, linux-i386-release unless given
#     --baseline  another build's library of the preset's width (one process
#                 loads only its own width), counted beside this one, with the ratio
set -euo pipefail

usage() {
  echo "usage: scripts/instructions.sh [--preset=linux-i386-release|linux-x86_64-release] [--baseline=PATH/libzemath.so]" >&2
  exit 64
}
baseline=
preset=linux-i386-release
for arg in "$@"; do
  case $arg in
    --baseline=?*) baseline=${arg#--baseline=} ;;
    --preset=linux-i386-release | --preset=linux-x86_64-release) preset=${arg#--preset=} ;;
    *) usage ;;
  esac
done
if [[ -n $baseline ]]; then
  [[ -f $baseline ]] || {
    echo "instructions: no library file $baseline" >&2
    exit 2
  }
  baseline=$(readlink -f -- "$baseline")  # before the cd below
fi

cd "$(dirname "$0")/.."
. scripts/setup.sh

# googletest: the build configures the tests too, though only the host is built.
# valgrind needs the C library's symbols of the counted width.
case $preset in
  linux-i386-release) debug_libc=libc6-dbg:i386 ;;
  *) debug_libc=libc6-dbg ;;
esac
zemath_require cmake ninja-build g++-multilib googletest valgrind "$debug_libc"

build=build/$preset
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j 8 --target zemath zemath_instructions zemath_road_instructions >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
libraries=("$PWD/$build/libzemath.so")
[[ -n $baseline ]] && libraries+=("$baseline")
echo "counting under callgrind: ${libraries[*]}" >&2
# One dump per count, named "row R build B requests N"; the rows come out on
# stdout as R, label, bytes, terms (of a long sum, else 0), each build's outcome.
valgrind -q --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "$build/zemath_instructions" "${libraries[@]}" >"$work/rows.tsv" || {
  echo "instructions: the count failed" >&2
  exit 1
}

# R B N INSTRUCTIONS for each dump of a count.
awk 'FNR == 1 { key = "" }
     /^desc: Trigger: Client Request: row / { key = $6 " " $8 " " $10 }
     /^summary: / && key != "" { print key, $2 }' "$work"/callgrind.out.* >"$work/counts.txt"

echo "zemath instructions per request: callgrind, doWork at method point 0 with a dkReal 1.75 under 0x037F,"
echo "(count of 1,001 requests - count of 1) / 1,000; ${libraries[0]}${baseline:+ beside the baseline $baseline}"
echo
awk -F '\t' -v withBaseline="${baseline:+1}" '
  FNR == NR { split($0, f, " "); count[f[1], f[2], f[3]] = f[4]; next }
  function per(r, b) {
    if (!((r, b, 1) in count && (r, b, 1001) in count)) { print "instructions: a count is missing" > "/dev/stderr"; exit 1 }
    return (count[r, b, 1001] - count[r, b, 1]) / 1000
  }
  function show(x, perTerm) { return perTerm ? sprintf("%.2f", x) : x == int(x) ? x : sprintf("%.3f", x) }
  function line(label, bytes, outcome, now, base, perTerm) {
    printf "| %s | %s | %s | %s |", label, bytes, outcome, show(now, perTerm)
    if (withBaseline) printf " %s | %.3f | %+.2f %% |", show(base, perTerm), now / base, (now / base - 1) * 100
    printf "\n"
  }
  FNR == 1 {
    if (withBaseline) print "| row | bytes | outcome | instructions | baseline | ratio | change |\n|---|--:|---|--:|--:|--:|--:|"
    else print "| row | bytes | outcome | instructions |\n|---|--:|---|--:|"
  }
  {
    now = per($1, 0)
    if (withBaseline) base = per($1, 1)
    outcome = $5
    if (withBaseline && $6 != $5) outcome = outcome " (baseline: " $6 ")"
    line($2, $3, outcome, now, base, 0)
    if ($4 > 0) line($2 ", per term (" $4 " terms)", "", "", now / $4, base / $4, 1)
  }' "$work/counts.txt" "$work/rows.tsv"

# The guarded road, which no export reaches under callgrind (valgrind models
# no control word: every request above ran bare): the element's Calculate
# alone, on the fastest road (bare here) and with the guarded road forced on.
mkdir "$work/road"
valgrind -q --tool=callgrind --callgrind-out-file="$work/road/callgrind.out" \
  "$build/zemath_road_instructions" >"$work/road/rows.tsv" || {
  echo "instructions: the count of the roads failed" >&2
  exit 1
}
awk 'FNR == 1 { key = "" }
     /^desc: Trigger: Client Request: road / { key = $6 " " $8 " " $10 }
     /^summary: / && key != "" { print key, $2 }' "$work/road"/callgrind.out.* >"$work/road/counts.txt"
echo
echo "the element's Calculate alone (this build), bare and with the guarded road forced on (FpuModeRequest::Guarded)"
echo
awk -F '\t' '
  FNR == NR { split($0, f, " "); count[f[1], f[2], f[3]] = f[4]; next }
  function per(r, m) { return (count[r, m, 1001] - count[r, m, 1]) / 1000 }
  function show(x, perTerm) { return perTerm ? sprintf("%.2f", x) : x == int(x) ? x : sprintf("%.3f", x) }
  FNR == 1 { print "| row | bytes | bare | guarded | guarded − bare |\n|---|--:|--:|--:|--:|" }
  {
    bare = per($1, 0); guarded = per($1, 1)
    printf "| %s | %s | %s | %s | %s |\n", $2, $3, show(bare, 0), show(guarded, 0), show(guarded - bare, 0)
    if ($4 > 0) printf "| %s, per term (%s terms) | | %.2f | %.2f | %.2f |\n", $2, $4, bare / $4, guarded / $4, (guarded - bare) / $4
  }' "$work/road/counts.txt" "$work/road/rows.tsv"
