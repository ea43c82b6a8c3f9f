#!/usr/bin/env bash
# The Pascal hosts, built with Free Pascal for one target and run against
# that build's library and zecalc:
#   - the unit compiles in Free Pascal's default, objfpc and Delphi modes, in
#     both forms (static imports, run-time loader);
#   - the README shows example.pas as it is, and both forms print what the
#     README says;
#   - the check host passes in both forms;
#   - the run-time form, as an installed host, loads the library by its
#     SONAME alone (Linux), falls back to the development link, and names
#     the system's reason when there is no library to load;
#   - the batch driver, in both forms, prints zecalc's bytes and exit status
#     for the corpus and a table of number texts under each control word
#     (and once under its own), through both interfaces, with each error's
#     position and reason too (--why), and rejects the VALUEs zecalc
#     rejects.
#   test.sh linux|windows|linux64|win64 FPC_DIR BUILD_DIR ZECALC README [EMULATOR]
# (linux and windows: the i386 targets; linux64 and win64: x86-64)
set -uo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"

here="$(cd "$(dirname "$0")" && pwd)"
target=$1 fpc_dir=$2 build=$3 zecalc_program=$4 readme=$5
shift 5
emulator=("$@")

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  [[ -s $tmp/log ]] && sed 's/^/    /' "$tmp/log" | head -30
  return 0
}

case $target in
  linux | windows) compiler="$fpc_dir/ppc386" bits=32 ;;
  *) compiler=/usr/lib/x86_64-linux-gnu/fpc/3.2.2/ppcx64 bits=64 ;;
esac
if [[ ! -x $compiler ]]; then
  echo "no Free Pascal compiler at $compiler: scripts/test.sh installs it (bindings/pascal/setup.sh)"
  exit 1
fi

# The options of every compilation for this target: warnings are errors.
fpc_flags=(-n -O2 -vew -Sew "-Fu$here")
case $target in
  windows) fpc_flags+=(-Twin32 "-Fu$fpc_dir/win32") exe=.exe ;;
  win64) fpc_flags+=(-Twin64 "-Fu$fpc_dir/win64") exe=.exe ;;
  linux)
    # Linking with libc (malloc, dlopen) needs the i386 C start files.
    fpc_flags+=(-Tlinux "-Fu/usr/lib/i386-linux-gnu/fpc/3.2.2/units/i386-linux/rtl" -Fl/usr/lib32)
    exe=
    ;;
  linux64)
    fpc_flags+=(-Tlinux "-Fu/usr/lib/x86_64-linux-gnu/fpc/3.2.2/units/x86_64-linux/rtl"
      -Fl/usr/lib/x86_64-linux-gnu)
    exe=
    ;;
esac
if [[ $exe == "" ]]; then
  fpc_flags+=("-Fl$(dirname "$(gcc -m$bits -print-libgcc-file-name)")")
fi
forms=(static loader)
# form_flags FORM: the options of one form, one a line. Only the static form
# links the library; the loader finds it where the system's search does.
form_flags() {
  if [[ $1 == loader ]]; then
    echo -dZEMATH_RUNTIME
  elif [[ $exe == "" ]]; then
    printf '%s\n' "-Fl$build" "-k-rpath=$build"
  fi
}

# compile FORM SOURCE OUTPUT: one program in one form, its units in a
# folder of that form.
compile() {
  local form=$1 source=$2 output=$3 flags
  mapfile -t flags < <(form_flags "$form")
  mkdir -p "$build/pascal/$form"
  "$compiler" "${fpc_flags[@]}" "${flags[@]}" "-Fu$here/hosts" "-FU$build/pascal/$form" \
    "-o$output" "$source" >"$tmp/log" 2>&1
}

# run PROGRAM ARGS...: under the emulator, with the library findable by
# name in library_dir, the build's by default (Windows looks beside the
# program).
preload=
run() {
  env LD_LIBRARY_PATH="${library_dir:-$build}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    ${preload:+"LD_PRELOAD=$preload"} "${emulator[@]}" "$@"
}

