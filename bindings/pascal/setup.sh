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
# For x86-64 the amd64 compiler package (ppcx64) and its run-time units are
# installed as they are (they remove nothing), and the Win64 run-time units
# are built with ppcx64 from the same sources, into the cache's win64/.

zemath_fpc_dir="${ZEMATH_FPC_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/fpc-3.2.2}"
# The installed x86-64 compiler.
zemath_fpc_ppcx64=/usr/lib/x86_64-linux-gnu/fpc/3.2.2/ppcx64

# zemath_fpc_windows_rtl COMPILER CPU OS SOURCE_RTL UNITS [FLAG...]: the four
# compiler runs that build the units of one Windows target (CPU i386 with OS
# win32, or x86_64 with win64), in a copy of the sources.
zemath_fpc_windows_rtl() {
  local compiler=$1 cpu=$2 os=$3 source=$4 units=$5 work paths=() d
  shift 5
  work="$(mktemp -d)" || return 1
  cp -r "$source"/{inc,"$cpu",win,"$os",objpas} "$work"/ || return 1
  for d in inc "$cpu" win "$os" common objpas objpas/sysutils objpas/classes win/wininc; do
    paths+=("-Fi$d" "-Fu$d")
  done
  mkdir -p "$units"
  (
    cd "$work" &&
      for unit in "$os/system.pp" inc/heaptrc.pp objpas/objpas.pp "$os/buildrtl.pp"; do
        "$compiler" -n "-T$os" "-P$cpu" -O2 -Ur -Xs -dRELEASE "$@" "${paths[@]}" \
          "-FU$units" "$unit" || exit 1
      done
  )
  local status=$?
  rm -rf "$work"
  return $status
}

zemath_require_fpc() {
  zemath_require fp-units-rtl-3.2.2:i386 fpc-source-3.2.2 fp-compiler-3.2.2:amd64 fp-units-rtl-3.2.2:amd64 || return 1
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
      zemath_fpc_windows_rtl "$dir/ppc386" i386 win32 /usr/share/fpcsrc/3.2.2/rtl "$dir/win32" ||
      { rm -rf "$dir/win32"; return 1; }
  fi
  if [ ! -f "$dir/win64/buildrtl.ppu" ]; then
    echo "building the Free Pascal Win64 run-time units (once, into $dir/win64)"
    rm -rf "$dir/win64"
    # The Win64 system unit's exception frames use goto (-Sg).
    zemath_logged "building the Win64 run-time units" \
      zemath_fpc_windows_rtl "$zemath_fpc_ppcx64" x86_64 win64 /usr/share/fpcsrc/3.2.2/rtl "$dir/win64" -Sg ||
      { rm -rf "$dir/win64"; return 1; }
  fi
}
