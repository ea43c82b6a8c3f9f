#!/usr/bin/env bash
# End-to-end tests of zecalc: rows of (arguments, stdin) against the exact
# bytes printed and the exit status, run through the real library, plus the
# example host and comparisons between interfaces and between the two builds.
#   zecalc_test.sh rows linux|windows ZECALC [EMULATOR]
#   zecalc_test.sh same-bytes LINUX_ZECALC WINDOWS_ZECALC EMULATOR   (77: skipped)
#   zecalc_test.sh example README EXAMPLE_SOURCE EXPECTED EXAMPLE_HOST [EMULATOR]
#   zecalc_test.sh readme README ZECALC [EMULATOR]
#   zecalc_test.sh corpus          (prints the comparison corpus, for other hosts)
set -uo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

# check NAME STDIN STATUS STDOUT STDERR_PATTERN COMMAND...: runs COMMAND with
# STDIN and compares its stdout byte for byte and its exit status; stderr
# must match STDERR_PATTERN (a grep pattern; empty: not checked).
check() {
  local name=$1 input=$2 status=$3 expected=$4 pattern=$5 got
  shift 5
  printf '%s' "$input" | "$@" >"$tmp/out" 2>"$tmp/err"
  got=$?
  printf '%s' "$expected" >"$tmp/expected"
  if [[ $got == "$status" ]] && cmp -s "$tmp/out" "$tmp/expected" &&
    { [[ -z $pattern ]] || grep -q -- "$pattern" "$tmp/err"; }; then
    passed=$((passed + 1))
    return
  fi
  failed=$((failed + 1))
  echo "FAIL: $name"
  echo "  status $got, expected $status"
  echo "  expected stdout:"; od -c "$tmp/expected" | sed 's/^/    /'
  echo "  got stdout:"; od -c "$tmp/out" | sed 's/^/    /'
  [[ -n $pattern ]] && { echo "  stderr (expected to match '$pattern'):"; sed 's/^/    /' "$tmp/err"; }
}

# row EXPECTED ARGS...: one evaluation; EXPECTED is the output without the
# final line feed.
row() {
  local expected=$1
  shift
  check "zecalc$(printf ' %q' "$@")" "" 0 "$expected"$'\n' "" "${zecalc[@]}" "$@"
}

# table: rows from stdin, one a line, "EXPECTED | ARGS" with the arguments
# split at blanks.
table() {
  local expected args
  while IFS='|' read -r expected args; do
    read -ra args <<<"$args"
    row "${expected% }" "${args[@]}"
  done
}

# batch INPUT EXPECTED ARGS...: --batch with INPUT on stdin.
batch() {
  local input=$1 expected=$2
  shift 2
  [[ -n $expected ]] && expected+=$'\n'
  check "zecalc --batch$(printf ' %q' "$@") <<< $(printf '%q' "$input")" "$input" 0 "$expected" "" \
    "${zecalc[@]}" --batch "$@"
}

# fails STATUS STDERR_PATTERN [STDIN] -- ARGS...: no output, the status and a
# message on stderr.
fails() {
  local status=$1 pattern=$2 input=""
  shift 2
  if [[ $1 != -- ]]; then input=$1; shift; fi
  shift
  check "zecalc$(printf ' %q' "$@") (exit $status)" "$input" "$status" "" "$pattern" "${zecalc[@]}" "$@"
}

# same NAME FIRST... -- SECOND...: both commands print the same bytes (for
# the corpus on stdin), and not nothing.
same() {
  local name=$1 first=() second=()
  shift
  while [[ $1 != -- ]]; do first+=("$1"); shift; done
  shift
  second=("$@")
  corpus | "${first[@]}" >"$tmp/first" 2>"$tmp/err1"
  corpus | "${second[@]}" >"$tmp/second" 2>"$tmp/err2"
  if [[ -s $tmp/first ]] && cmp -s "$tmp/first" "$tmp/second"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    diff <(od -c "$tmp/first") <(od -c "$tmp/second") | head -20 | sed 's/^/    /'
    sed 's/^/    /' "$tmp/err1" "$tmp/err2" | head -10
  fi
}

