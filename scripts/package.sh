#!/usr/bin/env bash
# Builds the release presets of both targets and packs each installed tree
# into an archive under build/packages/:
#   zemath-<version>-linux-i386.tar.gz   (linux-i386-release)
#   zemath-<version>-win32.zip           (mingw-i686-release)
# or, with --pack, packs the install of one build tree that is already built:
#   scripts/package.sh --pack BUILD_DIR OUT_DIR
# A release install is stripped. The same sources give the same bytes: every
# entry and every PE header carries the time SOURCE_DATE_EPOCH (by default
# the last commit's), the entries are sorted by name, and they carry no owner
# names and the same modes whatever the umask. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

# googletest: configuring the tree reads its sources; llvm-14 makes zemath.lib.
zemath_require cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest llvm-14 zip

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" ||
    { echo "no commit to take the archives' time from: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
# strip writes it into each PE header in place of the current time.
export SOURCE_DATE_EPOCH

# pack BUILD OUT: the install of BUILD as OUT/<archive name>.<format>.
pack() {
  local build=$1 out stage archive_name archive_format archive
  out="$(mkdir -p "$2" && cd "$2" && pwd)"
  . "$build/package/archive.sh"
  archive="$out/$archive_name.$archive_format"
  stage="$(mktemp -d)"
  cmake --install "$build" --prefix "$stage/$archive_name" >/dev/null
  chmod -R u=rwX,go=rX "$stage"
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$archive"
  case $archive_format in
    tar.gz)
      tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -C "$stage" -cf - "$archive_name" | gzip -9n >"$archive"
      ;;
    zip)
      # zip keeps local times: read them in UTC. -X leaves out the owner and
      # the extra time fields.
      (cd "$stage" && find "$archive_name" | LC_ALL=C sort | TZ=UTC0 zip -q -X -@ "$archive")
      ;;
  esac
  rm -rf "$stage"
}

if [[ ${1:-} == --pack ]]; then
  pack "$2" "$3"
  exit
fi

out=build/packages
for preset in linux-i386-release mingw-i686-release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  pack "build/$preset" "$out"
done
ls -l "$out"/zemath-*
