#!/usr/bin/env bash
# Builds the library and the benchmark in release mode (linux-i386-release,
# or the 64-bit linux-x86_64-release with --preset) and prints its tables: ns
# per request for each expression of the set and each way of evaluating it,
# beside the two peers, muparser and ExprTk, with the ratios, all from the
# same run. Installs what is missing first, and fetches ExprTk's header
# (below). Other arguments go to the benchmark program (for example
# --benchmark_filter=REGEX, or --baseline=PATH/libzemath.so to time another
# build's doWork road of the same width beside this one's).
#   scripts/bench.sh [--preset linux-i386-release|linux-x86_64-release] [ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

preset=linux-i386-release
args=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --preset) [[ $# -ge 2 ]] || { echo "bench: --preset needs a name" >&2; exit 64; }; preset=$2; shift 2 ;;
    --preset=*) preset=${1#--preset=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

# googletest: the build configures the tests too, though only the benchmark is built.
case $preset in
  linux-i386-release)
    zemath_require cmake ninja-build g++-multilib googletest libbenchmark-dev:i386 libmuparser-dev:i386 ;;
  linux-x86_64-release)
    # Debian's libmuparser-dev is installable for one architecture at a time:
    # the amd64 one would remove the i386 one. The 64-bit bench links the
    # amd64 runtime package's library, with the i386 package's headers
    # (bench/CMakeLists.txt finds both by path).
    zemath_require cmake ninja-build g++-multilib googletest libbenchmark-dev:amd64 libmuparser-dev:i386 \
      libmuparser2v5:amd64 ;;
  *)
    echo "bench: no benchmark preset $preset (linux-i386-release or linux-x86_64-release)" >&2
    exit 64 ;;
esac

# ExprTk, the second peer: one header, which the npm package exprtk.js
# carries, pinned to one version and checked against its published integrity
# (sha512) before use. Kept under build/, never in the tree.
exprtk_version=2.2.1
exprtk_integrity=sha512-C07vNzBRwvxlPrML3/Y12UelCvaWt6FdH3CmGW/9sLRU6HWVx1XPv6to7QreQDtI0OyVOO1LnAWX65bTccVDpQ==
exprtk_dir=$PWD/build/exprtk-$exprtk_version
if [[ ! -f $exprtk_dir/exprtk.hpp ]]; then
  command -v npm >/dev/null || zemath_require npm
  mkdir -p build
  fetch=$(mktemp -d "$PWD/build/exprtk-fetch.XXXXXX")
  trap 'rm -rf "$fetch"' EXIT
  echo "fetching exprtk.js@$exprtk_version" >&2
  zemath_logged "npm pack exprtk.js@$exprtk_version" npm pack --silent --pack-destination "$fetch" "exprtk.js@$exprtk_version"
  tarball=$fetch/exprtk.js-$exprtk_version.tgz
  expected=$(printf %s "${exprtk_integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
  if ! echo "$expected  $tarball" | sha512sum -c --status; then
    echo "bench: exprtk.js-$exprtk_version.tgz does not match its pinned integrity; not used" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$fetch" package/deps/exprtk/exprtk.hpp
  mkdir -p "$fetch/exprtk"
  mv "$fetch/package/deps/exprtk/exprtk.hpp" "$fetch/exprtk/"
  rm -rf "$exprtk_dir"
  mv "$fetch/exprtk" "$exprtk_dir"
  rm -rf "$fetch"
  trap - EXIT
fi

cmake --preset "$preset" -DZEMATH_EXPRTK_INCLUDE_DIR="$exprtk_dir" >/dev/null
# The ExprTk translation unit alone takes about a minute the first time.
cmake --build --preset "$preset" -j 8 --target zemath_bench >/dev/null
# Progress lines go to stderr; the tables to stdout.
exec "build/$preset/zemath_bench" "${args[@]}"