# Lines for the comparisons: every built-in, the faults each control word
# turns into errors or special values, every VALUE form, syntax errors, bytes
# that are not ASCII, the end mark, a carriage return and an empty line.
corpus() {
  cat <<'LINES'
1+2
0.3
0.1*3
1/3
-1/3
1e17
1e16
1e-5
1e-320
2^0.5
2^-1
(-2)^0.5
0^0
7 div 0.4
7.6 div 2
-7 mod 3
round(2.5)
round(-2.5)
round(1e19)
frac(-2.7)
trunc(7.5, 2)
sin(1)
cos(90)
tg(1e19)
sin(1e19)
ctg(0)
arccos(2)
arcsin(1)
arcctg(-1)
atan(-1, -1)
ch(1)
sh(-800)
th(400)
th(-400)
cth(0)
arcch(0.5)
arcsh(-1e10)
arcth(1)
arccth(0.5)
log(2, 8)
log(1, 1)
lg(1000)
ln(0)
ln(-1)
exp(1)
exp(1000)
exp(-1000)
sqr(1e200)
sqrt(-1)
sqrt(-0)
abs(-0)
sign(-3)
min(3, 1, 2)
max(3, 1, 7, 2)
PI
e
2*E
%0 + 1
%1(2)
%1[2]
%1[2, 3
%3
%0
%4294967296
1+
sqrt(-1
LINES
  printf '%s\t%s\n' '%1 * %1 + %2' 1.5 '%2 + %1' i:5 '%1' s:2.5 '%1' s: '%1' none \
    '%1' r:-0 '%1' r:nan '-%1' r:-nan '%1' r:5e-324 '%1*%1' r:1e-200 '%1' r:inf \
    'exp(%1)' r:-inf '%1' x:7FF0000000000001 '%1 + 0' x:7FF0000000000001 '-%1' x:fff4000000000000 \
    '%1 * 2' x:FFF8000000000123 '%1 + 0' x:0000000000000001 '%1 / 2' x:0010000000000000 \
    '%1 * %1' x:7FEFFFFFFFFFFFFF '%1' x:8000000000000000
  printf '\xE9\xFF(1)\n%%1\ts:\xE92\xFF5\n1+2\x01junk\n1+2\r\n\n%%0\n'
}

# The control words of the comparisons: none given (the process's own),
# 53- and 24-bit precision, unmasked faults, and the three directed roundings.
control_words=("" 0x027F 0x007F 0x1332 0x0F7F 0x077F 0x0B7F)

fpu_args() { [[ -n $1 ]] && printf '%s\n' --fpu "$1"; }

# The command that runs a program: PROGRAM [EMULATOR] as EMULATOR PROGRAM.
command_of() { printf '%s\0' ${2:+"$2"} "$1"; }

rows() {
  local target=$1
  shift
  mapfile -d '' zecalc < <(command_of "$@")
  # A library without the exports, and the system's reasons for refusing a
  # missing file and one that is no library (Windows: its message for the
  # code, naming the file where it has a place for it, then the code).
  local lacks missing junk=$tmp/junk.dll junk_reason
  printf '%0100d' 0 >"$junk"
  if [[ $target == windows ]]; then
    lacks=kernel32.dll missing=': [A-Z].* (error 126)' junk_reason=": .*$junk.* (error 193)"
  else
    lacks=libm.so.6 missing=': cannot open shared object file: No such file or directory'
    junk_reason=': invalid ELF header'
  fi

  # Values and the language through the plain interface.
  row 'result 9' '2*%1 + 1' 4
  row 'result 5' '%1 + %2' 5
  row 'result 5' '%2 + %1' 5
  row 'result 0' '%1 + %2'
  row 'result 25' '%1 * %1' 5
  row 'result -7' '%1' i:-7
  row 'result -2147483648' '%1' -2147483648
  row 'result -2147483648' '%1' i:-2147483648
  row 'result 2147483647' '%1' i:2147483647
  row 'result 2147483648' '%1' 2147483648
  row 'result 5' '%1' +5
  row 'result 2.25' '%1 * %1' 1.5
  row 'result 2.5' '%1' r:2.5
  row 'result 2.5' '%1' s:2.5
  row 'result 0' '%1' s:abc
  row 'result 0' '%1' s:
  row 'result 0' '%1' none
  row 'result 0' '%1' ''
  row 'result 0 0x0000000000000000' --bits '%1' -0
  row 'result -0 0x8000000000000000' --bits '%1' r:-0
  row 'result inf' '%1' r:inf
  row 'result -inf' '%1' -inf
  row 'result nan 0x7FF8000000000000' --bits '%1' r:nan
  row 'result -nan 0xFFF8000000000000' --bits '-%1' r:nan
  row 'result 4.9406564584124654e-324 0x0000000000000001' --bits '%1' r:5e-324
  row 'result 4.9406564584124654e-324' '%1' r:2.4703282292062328e-324
  row 'result 1.7976931348623157e+308' '%1' r:1.7976931348623158e308
  # A short decimal that a reader under 64-bit precision rounds twice.
  row 'result 1.4294429458066001e+23 0x44BE450696A9C76B' --bits '%1' 14294429458066e10
  row 'result 1.0000000000000001e-05 0x3EE4F8B588E368F1' --bits '%1' r:1e-5
  row 'result 3.1415926535897931 0x400921FB54442D18' --bits pi
  row 'result 0.30000000000000004 0x3FD3333333333334' --bits 0.3
  row 'result 0.33333333333333331' 1/3
  row 'result 10000000000000000' 1e16
  row 'result 1e+17' 1e17
  row 'result 9.9998886718268301e-321' 1e-320
  row 'result -2147483648' 2147483648
  row 'result 7' 7/0
  row 'result 4' '-2^2'
  row 'result 0.5' '2^(-1)'
  row 'error 0' '2^-1'
  row 'error 0' '1+'
  row 'error 0' ''
  row 'error 0' $'1 +\n2'
  row 'error 0' -- '--3'
  row 'error 1' '%1(2)'
  row 'error 1' '7 div 0.4'

  # x:BITS sends a real by its bit pattern, in either case of hex digit: a
  # reference hands it on as it stands, a signalling NaN or a payload too;
  # an operation quiets a signalling NaN (invalid), or fails on it where the
  # word unmasks invalid, as on a denormal operand (reported as underflow)
  # where the word unmasks denormal. Anything but 16 hex digits is refused.
  table <<'ROWS'
result nan 0x7FF0000000000001 | --bits %1 x:7FF0000000000001
result -nan 0xFFF4000000000000 | --bits %1 x:fff4000000000000
result nan 0x7FF4000000000000 | --bits -%1 x:fff4000000000000
result -nan 0xFFF8000000000123 | --bits %1 x:FFF8000000000123
result nan 0x7FF0000000000001 | --bits --fpu 0x1332 %1 x:7FF0000000000001
result nan 0x7FF0000000000001 | --bits --env --fpu 0x1332 %1 x:7FF0000000000001
result -0 0x8000000000000000 | --bits %1 x:8000000000000000
result -inf 0xFFF0000000000000 | --bits %1 x:FFF0000000000000
result 4.9406564584124654e-324 0x0000000000000001 | --bits %1 x:0000000000000001
result 2.2250738585072014e-308 0x0010000000000000 | --bits %1 x:0010000000000000
result 1.7976931348623157e+308 0x7FEFFFFFFFFFFFFF | --bits %1 x:7FEFFFFFFFFFFFFF
result nan 0x7FF8000000000001 flags 0x01 | --bits --status %1+0 x:7FF0000000000001
result -nan 0xFFFC000000000000 flags 0x01 | --bits --status --fpu 0x037F %1*1 x:FFF4000000000000
result -nan 0xFFFC000000000000 flags 0x01 | --bits --status --env --fpu 0x037F %1*1 x:FFF4000000000000
result nan 0x7FF8000000000001 flags 0x00 | --bits --status %1+0 x:7FF8000000000001
error 1 at 5: Invalid floating point operation flags 0x00 | --why --status --fpu 0x1332 %1+0 x:7FF0000000000001
error 1 at 5: Invalid floating point operation flags 0x00 | --why --status --env --fpu 0x1332 %1+0 x:7FF0000000000001
error 1 at 8: Invalid floating point operation | --why --fpu 0x1332 sqrt(%1) x:7FF0000000000001
result nan flags 0x00 | --status --fpu 0x1332 %1+0 x:7FF8000000000001
result 4.9406564584124654e-324 flags 0x02 | --status --fpu 0x1332 %1+0 x:0000000000000001
error 1 at 5: Floating point underflow | --why --fpu 0x1330 %1+0 x:0000000000000001
result 1 flags 0x01 | --status max(%1,1) x:7FF0000000000001
ROWS
  fails 64 "VALUE 'x:' is malformed: x:BITS takes exactly 16 hex digits" -- '%1' x:
  local bad
  for bad in x:7FF000000000000 x:7FF00000000000001 x:7FF000000000000G x:0x7FF0000000000 x:+7FF000000000000 \
    'x: 7FF000000000000' X:7FF0000000000001; do
    fails 64 "VALUE '$bad' is" -- '%1' "$bad"
  done

  # --status ends each request's line with the exception flags it raised
  # (bits 0-5 of the status word), read as the library returns: before
  # zecalc loads its own word back, after clearing them before each call,
  # so that a batch gives each request its own flags, under the process's
  # own word too.
  table <<'ROWS'
result 0.33333333333333331 flags 0x20 | --status 1/3
result 0.33333333333333331 flags 0x20 | --status --fpu 0x037F 1/3
result 0.33333333333333331 flags 0x20 | --status --env --fpu 0x1332 1/3
result 2 flags 0x00 | --status 1+1
result 2 flags 0x00 | --status --fpu 0x1332 1+1
result 2 0x4000000000000000 flags 0x00 | --bits --status --fpu 0x037F 1+1
result -nan flags 0x01 | --status sqrt(-1)
result -inf flags 0x24 | --status --fpu 0x037F ln(0)
result inf flags 0x28 | --status --fpu 0x037F exp(1000)
result inf flags 0x28 | --status --env --fpu 0x027F sqr(1e200)
result 0 flags 0x30 | --status --fpu 0x027F exp(-1000)
result 9.9998886718268301e-321 flags 0x30 | --status --fpu 0x037F 1e-320
error 1 at 10: Invalid floating point operation flags 0x00 | --why --status --fpu 0x1332 1+sqrt(-1)
error 0 at 5: unexpected end of text flags 0x00 | --why --status 1+1+
ROWS
  batch $'1/3\n1+1\nsqrt(-1)\n%0\n' $'result 0.33333333333333331 flags 0x20\nresult 2 flags 0x00\nresult -nan flags 0x01\nresult -nan flags 0x00' --status
  batch $'1/3\n1+1\nsqrt(-1)\n%0\n' $'result 0.33333333333333331 flags 0x20\nresult 2 flags 0x00\nerror 1 flags 0x00\nresult 0 flags 0x00' \
    --status --env --fpu 0x1332
  batch $'ln(0)\n%1\tx:7FF0000000000001\n%1+0\tx:7FF0000000000001\n' \
    $'result -inf flags 0x24\nresult nan flags 0x00\nresult nan flags 0x01' --status --fpu 0x037F
  same 'the flags through both interfaces' "${zecalc[@]}" --fpu 0x1322 --status --bits --batch -- \
    "${zecalc[@]}" --fpu 0x1322 --env --status --bits --batch

  # The options' forms and their order.
  row 'result 3' -- '1+2'
  row 'result -3' -- '-3'
  row 'result -2' '-3+1'

  # The calling thread's settings, from --fpu: masked faults give special
  # values, unmasked ones error 1; precision and rounding shape every result.
  row 'result -nan 0xFFF8000000000000' --bits 'sqrt(-1)'
  row 'error 1' --fpu 0x1332 'sqrt(-1)'
  row 'result -inf' 'ln(0)'
  row 'error 1' --fpu 0x1332 'ln(0)'
  row 'result inf' 'exp(1000)'
  row 'error 1' --fpu 0x1332 'exp(1000)'
  row 'result 1' --fpu 0x1332 '0^0'
  row 'error 1' --fpu 0x1332 'sqrt(-1'
  row 'error 0' 'sqrt(-1'
  row 'result 1.0000000000000001e-05 0x3EE4F8B588E368F1' --bits 1e-5
  row 'result 1.0000000000000001e-05 0x3EE4F8B588E368F1' --fpu 0x037F --bits 1e-5
  row 'result 1.0000000000000006e-05 0x3EE4F8B588E368F4' --fpu 0x027F --bits 1e-5
  row 'result 1.0000001566368155e-05 0x3EE4F8B5C0000000' --fpu 0x007F --bits 1e-5
  row 'result 9.9999999999999991e-06 0x3EE4F8B588E368F0' --fpu 0x0F7F --bits 1e-5
  row 'result 4' '7.6 div 2'
  row 'result 3' --fpu 0x0F7F '7.6 div 2'
  row 'result 2' 'round(2.5)'
  row 'result 3' --fpu 0xB7F 'round(2.5)'
  row 'result -3' --fpu=0x077f 'round(-2.5)'

  # The environment interface gives what the plain one gives.
  row 'result 9' --env '2*%1 + 1' 4
  row 'result 2.5' --env '%1' s:2.5
  row 'result 0' --env '%1' s:
  row 'result -0 0x8000000000000000' --env --bits '%1' r:-0
  row 'result 0' --env '%1 + %2'
  row 'error 0' --env ''
  row 'error 1' --env --fpu 0x1332 'sqrt(-1)'
  row 'result -nan' --env 'sqrt(-1)'
  same 'zecalc --env --batch is zecalc --batch' "${zecalc[@]}" --bits --batch -- \
    "${zecalc[@]}" --env --bits --batch
  same 'zecalc --env --why --batch is zecalc --why --batch' "${zecalc[@]}" --fpu 0x1332 --why --batch -- \
    "${zecalc[@]}" --fpu 0x1332 --env --why --batch
  same 'the same under 0x1332' "${zecalc[@]}" --fpu 0x1332 --bits --batch -- \
    "${zecalc[@]}" --fpu 0x1332 --env --bits --batch

  # --why: each error with the position of the token at which the
  # evaluation stopped and the reason; results as they are.
  row 'error 0 at 4: unexpected end of text' --why '1 +'
  row 'error 0 at 3: unknown name' --why '2+foo'
  row 'error 0 at 1: character not allowed' --env --why '#'
  row 'error 1 at 5: no value for this index' --why '%1(2)'
  row 'error 1 at 10: Division by zero' --why '7 div 0.4'
  row 'error 1 at 12: Invalid floating point operation' --why --fpu 0x1332 '1 + sqrt(-1)'
  row 'error 1 at 12: Invalid floating point operation' --why --env --fpu 0x1332 '1 + sqrt(-1)'
  row 'result 3' --why '1+2'
  batch $'1 +\n2+foo\n%0 + 3\n' $'error 0 at 4: unexpected end of text\nerror 0 at 3: unknown name\nresult 3' --why

  # --batch: one project, so %0 carries over and falls back to 0 after a
  # failure; one line out per line in; the first tab splits EXPR from VALUE.
  local carry=$'2*3\n%0 + 1\n%0 * %1\t10\n1+\n%0 + 1\n'
  local carried=$'result 6\nresult 7\nresult 70\nerror 0\nresult 1'
  batch "$carry" "$carried"
  batch "$carry" "$carried" --env
  batch $'1+1' 'result 2'
  batch '' ''
  batch $'\n' 'error 0'
  batch $'%1\ts:1\t2\n' 'result 12'
  batch $'%1\t\n%1\tnone\n' $'result 0\nresult 0'
  batch $'sqrt(-1)\nsqrt(-1)\n' $'error 1\nerror 1' --fpu 0x1332
  # Every byte reaches the library as it stands: CR is no blank, bytes from
  # 192 are name characters, code 1 ends the expression.
  batch $'1+2\r\n3\n' $'error 0\nresult 3'
  batch $'%1\ts:\xE92\xFF5\n\xE9(1)\n' $'result 25\nerror 0'
  batch $'1+2\x01junk\n' 'result 3'
  batch "$(printf '1+%.0s' {1..9999})1"$'\n' 'result 10000'
  check 'a bad VALUE ends a batch' $'1\n2\tbogus\n3\n' 64 $'result 1\n' 'line 2' \
    "${zecalc[@]}" --batch

  # Exit statuses: 2 for the library, 64 for usage errors (found before the
  # library is loaded).
  local beside
  beside="$(dirname "${zecalc[-1]}")/$([[ $target == windows ]] && echo zemath.dll || echo libzemath.so)"
  row 'result 3' --lib "$beside" '1+2'
  row 'result 3' --lib="$beside" '1+2'
  fails 2 "^zecalc: cannot load $tmp/no-such-library$missing" -- --lib "$tmp/no-such-library" '1+2'
  fails 2 "^zecalc: cannot load $junk$junk_reason" -- --lib "$junk" '1+2'
  local version
  version="$("${zecalc[@]}" --version | head -1)"
  check 'zecalc --version of a missing library' "" 2 "$version"$'\n' \
    "^zecalc: cannot load $tmp/no-such-library$missing" "${zecalc[@]}" --lib "$tmp/no-such-library" --version
  fails 2 'has no export DllInit' -- --lib "$lacks" '1+2'
  fails 64 'unknown option' -- --frob '1+2'
  fails 64 'unknown option' -- --env=1 '1+2'
  fails 64 'needs an argument' -- --fpu
  fails 64 'control word' -- --fpu 0x10000 '1+2'
  fails 64 'control word' -- --fpu zz '1+2'
  fails 64 'too many' -- '1' '2' '3'
  fails 64 "--version takes no EXPR or VALUE: 'extra'" -- --version extra
  fails 64 'no EXPR' -- --batch '1+2'
  fails 64 'no EXPR' -- # stdin is no terminal here
  fails 64 "VALUE 'i:x' is none of" -- '%1' i:x
  fails 64 "VALUE 'i:1e3' is none of" -- '%1' i:1e3
  fails 64 "VALUE 'r:' is none of" -- '%1' r:
  fails 64 "VALUE 'abc' is none of" -- '%1' abc
  fails 64 "VALUE '1e400x' is none of" -- '%1' 1e400x
  fails 64 'VALUE' -- --lib "$tmp/no-such-library" '%1' abc
  # A number its kind cannot hold is out of range, with what to write.
  fails 64 "VALUE 'i:2147483648' is out of range: i:N takes -2147483648 to 2147483647" -- '%1' i:2147483648
  fails 64 "VALUE 'i:-99999999999' is out of range: i:N takes" -- '%1' i:-99999999999
  fails 64 "VALUE 'r:1e400' is out of range: too large for a 64-bit real.*(write inf)" -- '%1' r:1e400
  fails 64 "VALUE '-1e400' is out of range: too large for a 64-bit real.*(write -inf)" -- '%1' -1e400
  fails 64 "VALUE 'r:1.7976931348623159e308' is out of range: too large" -- '%1' r:1.7976931348623159e308
  fails 64 "VALUE 'r:1e-400' is out of range: too close to 0 for a 64-bit real.*(write 0)" -- '%1' r:1e-400
  fails 64 "VALUE 'r:2.4703282292062327e-324' is out of range: too close to 0" -- '%1' r:2.4703282292062327e-324
  check 'an out-of-range VALUE ends a batch' $'1\n%1\tr:1e400\n3\n' 64 $'result 1\n' \
    "line 2: VALUE 'r:1e400' is out of range" "${zecalc[@]}" --batch
  if "${zecalc[@]}" --help 2>/dev/null | head -1 | grep -q '^usage: zecalc'; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: zecalc --help prints the usage"
  fi

  # The prompt, on a terminal (Linux: script gives zecalc a pty).
  if [[ $target == linux ]] && command -v script >/dev/null; then
    # The terminal echoes the input, in any order with the prompts.
    # An error comes with its position and reason there.
    printf '1+2\n%%0*2\n1 +\n' | timeout 20 script -qefc "$(printf '%q ' "${zecalc[@]}")" /dev/null |
      tr -d '\r' >"$tmp/tty" 2>&1
    if grep -q '> ' "$tmp/tty" && grep -qx '\(> \)*result 3' "$tmp/tty" &&
      grep -qx '\(> \)*result 6' "$tmp/tty" && grep -qx '\(> \)*error 0 at 4: unexpected end of text' "$tmp/tty"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAIL: the prompt on a terminal"
      od -c "$tmp/tty" | head -20
    fi
  fi
}

# Both builds print the same bytes for the corpus, with each request's
# flags, for both interfaces and under every control word.
same_bytes() {
  local linux=$1 windows
  shift
  [[ -x $linux ]] || { echo "no Linux build at $linux: skipped"; exit 77; }
  mapfile -d '' windows < <(command_of "$@")
  local cw
  for cw in "${control_words[@]}"; do
    for iface in "" --env; do
      same "Linux and Windows: ${iface:-plain} ${cw:-own word}" \
        "$linux" $iface $(fpu_args "$cw") --bits --status --batch -- \
        "${windows[@]}" $iface $(fpu_args "$cw") --bits --status --batch
    done
  done
}

# The README shows an example host's source as it is, and the host prints
# what the README says it prints (EXPECTED, with \n for line ends).
example() {
  local readme=$1 source=$2 expected=$3 host
  shift 3
  mapfile -d '' host < <(command_of "$@")
  if [[ $(<"$readme") == *"$(<"$source")"* ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: README does not show $source as it is"
  fi
  # msvcrt prints CR LF in text mode: the examples are plain C.
  "${host[@]}" 2>"$tmp/err" | tr -d '\r' >"$tmp/out"
  if cmp -s "$tmp/out" <(printf '%b' "$expected"); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $(basename "$source") prints"
    printf '%b' "$expected" | sed 's/^/  expected: /'
    sed 's/^/  got: /' "$tmp/out" "$tmp/err"
  fi
}

# The archive README against zecalc: each row of the table in "Coming from
# tinyexpr, muparser or ExprTk" ends with a zecalc line and what it prints,
# both in backticks, and the block that starts with "$ zecalc --help" holds
# what --help prints.
readme() {
  local readme=$1 rows=0 line command expected args cells
  shift
  mapfile -d '' zecalc < <(command_of "$@")
  while IFS= read -r line; do
    IFS='|' read -ra cells <<<"$line"
    command=${cells[-2]} expected=${cells[-1]}
    command=${command# \`} command=${command%\` } expected=${expected# \`} expected=${expected%\` }
    rows=$((rows + 1))
    # The line is shell words, as a reader pastes it.
    eval "args=(${command#zecalc })"
    row "$expected" "${args[@]}"
  done < <(awk '/^## / { inside = ($0 == "## Coming from tinyexpr, muparser or ExprTk") } inside' "$readme" |
    grep '^|.*| `zecalc .*` | `.*` |$' | sed 's/|$//')
  if [[ $rows == 0 ]]; then
    failed=$((failed + 1))
    echo "FAIL: no zecalc rows in the README's \"Coming from\" table"
  fi
  awk '/^```/ { if (found) exit; fence = !fence; first = fence; next }
    fence && first { first = 0; found = ($0 == "$ zecalc --help"); next }
    found' "$readme" >"$tmp/help"
  check "the README's copy of zecalc --help" "" 0 "$(<"$tmp/help")"$'\n' "" "${zecalc[@]}" --help
}

mode=$1
shift
case $mode in
  rows) rows "$@" ;;
  same-bytes) same_bytes "$@" ;;
  example) example "$@" ;;
  readme) readme "$@" ;;
  corpus) corpus; exit 0 ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