# A library built with AddressSanitizer needs its run-time loaded first,
# which a Pascal program does not link, and the C++ run-time at start-up
# (its exceptions are intercepted then). Its projects are never released, by
# design, and an unloaded library's leaks cannot be matched to it.
if [[ $exe == "" ]] && readelf -d "$build/libzemath.so" 2>/dev/null | grep -q 'NEEDED.*libasan'; then
  preload="$(gcc -m$bits -print-file-name=libasan.so) $(gcc -m$bits -print-file-name=libstdc++.so)"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

# The unit alone, in each mode and form.
for mode in fpc objfpc delphi; do
  for form in "${forms[@]}"; do
    mkdir -p "$tmp/units-$mode-$form"
    mapfile -t flags < <(form_flags "$form")
    if "$compiler" "${fpc_flags[@]}" "-M$mode" "${flags[@]}" "-FU$tmp/units-$mode-$form" \
      "$here/zemath.pas" >"$tmp/log" 2>&1; then
      pass
    else
      fail "zemath.pas compiles in mode $mode, $form form"
    fi
  done
done

# Every host in both forms.
for form in "${forms[@]}"; do
  for source in "$here/example.pas" "$here/hosts/checkhost.pas" "$here/hosts/zebatch.pas"; do
    name="$(basename "$source" .pas)"
    if compile "$form" "$source" "$build/pascal_${name}_$form$exe"; then pass; else fail "compiling $name, $form form"; fi
  done
done
: >"$tmp/log"

# The README's Pascal example.
if [[ $(<"$readme") == *"$(<"$here/example.pas")"* ]]; then
  pass
else
  fail "README does not show bindings/pascal/example.pas as it is"
fi
for form in "${forms[@]}"; do
  # Pascal's WriteLn ends lines with CR LF on Windows.
  run "$build/pascal_example_$form$exe" 2>"$tmp/log" | tr -d '\r' >"$tmp/out"
  if cmp -s "$tmp/out" <(printf 'result 9\nerror 0 at 7: unexpected end of text\n'); then pass; else cat "$tmp/out" >>"$tmp/log"; fail "example, $form form"; fi
  run "$build/pascal_checkhost_$form$exe" >"$tmp/log" 2>&1 && pass || fail "check host, $form form"
done
: >"$tmp/log"

# loads NAME DIR STATUS PATTERN: the run-time example, run with only what
# DIR holds of the library (Linux: DIR is the search path; Windows: the
# program is copied into DIR, where it looks first), exits with STATUS and
# prints what matches PATTERN (a glob).
loads() {
  local name=$1 dir=$2 expected_status=$3 expected=$4 program=$build/pascal_example_loader$exe status
  if [[ $exe == .exe ]]; then
    cp "$program" "$dir/" && program=$dir/$(basename "$program")
  fi
  library_dir=$dir run "$program" 2>"$tmp/log" | tr -d '\r' >"$tmp/out"
  status=${PIPESTATUS[0]}
  if [[ $status == "$expected_status" && $(<"$tmp/out") == $expected ]]; then
    pass
  else
    cat "$tmp/out" >>"$tmp/log"
    fail "$name: exit status $status"
  fi
}
mkdir -p "$tmp"/{soname,link,none}
if [[ $exe == "" ]]; then
  cp -L "$build/libzemath.so.1" "$tmp/soname/libzemath.so.1"
  cp -L "$build/libzemath.so.1" "$tmp/link/libzemath.so"
  loads "the run-time form with only libzemath.so.1" "$tmp/soname" 0 $'result 9\nerror 0 at 7: unexpected end of text'
  loads "the run-time form with only libzemath.so" "$tmp/link" 0 $'result 9\nerror 0 at 7: unexpected end of text'
  loads "the run-time form without a library" "$tmp/none" 2 "cannot load libzemath.so.1: cannot open \
shared object file: No such file or directory; libzemath.so: cannot open shared object file: No such \
file or directory"
else
  # Between the file and the code, the system's message ("Module not found."
  # under wine).
  loads "the run-time form without a library" "$tmp/none" 2 'cannot load zemath.dll: [A-Z]* (error 126)'
fi
: >"$tmp/log"

