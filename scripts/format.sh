#!/usr/bin/env bash
# Lays out the C and C++ sources with .clang-format, using Debian's
# clang-format-14 (a later version lays some lines out differently): every
# *.c, *.cpp and *.h that git tracks in the source folders.
#   scripts/format.sh           formats those files in place
#   scripts/format.sh --check   changes nothing; names each line out of
#                               layout and exits non-zero if there is one
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

zemath_require clang-format-14

specs=()
for folder in core calc boundary platform include host tools tests bench fuzz; do
  specs+=("$folder/*.c" "$folder/*.cpp" "$folder/*.h")
done
mapfile -t files < <(git ls-files -- "${specs[@]}")

if [[ ${1:-} == --check ]]; then
  clang-format-14 --dry-run -Werror "${files[@]}"
else
  clang-format-14 -i "${files[@]}"
fi
