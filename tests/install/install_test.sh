#!/usr/bin/env bash
# The release as a host developer gets it: each target's release build
# installed into a temporary prefix, and each archive unpacked into another
# folder. In each place every example the README there builds is built and
# run with the README's own command lines, against only the files found
# there:
#   Linux:   the C example and the one-call helper as C and as C++, the
#            environment host, the host that sets its x87 word, the C
#            examples through CMake and pkg-config, the Pascal example in
#            both forms, and on x86-64 the Python module under the system's
#            python3;
#   Windows: the same with mingw (the C++ ones through CMake too), and
#            Pascal for Win32 or Win64, under wine; and an MSVC-ABI program
#            (clang in MSVC mode, lld-link under /SAFESEH) through
#            zemath.lib.
# The README's quick-start block of an archive, which unpacks it, runs only
# in a folder that holds a copy of that archive.
# Each place is also checked for its layout, a stripped library with exactly
# its exports (and on Windows only system imports), the installed zecalc
# finding the installed library, the header's version, the package's
# refusals and zemath.h's MSVC branch. Last, each build is packed again and
# must give its archive's bytes.
#   install_test.sh LINUX_BUILD WINDOWS_BUILD PACKAGE_DIR
# (scripts/package.sh makes the builds and the archives.) The builds are
# both 32-bit (linux-i386, mingw-i686: the linux-i386 and win32 archives) or
# both x86-64 (linux-x86_64, mingw-x86_64: the linux-x86_64 and win64
# archives, whose README blocks are the x86-64 ones; the Win64 programs run
# under scripts/wine64, which stands in for wine and winepath there).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tests/install"
linux_build=$1 windows_build=$2 packages=$3
. "$root/scripts/setup.sh"
zemath_require cmake ninja-build make g++-multilib g++-mingw-w64-i686 wine wine32:i386 clang llvm-14 lld-14 \
  pkg-config zip || exit 1
# Free Pascal for the README's Pascal lines, which tests/install/fpc runs.
. "$root/bindings/pascal/setup.sh"
zemath_require_fpc || exit 1
export ZEMATH_FPC_DIR=$zemath_fpc_dir

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
tmp="$(realpath "$tmp")" # zecalc reports the path it resolved
passed=0
failed=0
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")"
[[ -n $version ]] || { echo "no project version in $linux_build/CMakeCache.txt" >&2; exit 2; }

# What differs between the widths: toolchains, compilers, the README's block
# names and the wine of each.
shims=
if grep -q '^CMAKE_TOOLCHAIN_FILE:FILEPATH=.*/linux-x86_64\.cmake$' "$linux_build/CMakeCache.txt"; then
  bits=64 linux_name=linux-x86_64 mingw=x86_64-w64-mingw32 other_bits=32
  msvc_target=x86_64-pc-windows-msvc dlltool_machine=i386:x86-64 safeseh=
  on_linux="on Linux x86-64" with_mingw="with mingw for Win64" pascal_windows=Win64
  wine=("$root/scripts/wine64")
  zemath_require g++-mingw-w64-x86-64-posix python3 || exit 1
  . "$root/scripts/wine64_setup.sh"
  zemath_require_wine64 || exit 1
  # The README's wine and winepath, for the blocks: the private 64-bit wine.
  shims="$tmp/shims:"
  mkdir -p "$tmp/shims"
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$root/scripts/wine64" >"$tmp/shims/wine"
  printf '#!/bin/sh\nexec "%s" winepath "$@"\n' "$root/scripts/wine64" >"$tmp/shims/winepath"
  # The Python block's python3: the system's, a 64-bit one.
  printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$tmp/shims/python3"
  chmod +x "$tmp/shims/wine" "$tmp/shims/winepath" "$tmp/shims/python3"
else
  bits=32 linux_name=linux-i386 mingw=i686-w64-mingw32 other_bits=64
  msvc_target=i686-pc-windows-msvc dlltool_machine=i386 safeseh=/safeseh
  on_linux="on Linux" with_mingw="with mingw" pascal_windows=Win32
  wine=(wine)
fi

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  [[ -s $tmp/log ]] && sed 's/^/    /' "$tmp/log" | tail -30
}

# step NAME COMMAND...: COMMAND succeeds.
step() {
  local name=$1
  shift
  if "$@" >"$tmp/log" 2>&1; then pass; else fail "$name"; fi
}

