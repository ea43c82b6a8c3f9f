#!/usr/bin/env bash
# Shows that results are bit-exact across builds: `zecalc --bits --batch`
# output, byte for byte, under each host control word below and through the
# plain and the environment interface, over a corpus of COUNT generated
# requests (gen_corpus), with each failure's error details (--why): its
# code, position and reason, and each request's exception flags (--status).
# Prints one line per combination and the first differing lines of each
# that differs; exits 1 on any difference (or when a zecalc fails or gives
# other than one line per request).
#   scripts/compare_builds.sh BASELINE_REV [COUNT]     (default COUNT: 3000)
#     The library of the tree at BASELINE_REV (in a git worktree,
#     build/baseline-src) against the working tree's, for linux-i386 and
#     mingw-i686, both driven by the working tree's zecalc (--lib), so that
#     its options serve an older library too: a change keeps every result,
#     every failure's details and every request's flags, but for the flags
#     that a fault under the caller's own word leaves down, counted apart
#     (only_listed_changes). A developer tool.
#   scripts/compare_builds.sh --widths [COUNT]         (default COUNT: 30000)
#     The working tree's four builds, each its own zecalc and library (a
#     .exe under its wine), linux-x86_64, mingw-i686 and mingw-x86_64 each
#     against linux-i386, with the test tables' texts
#     (fuzz/make_seeds.py) and zecalc's corpus (tests/zecalc_test.sh) before
#     the generated requests: the 64-bit builds give the 32-bit bits.
#     scripts/test.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

usage="usage: scripts/compare_builds.sh BASELINE_REV [COUNT] | --widths [COUNT]"
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "$usage" >&2
  exit 64
fi
# 0x007F: 24-bit precision; 0x1330 unmasks denormal too, 0x1032 and 0x1232
# are 0x1332 at 24 and 53 bits, 0x1732 and 0x1F32 round down and toward
# zero, 0x135F unmasks precision alone.
# ZEMATH_COMPARE_WORDS replaces the list (scripts/sweep.sh gives every word).
default_words="0x037F 0x027F 0x007F 0x1332 0x1322 0x0F7F 0x077F 0x0B7F 0x1330 0x1032 0x1232 0x1732 0x1F32 0x135F"
read -r -a words <<<"${ZEMATH_COMPARE_WORDS:-$default_words}"

zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest wine wine32:i386 python3
wine cmd /c exit >/dev/null 2>&1 || true

# build SOURCE_DIR PRESET TARGET...: configures and builds with the tree's
# own preset, quietly unless it fails.
build() {
  local src=$1 preset=$2 log
  shift 2
  log=$(mktemp)
  if ! (cd "$src" && cmake --preset "$preset" && cmake --build --preset "$preset" -j 8 --target "$@") >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "compare_builds: building $src for $preset failed" >&2
    exit 2
  fi
  rm -f "$log"
}

out=build/compare
rm -rf "$out"
mkdir -p "$out"

# library PRESET TREE: the path of the tree's library for that preset.
library() {
  case $1 in
    mingw-*) echo "$PWD/$2/build/$1/zemath.dll" ;;
    *) echo "$PWD/$2/build/$1/libzemath.so.1" ;;
  esac
}

# zecalc PRESET TREE ARGS...: the working tree's zecalc for that preset, on
# the corpus, with the library of TREE for that preset.
zecalc() {
  local preset=$1 lib
  lib=$(library "$preset" "$2")
  shift 2
  case $preset in
    mingw-x86_64*) scripts/wine64 "build/$preset/zecalc.exe" --lib "$lib" "$@" <"$out/corpus.txt" ;;
    mingw-*) wine "build/$preset/zecalc.exe" --lib "$lib" "$@" <"$out/corpus.txt" ;;
    *) "build/$preset/zecalc" --lib "$lib" "$@" <"$out/corpus.txt" ;;
  esac
}

# Whether every line where two outputs differ is a change of flags that
# running under the caller's own word makes on purpose: a request that fails
# with overflow or underflow (a denormal operand's fault included) may leave
# the precision and underflow flags down where the masked unit raised them
# with the fault, since an operation that faults unmasked is not completed.
# Only a comparison against a revision meets it. Prints how many lines.
only_listed_changes() {
  awk 'function hex(t) { return index("0123456789ABCDEF", substr(t, 1, 1)) * 16 + index("0123456789ABCDEF", substr(t, 2, 1)) - 17 }
       NR == FNR { a[FNR] = $0; next }
       a[FNR] != $0 {
         b = a[FNR]; w = $0
         if (w !~ /^error 1 at [0-9]+: Floating point (overflow|underflow) flags 0x[0-9A-F][0-9A-F]$/) exit 1
         if (substr(b, 1, length(b) - 2) != substr(w, 1, length(w) - 2)) exit 1
         vb = hex(substr(b, length(b) - 1)); vw = hex(substr(w, length(w) - 1))
         for (bit = 1; bit < 64; bit *= 2) {
           inb = int(vb / bit) % 2; inw = int(vw / bit) % 2
           if (inw && !inb) exit 1                  # a flag the baseline did not raise
           if (inb && !inw && bit != 16 && bit != 32) exit 1  # down, but not underflow or precision
         }
         listed++
       }
       END { print listed + 0 }' "$1" "$2"
}