# Number texts for the driver's reader and printer: the branches of %.17g
# (fixed down to 1e-4, exponents from 1e17 and below 1e-4, carries into a
# new digit, ties to even), the ends of the range, correctly rounded
# readings (halfway cases, long texts), the VALUE forms' spellings (x:BITS
# in both cases of digit), and a last line without its line feed.
numbers() {
  local v
  for v in 0.0001 0.00012345678901234567 0.00001 0.1 1.5 100 123456789012345678 \
    12345678901234567 99999999999999999 1e21 1e22 1e23 1e-300 -1.5e-7 \
    1125899906842624.25 1125899906842624.75 4503599627370495.5 \
    9007199254740993 9007199254740993.00000000000000000001 9007199254740995 \
    2.2250738585072014e-308 \
    2.2250738585072011e-308 4.9406564584124654e-324 2.4703282292062328e-324 \
    1.7976931348623157e308 1.7976931348623158e308 8.589973e9 \
    0.1000000000000000055511151231257827021181583404541015625 \
    0.100000000000000005551115123125782702118158340454101562500000000000001 \
    "0.$(printf '0%.0s' {1..400})1e400" 1e-320 r:-0.0 -0 r:0e99999 \
    r:INF r:-Infinity r:NaN r:-nan r:nan\(x_1\) r:nan\(\) +7 i:+7 i:-0 00012 r:.5 r:5. r:1E+5 \
    2147483647 -2147483648 -2147483649 2147483648 x:7FF0000000000001 x:fff8000000000123 x:0000000000000000 \
    x:8000000000000001 x:FFEFFFFFFFFFFFFF; do
    printf '%%1\t%s\n' "$v"
  done
  printf '%%1 * 2\tr:0.75'
}

# compare NAME INPUT IFACE WORD STATUS FORMS...: zecalc exits with STATUS
# and prints something, and the driver in each form prints the same bytes
# and exits with the same status. A word that is not given is the driver's
# own, $1332, which zecalc must be told.
compare() {
  local name=$1 input=$2 iface=$3 word=$4 expected_status=$5 form status
  shift 5
  run "$zecalc_program" $iface --fpu "${word:-0x1332}" --bits --batch <"$input" >"$tmp/expected" 2>"$tmp/log"
  status=$?
  if [[ $status != "$expected_status" || ! -s $tmp/expected ]]; then
    fail "$name: zecalc exits with $status, output $(wc -c <"$tmp/expected") bytes"
    return
  fi
  for form in "$@"; do
    run "$build/pascal_zebatch_$form$exe" $iface ${word:+--fpu "$word"} --bits --batch \
      <"$input" >"$tmp/got" 2>"$tmp/log"
    status=$?
    if [[ $status == "$expected_status" ]] && cmp -s "$tmp/expected" "$tmp/got"; then
      pass
    else
      diff <(od -c "$tmp/expected") <(od -c "$tmp/got") | head -20 >>"$tmp/log"
      fail "$name, $form form: exit status $status"
    fi
  done
}

bash "$here/../../tests/zecalc_test.sh" corpus >"$tmp/lines"
numbers >>"$tmp/lines"
for word in "" 0x037F 0x027F 0x1332 0x0F7F; do
  for iface in "" --env; do
    compare "corpus, ${iface:-plain}, ${word:-own word}" "$tmp/lines" "$iface" "$word" 0 "${forms[@]}"
  done
done
for word in "" 0x037F; do
  for iface in --why "--env --why"; do
    compare "corpus, $iface, ${word:-own word}" "$tmp/lines" "$iface" "$word" 0 "${forms[@]}"
  done
done

# VALUEs that zecalc refuses end the run after the lines before them. The
# reader is the same code on both targets, and wine starts slowly: Windows
# runs two of them.
bad_values=(r:1e400 r:1e-400 r:2.4703282292062327e-324 r:1.7976931348623159e308 r:nan\( r:infinit
  r:.e5 r:1e r:1e+ r:0x10 r:+ r:+-1 i:2147483648 i:+-5 i: abc ' 5' 1_0 x: x:7FF000000000000
  x:7FF00000000000001 x:7FF000000000000G x:0x7FF00000000000 x:-7FF000000000000 X:7FF0000000000001)
[[ $exe == .exe ]] && bad_values=(r:1e-400 i:2147483648 x:7FF000000000000G)
for bad in "${bad_values[@]}"; do
  printf '1+1\n%%1\t%s\n2\n' "$bad" >"$tmp/bad"
  compare "VALUE '$bad'" "$tmp/bad" "" "" 64 loader
done

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
