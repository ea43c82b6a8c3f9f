#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/: clang -m32, libFuzzer, AddressSanitizer and
# UBSan, in build/linux-i386-fuzz) and runs them from a seed corpus made of
# the test tables.
#   scripts/fuzz.sh [SECONDS]   a campaign: every target for SECONDS (default
#                               600) at once, growing build/linux-i386-fuzz/
#                               corpus/<target>; figures in campaign.txt there
#   scripts/fuzz.sh --runs N    each target for N inputs after the seeds, one
#                               after the other, into a throw-away corpus (CI)
# A crash, a hang (one input over 10 s), a sanitizer report or a failed check
# stops that target and leaves its input under artifacts/; the exit status is
# then non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require cmake ninja-build clang libclang-rt-14-dev python3

mode=campaign seconds=600 runs=0
if [[ ${1:-} == --runs ]]; then
  mode=runs runs=${2:?--runs needs a count}
elif [[ -n ${1:-} ]]; then
  seconds=$1
fi

build=build/linux-i386-fuzz
targets=(expression requests records)
cmake -S fuzz -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"
rm -rf "$build/seeds"
python3 fuzz/make_seeds.py tests "$build/seeds"
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
common=(-timeout=10 -print_final_stats=1)

# summary TARGET LOG: executions, corpus and coverage from libFuzzer's last
# status line and its final statistics.
summary() {
  local target=$1 log=$2 line execs
  line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-11s executions %-10s %s\n' "$target" "${execs:-?}" \
    "$(sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+//; s/ lim: .*//' <<<"$line")"
}

status=0
if [[ $mode == runs ]]; then
  for t in "${targets[@]}"; do
    work=$(mktemp -d)
    if "$build/${t}_fuzzer" "${common[@]}" -runs="$runs" -seed=1 \
      -artifact_prefix="$build/artifacts/$t-" "$work" "$build/seeds/$t" >"$work/log" 2>&1; then
      summary "$t" "$work/log"
    else
      echo "FAIL: ${t}_fuzzer"
      tail -40 "$work/log"
      status=1
    fi
    rm -rf "$work"
  done
  exit $status
fi

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "$build/${t}_fuzzer" "${common[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$build/seeds/$t" \
    >"$build/campaign-$t.log" 2>&1 &
  pids+=($!)
done
echo "campaign of ${seconds} s per target, $(date -u '+%Y-%m-%d %H:%M UTC')" >"$build/campaign.txt"
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    summary "$t" "$build/campaign-$t.log" >>"$build/campaign.txt"
  else
    echo "FAIL: ${t}_fuzzer (see $build/campaign-$t.log and $build/artifacts)" >>"$build/campaign.txt"
    status=1
  fi
done
cat "$build/campaign.txt"
exit $status