# The first three lines where two outputs differ, with their requests.
show_differences() {
  local baseline=$1 working=$2 n
  awk 'NR == FNR { a[FNR] = $0; n = FNR; next }
       { m = FNR }
       a[FNR] != $0 && shown < 3 { print FNR; shown++ }
       END { if (shown < 3 && m < n) print m + 1 }' "$baseline" "$working" |
    while read -r n; do
      echo "    line $n: $(sed -n "${n}p" "$out/corpus.txt" | cut -c1-120)"
      echo "      baseline: $(sed -n "${n}p" "$baseline")"
      echo "      working:  $(sed -n "${n}p" "$working")"
    done
}

# compare BASE_PRESET BASE_TREE PRESET TREE: every word and interface, one
# line each; differing counts the combinations that differ. The baseline's
# output for a word and interface is made once.
differing=0 combinations=0 listed=0
compare() {
  local base_preset=$1 base_tree=$2 preset=$3 tree=$4 cw interface args name base work
  local base_status work_status lines
  for cw in "${words[@]}"; do
    for interface in plain env; do
      args=(--bits --batch --fpu "$cw" "${extra[@]}")
      [[ $interface == env ]] && args+=(--env)
      base="$out/$base_preset-$cw-$interface.baseline"
      work="$out/$preset-$cw-$interface.working"
      base_status=0 work_status=0
      [[ -e $base.status ]] || { zecalc "$base_preset" "$base_tree" "${args[@]}" >"$base" || echo $? >"$base.status"; }
      [[ -e $base.status ]] || echo 0 >"$base.status"
      base_status=$(<"$base.status")
      zecalc "$preset" "$tree" "${args[@]}" >"$work" || work_status=$?
      lines=$(wc -l <"$work")
      name=$(printf '%-12s %s %-5s' "$preset" "$cw" "$interface")
      combinations=$((combinations + 1))
      # Every request gives exactly one line; anything else, or a failing
      # zecalc, would make a comparison of what is left meaningless.
      if [[ $base_status -ne 0 || $work_status -ne 0 || $lines -ne $count ]]; then
        printf '%s FAILED     exit %s and %s, %s lines\n' "$name" "$base_status" "$work_status" "$lines"
        differing=$((differing + 1))
      elif cmp -s "$base" "$work"; then
        printf '%s same       %s lines\n' "$name" "$lines"
      elif [[ -z $widths ]] && changes=$(only_listed_changes "$base" "$work"); then
        printf '%s same       %s lines, %s with flags of a fault down\n' "$name" "$lines" "$changes"
        listed=$((listed + changes))
      else
        printf '%s DIFFERENT  %s lines\n' "$name" "$lines"
        show_differences "$base" "$work"
        differing=$((differing + 1))
      fi
    done
  done
}

extra=(--why --status) # each failure's code, position and reason, and each request's flags too
widths=
if [[ $1 == --widths ]]; then
  widths=1
  generated=${2:-30000}
  zemath_require g++-mingw-w64-x86-64-posix
  . scripts/wine64_setup.sh
  zemath_require_wine64
  for preset in linux-i386 mingw-i686 linux-x86_64 mingw-x86_64; do
    build . "$preset" zecalc
  done
  build . linux-i386 gen_corpus
  python3 fuzz/make_seeds.py tests --batch "$out/tables.txt"
  { cat "$out/tables.txt"; bash tests/zecalc_test.sh corpus; build/linux-i386/gen_corpus "$generated"; } \
    >"$out/corpus.txt"
  count=$(wc -l <"$out/corpus.txt")
  echo "linux-i386 against the other three builds, $count requests"
  for preset in linux-x86_64 mingw-i686 mingw-x86_64; do
    compare linux-i386 . "$preset" .
  done
else
  rev=$(git rev-parse --verify "$1^{commit}")
  count=${2:-3000}
  # The baseline's sources, checked out at rev in a worktree of their own.
  base=build/baseline-src
  if [[ -e $base/.git ]]; then
    git -C "$base" checkout -q --detach "$rev"
  else
    mkdir -p build
    git worktree add -q --detach "$base" "$rev"
  fi
  # ZEMATH_COMPARE_PRESETS replaces the two 32-bit targets (scripts/sweep.sh
  # gives all four).
  read -r -a presets <<<"${ZEMATH_COMPARE_PRESETS:-linux-i386 mingw-i686}"
  if [[ " ${presets[*]} " == *" mingw-x86_64 "* ]]; then
    zemath_require g++-mingw-w64-x86-64-posix
    . scripts/wine64_setup.sh
    zemath_require_wine64
  fi
  echo "baseline $(git rev-parse --short "$rev") against the working tree, $count requests"
  for preset in "${presets[@]}"; do
    build "$base" "$preset" zemath
    build . "$preset" zecalc
  done
  build . linux-i386 gen_corpus
  build/linux-i386/gen_corpus "$count" >"$out/corpus.txt"
  for preset in "${presets[@]}"; do
    compare "$preset" "$base" "$preset" .
  done
fi

echo "$differing of $combinations combinations differ; $listed requests with flags of a fault down; ${SECONDS}s"
[[ $differing -eq 0 ]]
