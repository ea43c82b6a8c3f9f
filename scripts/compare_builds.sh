#!/usr/bin/env bash
# Shows that a change keeps every result bit-exact: builds the tree at
# BASELINE_REV (in a git worktree, build/baseline-src) and the working tree
# for linux-i386 and mingw-i686, generates a corpus of COUNT requests
# (gen_corpus), and compares `zecalc --bits --batch` output of the two, byte
# for byte, under each host control word below, through the plain and the
# environment interface, on both targets (the .exe under wine). Each tree
# runs its own zecalc and library. Prints one line per combination and the
# first differing lines of each that differs; exits 1 on any difference (or
# when a zecalc fails or gives other than one line per request).
# A developer tool: scripts/test.sh does not run it.
#   scripts/compare_builds.sh BASELINE_REV [COUNT]     (default COUNT: 3000)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: scripts/compare_builds.sh BASELINE_REV [COUNT]" >&2
  exit 64
fi
rev=$(git rev-parse --verify "$1^{commit}")
count=${2:-3000}
words=(0x037F 0x027F 0x007F 0x1332 0x1322 0x0F7F 0x077F 0x0B7F)  # 0x007F: 24-bit precision
presets=(linux-i386 mingw-i686)

zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest wine wine32:i386
wine cmd /c exit >/dev/null 2>&1 || true

# The baseline's sources, checked out at rev in a worktree of their own.
base=build/baseline-src
if [[ -e $base/.git ]]; then
  git -C "$base" checkout -q --detach "$rev"
else
  mkdir -p build
  git worktree add -q --detach "$base" "$rev"
fi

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

echo "baseline $(git rev-parse --short "$rev") against the working tree, $count requests"
for preset in "${presets[@]}"; do
  build "$base" "$preset" zecalc
  build . "$preset" zecalc
done
build . linux-i386 gen_corpus

out=build/compare
rm -rf "$out"
mkdir -p "$out"
build/linux-i386/gen_corpus "$count" >"$out/corpus.txt"

# zecalc PRESET TREE ARGS...: the tree's zecalc for that preset, on the corpus.
zecalc() {
  local preset=$1 tree=$2
  shift 2
  if [[ $preset == mingw-* ]]; then
    wine "$tree/build/$preset/zecalc.exe" "$@" <"$out/corpus.txt"
  else
    "$tree/build/$preset/zecalc" "$@" <"$out/corpus.txt"
  fi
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

differing=0
for preset in "${presets[@]}"; do
  for cw in "${words[@]}"; do
    for interface in plain env; do
      args=(--bits --batch --fpu "$cw")
      [[ $interface == env ]] && args+=(--env)
      name="$preset-$cw-$interface"
      base_status=0 work_status=0
      zecalc "$preset" "$base" "${args[@]}" >"$out/$name.baseline" || base_status=$?
      zecalc "$preset" . "${args[@]}" >"$out/$name.working" || work_status=$?
      lines=$(wc -l <"$out/$name.working")
      # Every request gives exactly one line; anything else, or a failing
      # zecalc, would make a comparison of what is left meaningless.
      if [[ $base_status -ne 0 || $work_status -ne 0 || $lines -ne $count ]]; then
        printf '%-11s %s %-5s FAILED     exit %s and %s, %s lines\n' "$preset" "$cw" "$interface" \
          "$base_status" "$work_status" "$lines"
        differing=$((differing + 1))
      elif cmp -s "$out/$name.baseline" "$out/$name.working"; then
        printf '%-11s %s %-5s same       %s lines\n' "$preset" "$cw" "$interface" "$lines"
      else
        printf '%-11s %s %-5s DIFFERENT  %s lines\n' "$preset" "$cw" "$interface" "$lines"
        show_differences "$out/$name.baseline" "$out/$name.working"
        differing=$((differing + 1))
      fi
    done
  done
done

echo "$differing of $((${#presets[@]} * ${#words[@]} * 2)) combinations differ; ${SECONDS}s"
[[ $differing -eq 0 ]]
