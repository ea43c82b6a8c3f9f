# Sourced after scripts/setup.sh: a private 64-bit wine for the Win64 build
# (scripts/wine64 runs programs under it), in a cache under build/
# (ZEMATH_WINE64_DIR, default build/wine64) that is made once and reused.
#   zemath_require_wine64        (or run this file: bash scripts/wine64_setup.sh)
# Debian's wine64 package is not installed: beside wine32 it would make the
# shared wineserver script start the 64-bit server for every prefix, the
# 32-bit one included. Its packages (wine64 and libwine:amd64, of the
# installed wine's version) are downloaded and unpacked instead, and the
# 64-bit prefix lies beside them (build/wine64/prefix), apart from the 32-bit
# one.

zemath_wine64_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
zemath_wine64_dir="${ZEMATH_WINE64_DIR:-$(dirname "$zemath_wine64_scripts")/build/wine64}"

# zemath_wine64_unpack ROOT: the two packages unpacked into ROOT, made ready
# as their installation would make them.
zemath_wine64_unpack() {
  local root=$1 download version deb
  download="$(mktemp -d)" || return 1
  chmod 777 "$download" # apt's sandbox user writes the files
  version="$(dpkg-query -W -f='${Version}' wine)"
  (cd "$download" && apt-get download "wine64=$version" "libwine:amd64=$version") || return 1
  for deb in "$download"/*.deb; do
    dpkg -x "$deb" "$root" || return 1
  done
  rm -rf "$download"
  # The package's wineserver script names the installed servers by their
  # absolute paths; the 64-bit loader starts the server beside it.
  ln -sf wineserver64 "$root/usr/lib/wine/wineserver"
  # What libwine's installation adds: the mingw zlib1.dll that user32.dll
  # imports, marked as a Wine builtin in its DOS header.
  local zlib=/usr/x86_64-w64-mingw32/lib/zlib1.dll
  {
    head -c 64 "$zlib"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$zlib"
  } >"$root/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/zlib1.dll"
}

zemath_require_wine64() {
  zemath_require wine libz-mingw-w64 || return 1
  local dir=$zemath_wine64_dir
  if [ ! -x "$dir/root/usr/lib/wine/wine64" ]; then
    echo "fetching the 64-bit wine (once, into $dir)"
    rm -rf "$dir/root" "$dir/root.new" "$dir/prefix"
    mkdir -p "$dir/root.new"
    zemath_logged "unpacking wine64 and libwine:amd64" zemath_wine64_unpack "$dir/root.new" || return 1
    mv "$dir/root.new" "$dir/root"
  fi
  if [ ! -f "$dir/prefix/system.reg" ]; then
    echo "making the 64-bit wine prefix (once, in $dir/prefix)"
    ZEMATH_WINE64_DIR=$dir zemath_logged "the 64-bit wine prefix" "$zemath_wine64_scripts/wine64" cmd /c exit
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  . "$zemath_wine64_scripts/setup.sh"
  zemath_require_wine64
fi