# prints NAME EXPECTED COMMAND...: COMMAND succeeds and prints EXPECTED
# (carriage returns dropped: msvcrt's text mode adds them).
prints() {
  local name=$1 expected=$2
  shift 2
  if "$@" 2>"$tmp/log" | tr -d '\r' >"$tmp/out" && cmp -s "$tmp/out" <(printf '%s' "$expected"); then
    pass
  else
    { echo "expected:"; printf '%s' "$expected"; echo "got:"; cat "$tmp/out"; } >>"$tmp/log"
    fail "$name"
  fi
}

# refused NAME PATTERN COMMAND...: COMMAND fails, saying PATTERN (a grep
# pattern), so that it fails for the reason meant.
refused() {
  local name=$1 pattern=$2
  shift 2
  if ! "$@" >"$tmp/log" 2>&1 && grep -q -- "$pattern" "$tmp/log"; then pass; else fail "$name"; fi
}

# has_files PREFIX FILE...: every FILE exists under PREFIX.
has_files() {
  local prefix=$1 f missing=()
  shift
  for f in "$@"; do [[ -e $prefix/$f ]] || missing+=("$f"); done
  [[ ${#missing[@]} -eq 0 ]] || { echo "missing: ${missing[*]}"; return 1; }
}

# no_debug_sections DUMP...: a section listing without .debug_ sections.
no_debug_sections() { ! "$@" | grep -q '\.debug_'; }

# What the examples print: the plain and environment hosts, the one-call
# helper, the host that sets its x87 word (0x1332, which reads back with bit
# 6 set; on Win64 _control87 reaches the word only through MXCSR's masks, so
# it is 0x0332) and the Python module.
example_output=$'result 9\nerror 0 at 7: unexpected end of text\n'
twice="$example_output$example_output"
evaluate_output=$'2*%1 + 1 = 9\n2*%1 +: error 0 at 7: unexpected end of text\nsqrt 100: error 0 at 6: \'(\' expected\n'
word_output=$'word 0x1372\nerror 1 at 8: Invalid floating point operation\n'
python_output=$'9.0\nerror 0 at 7: unexpected end of text\n'

# readme_block README NAME: the lines of README's sh block whose first line
# is "# NAME".
readme_block() {
  awk -v name="# $2" '
    /^```/ { if (found) exit; inside = !inside && $0 == "```sh"; first = 1; next }
    inside && first { first = 0; found = ($0 == name); next }
    inside && found { print }' "$1"
}

# readme_runs WHERE PREFIX NAME EXPECTED [ARCHIVE]: the README block NAME,
# run by bash in an empty folder with ZEMATH set to PREFIX (and
# tests/install/fpc as fpc), succeeds, and its output ends with EXPECTED,
# what the programs it runs last print (carriage returns dropped: msvcrt's
# text mode adds them). With ARCHIVE, a block that unpacks it, the folder
# holds a copy of that file and ZEMATH is unset: the block sets it. Its
# folder is left in $block_dir.
readme_runs() {
  local where=$1 prefix=$2 name=$3 expected=$4 archive=${5:-} lines zemath=(ZEMATH="$prefix")
  lines="$(readme_block "$prefix/share/doc/zemath/README.md" "$name")"
  block_dir="$(mktemp -d "$tmp/block.XXXX")"
  blocks_run=$((blocks_run + 1))
  if [[ -n $archive ]]; then
    cp "$archive" "$block_dir/" && zemath=(-u ZEMATH)
  fi
  if [[ -z $lines ]]; then
    echo "no sh block \"# $name\" in the README" >"$tmp/log"
  elif env -C "$block_dir" "${zemath[@]}" PATH="$shims$here:$PATH" bash -euo pipefail -c "$lines" \
    >"$tmp/log" 2>&1 && [[ $(tr -d '\r' <"$tmp/log") == *"${expected%$'\n'}" ]]; then
    pass
    return
  else
    { echo "expected at the end:"; printf '%s' "$expected"; } >>"$tmp/log"
  fi
  fail "$where: the README's \"$name\""
}

# The examples of every place, and the Python module of the x86-64 ones.
examples=(share/zemath/examples/example_host.c share/zemath/examples/example_env_host.c
  share/zemath/examples/example_evaluate.c share/zemath/examples/example_host_word.c
  share/zemath/examples/example.pas share/zemath/examples/CMakeLists.txt)
[[ $bits == 64 ]] && examples+=(share/zemath/examples/zemath.py)

# linux_checks WHERE PREFIX [ARCHIVE]: the place PREFIX, unpacked from
# ARCHIVE when it is given.
linux_checks() {
  local where=$1 prefix=$2 archive=${3:-} work
  work="$(mktemp -d "$tmp/work.XXXX")"
  blocks_run=0
  step "$where, Linux: the layout" has_files "$prefix" bin/zecalc include/zemath.h \
    lib/libzemath.so "lib/libzemath.so.$version" lib/cmake/zemath/zemathConfig.cmake \
    lib/cmake/zemath/zemathConfigVersion.cmake lib/pkgconfig/zemath.pc \
    share/doc/zemath/README.md share/doc/zemath/LICENSE share/doc/zemath/THIRD-PARTY-NOTICES.txt \
    share/zemath/pascal/zemath.pas "${examples[@]}"
  prints "$where, Linux: libzemath.so.1 is the SONAME link" "libzemath.so.$version"$'\n' \
    readlink "$prefix/lib/libzemath.so.1"
  step "$where, Linux: the SONAME" grep -q 'SONAME.*\[libzemath\.so\.1\]' \
    <(readelf -d "$prefix/lib/libzemath.so.$version")
  step "$where, Linux: stripped" no_debug_sections readelf -SW "$prefix/lib/libzemath.so.$version"
  step "$where, Linux: exactly the nine exports" cmake -DMODE=elf -DTOOL=nm \
    -DLIBRARY="$prefix/lib/libzemath.so.1" -P "$root/tests/host_exports.cmake"
  prints "$where, Linux: the installed zecalc" $'result 9\n' "$prefix/bin/zecalc" '2*%1 + 1' 4
  prints "$where, Linux: zecalc --version" \
    "zecalc $version"$'\n'"library $version.0 ($prefix/bin/../lib/libzemath.so.1)"$'\n' \
    "$prefix/bin/zecalc" --version
  # A library without the version note: the error after zecalc's own line.
  local out status
  out="$("$prefix/bin/zecalc" --lib libm.so.6 --version 2>"$tmp/log")"
  status=$?
  if [[ $status == 2 && $out == "zecalc $version" ]] && grep -q 'has no version note' "$tmp/log"; then
    pass
  else
    echo "status $status, stdout: $out" >>"$tmp/log"
    fail "$where, Linux: zecalc --version of a library without a version"
  fi

  step "$where, Linux: zemath.h states the version" cmake -DCOMPILER=gcc -DFLAGS=-m$bits \
    -DVERSION="$version" -DHEADERS="$prefix/include/zemath.h" -DWORK_DIR="$work" \
    -P "$root/tests/version_header.cmake"

  [[ -n $archive ]] && readme_runs "$where, Linux" "$prefix" "Quick start: $linux_name" "$example_output" "$archive"
  readme_runs "$where, Linux" "$prefix" "C and C++ $on_linux" "$twice"
  readme_runs "$where, Linux" "$prefix" "One call in C and C++ $on_linux" "$evaluate_output$evaluate_output"
  readme_runs "$where, Linux" "$prefix" "The environment interface $on_linux" "$example_output"
  readme_runs "$where, Linux" "$prefix" "Setting the word $on_linux" "$word_output"
  readme_runs "$where, Linux" "$prefix" "CMake $on_linux" "$twice"
  readme_runs "$where, Linux" "$prefix" "pkg-config $on_linux" "$example_output"
  readme_runs "$where, Linux" "$prefix" "Pascal $on_linux" "$twice"
  # The system's python3, a 64-bit one.
  [[ $bits == 64 ]] && readme_runs "$where, Linux" "$prefix" "Python $on_linux" "$python_output"
  echo "$where, Linux: $blocks_run README blocks run"

  # The version file: another major version, or a consumer of the other
  # width, is refused.
  refused "$where, Linux: find_package(zemath 2) is refused" "version: $version\$" \
    cmake -S "$here/consumer" -B "$work/v2" -DZEMATH_WANTED=2 \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$linux_name.cmake" -DCMAKE_PREFIX_PATH="$prefix"
  refused "$where, Linux: the examples as a $other_bits-bit build are refused" "version: $version (${bits}bit)" \
    cmake -S "$prefix/share/zemath/examples" -B "$work/other" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS=-m$other_bits
  prints "$where, Linux: pkg-config's version" "$version"$'\n' \
    env PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --modversion zemath
}

# zemath.h's MSVC branch: clang in MSVC mode with __clang__ taken away
# preprocesses it as MSVC would; what comes from zemath.h must hold no GCC
# spelling, and it must compile as C and as C++.
msvc_header_checks() {
  local where=$1 include=$2 work lang
  work="$(mktemp -d "$tmp/work.XXXX")"
  printf '#include "zemath.h"\n' >"$work/use.c"
  for lang in c c++; do
    if clang --target=$msvc_target -U__clang__ -ffreestanding -E -x $lang -I"$include" \
      "$work/use.c" -o "$work/msvc.$lang" 2>"$tmp/log"; then
      # The lines after each line marker of zemath.h, up to the next marker.
      awk '/^# [0-9]+ "/ { ours = index($0, "zemath.h\"") > 0; next } ours' "$work/msvc.$lang" \
        >"$work/ours.$lang"
      # 32-bit: the plain interface in __cdecl; Win64: both interfaces in
      # the one convention.
      if [[ -s $work/ours.$lang ]] && ! grep -q '__attribute__\|__asm__' "$work/ours.$lang" &&
        grep -q "$([[ $bits == 32 ]] && echo __cdecl || echo _ze_DllInit)" "$work/ours.$lang"; then
        pass
      else
        grep -n '__attribute__\|__asm__' "$work/ours.$lang" >"$tmp/log"
        fail "$where: zemath.h's MSVC branch as $lang has no GCC spelling"
      fi
      step "$where: zemath.h's MSVC branch compiles as $lang" clang --target=$msvc_target \
        -ffreestanding -fsyntax-only -Wall -Wextra -Werror -x $lang "$work/msvc.$lang"
    else
      fail "$where: zemath.h's MSVC branch preprocesses as $lang"
    fi
    # clang-cl: the full header, the register-convention interface included.
    step "$where: zemath.h compiles under clang-cl as $lang" clang --driver-mode=cl \
      --target=$msvc_target /Zs /W4 /WX -I"$include" "$([[ $lang == c ]] && echo /Tc || echo /Tp)" \
      "$work/use.c"
  done
}

# windows_checks WHERE PREFIX [ARCHIVE]: the place PREFIX, unpacked from
# ARCHIVE when it is given.
windows_checks() {
  local where=$1 prefix=$2 archive=${3:-} work winpath
  work="$(mktemp -d "$tmp/work.XXXX")"
  blocks_run=0
  step "$where, Windows: the layout" has_files "$prefix" bin/zecalc.exe bin/zemath.dll \
    include/zemath.h lib/libzemath.dll.a lib/zemath.lib lib/zemath.def \
    lib/cmake/zemath/zemathConfig.cmake lib/cmake/zemath/zemathConfigVersion.cmake \
    lib/pkgconfig/zemath.pc share/doc/zemath/README.md share/doc/zemath/LICENSE \
    share/doc/zemath/THIRD-PARTY-NOTICES.txt share/zemath/pascal/zemath.pas "${examples[@]}"
  step "$where, Windows: stripped" no_debug_sections $mingw-objdump -h "$prefix/bin/zemath.dll"
  step "$where, Windows: exactly the nine exports, system imports only" cmake -DMODE=pe \
    -DTOOL=$mingw-objdump -DLIBRARY="$prefix/bin/zemath.dll" -P "$root/tests/host_exports.cmake"
  prints "$where, Windows: the installed zecalc" $'result 9\n' "${wine[@]}" "$prefix/bin/zecalc.exe" '2*%1 + 1' 4
  winpath="$("${wine[@]}" winepath -w "$prefix/bin/zemath.dll" 2>/dev/null)"
  prints "$where, Windows: zecalc --version" \
    "zecalc $version"$'\n'"library $version.0 ($winpath)"$'\n' "${wine[@]}" "$prefix/bin/zecalc.exe" --version

  step "$where, Windows: zemath.h states the version" cmake -DCOMPILER=$mingw-gcc \
    -DVERSION="$version" -DHEADERS="$prefix/include/zemath.h" -DWORK_DIR="$work" \
    -P "$root/tests/version_header.cmake"

  # The hosts find zemath.dll in PREFIX/bin through wine's search path only.
  [[ -n $archive ]] &&
    readme_runs "$where, Windows" "$prefix" "Quick start: win$bits, run under wine" "$example_output" "$archive"
  readme_runs "$where, Windows" "$prefix" "C and C++ $with_mingw, run under wine" "$twice"
  readme_runs "$where, Windows" "$prefix" "One call in C and C++ $with_mingw, run under wine" \
    "$evaluate_output$evaluate_output"
  readme_runs "$where, Windows" "$prefix" "The environment interface $with_mingw, run under wine" \
    "$example_output"
  local word=$word_output
  [[ $bits == 64 ]] && word=${word/0x1372/0x0372}
  readme_runs "$where, Windows" "$prefix" "Setting the word $with_mingw, run under wine" "$word"
  readme_runs "$where, Windows" "$prefix" "CMake $with_mingw, run under wine" "$twice"
  # mingw links the GNU import library through the imported target.
  step "$where, Windows: the CMake hosts link libzemath.dll.a" \
    grep -rqF "$prefix/lib/libzemath.dll.a" "$block_dir/build/CMakeFiles"
  readme_runs "$where, Windows" "$prefix" "CMake for C++ $with_mingw, run under wine" \
    "$example_output$evaluate_output"
  readme_runs "$where, Windows" "$prefix" "pkg-config $with_mingw, run under wine" "$example_output"
  readme_runs "$where, Windows" "$prefix" "Pascal on $pascal_windows, run under wine" "$twice"
  echo "$where, Windows: $blocks_run README blocks run"

  local bin
  bin="$("${wine[@]}" winepath -w "$prefix/bin" 2>/dev/null)"
  # An MSVC-ABI host through zemath.lib: no C runtime, its own entry, and
  # /SAFESEH as 32-bit MSVC links have it (Win64 has no such table).
  step "$where, Windows: the MSVC-ABI host compiles" clang --target=$msvc_target -ffreestanding \
    -O1 -Wall -Wextra -Werror -c -I"$prefix/include" "$here/msvc_host.c" -o "$work/msvc_host.obj"
  # kernel32.def has the i386 names; Win64's have no @n.
  sed "$([[ $bits == 64 ]] && echo 's/@[0-9]*$//')" "$here/kernel32.def" >"$work/kernel32.def"
  step "$where, Windows: kernel32.lib" llvm-dlltool-14 -m $dlltool_machine -k -d "$work/kernel32.def" \
    -l "$work/kernel32.lib"
  step "$where, Windows: the MSVC-ABI host links zemath.lib${safeseh:+ under /SAFESEH}" lld-link-14 /nologo \
    /entry:host_main /subsystem:console /nodefaultlib $safeseh /out:"$work/msvc_host.exe" \
    "$work/msvc_host.obj" "$prefix/lib/zemath.lib" "$work/kernel32.lib"
  local nine=0x4022000000000000
  prints "$where, Windows: the MSVC-ABI host" \
    "plain result $nine"$'\n'"plain error 0"$'\n'"env result $nine"$'\n' \
    env WINEPATH="$bin" "${wine[@]}" "$work/msvc_host.exe"

  msvc_header_checks "$where, Windows" "$prefix/include"
}

# Each place: the install of a release build, then the unpacked archive.
for target in linux windows; do
  build=$linux_build
  [[ $target == windows ]] && build=$windows_build
  archive_name= archive_format=
  . "$build/package/archive.sh"
  top=$archive_name archive="$archive_name.$archive_format"
  if cmake --install "$build" --prefix "$tmp/install-$target" >"$tmp/log" 2>&1; then
    ${target}_checks installed "$tmp/install-$target"
  else
    fail "cmake --install $build"
  fi
  archive_path="$(realpath "$packages/$archive")"
  mkdir -p "$tmp/unpacked-$target"
  if (cd "$tmp/unpacked-$target" && cmake -E tar xf "$archive_path") >"$tmp/log" 2>&1; then
    ${target}_checks "$archive" "$tmp/unpacked-$target/$top" "$archive_path"
  else
    fail "unpack $packages/$archive"
  fi
done

# The archives again from the same build trees: the same bytes.
for build in "$linux_build" "$windows_build"; do
  archive_name= archive_format=
  . "$build/package/archive.sh"
  archive="$archive_name.$archive_format"
  if bash "$root/scripts/package.sh" --pack "$build" "$tmp/again" >"$tmp/log" 2>&1; then
    step "$archive: packed again, the same bytes" cmp "$packages/$archive" "$tmp/again/$archive"
  else
    fail "$archive: packed again"
  fi
done

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
