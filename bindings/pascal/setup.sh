# Sourced after scripts/setup.sh: Free Pascal 3.2.2 for the Pascal hosts, in
# a cache under build/ (ZEMATH_FPC_DIR, default build/fpc-3.2.2) that is made
# once and reused.
#   zemath_require_fpc
# Debian's i386 compiler package cannot be installed beside the amd64
# toolchain (its binutils:i386 would replace binutils:amd64, and with them
# gcc, g++ and clang), so only its i386 run-time units are installed. The
# compiler comes from the downloaded package, unpacked: ppc386 is a static
# i386 program that links with the ordinary binutils (elf_i386). The Win32
# run-time units are built with it from Debian's sources, with Free Pascal's
# own assembler and linker.

zemath_fpc_dir="${ZEMATH_FPC_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/fpc-3.2.2}"

# zemath_fpc_win32_rtl SOURCE_RTL UNITS: the four compiler runs that build
# the Win32 units, in a copy of the sources.
zemath_fpc_win32_rtl() {
  local source=$1 units=$2 work paths=() d
  work="$(mktemp -d)" || return 1
  cp -r "$source"/{inc,i386,win,win32,objpas} "$work"/ || return 1
  for d in inc i386 win win32 common objpas objpas/sysutils objpas/classes win/wininc; do
    paths+=("-Fi$d" "-Fu$d")
  done
  mkdir -p "$units"
  (
    cd "$work" &&
      for unit in win32/system.pp inc/heaptrc.pp objpas/objpas.pp win32/buildrtl.pp; do
        "$zemath_fpc_dir/ppc386" -n -Twin32 -Pi386 -O2 -Ur -Xs -dRELEASE "${paths[@]}" \
          "-FU$units" "$unit" || exit 1
      done
  )
  local status=$?
  rm -rf "$work"
  return $status
}

zemath_require_fpc() {
  zemath_require fp-units-rtl-3.2.2:i386 fpc-source-3.2.2 || return 1
  local dir=$zemath_fpc_dir version
  if [ ! -x "$dir/ppc386" ]; then
    echo "fetching the Free Pascal i386 compiler (once, into $dir)"
    # The same version as the installed units; apt-get download needs no root.
    version="$(dpkg-query -W -f='${Version}' fp-units-rtl-3.2.2:i386)"
    rm -rf "$dir/download" "$dir/compiler"
    mkdir -p "$dir/download"
    chmod 777 "$dir/download" 2>/dev/null # apt's sandbox user writes the file
    (cd "$dir/download" && zemath_logged "apt-get download fp-compiler-3.2.2:i386" \
      apt-get download "fp-compiler-3.2.2:i386=$version") || return 1
    zemath_logged "unpacking fp-compiler-3.2.2:i386" \
      dpkg -x "$dir"/download/fp-compiler-3.2.2_*_i386.deb "$dir/compiler" || return 1
    ln -sf compiler/usr/lib/i386-linux-gnu/fpc/3.2.2/ppc386 "$dir/ppc386"
    rm -rf "$dir/download"
  fi
  if [ ! -f "$dir/win32/buildrtl.ppu" ]; then
    echo "building the Free Pascal Win32 run-time units (once, into $dir/win32)"
    rm -rf "$dir/win32"
    zemath_logged "building the Win32 run-time units" \
      zemath_fpc_win32_rtl /usr/share/fpcsrc/3.2.2/rtl "$dir/win32" || { rm -rf "$dir/win32"; return 1; }
  fi
}
