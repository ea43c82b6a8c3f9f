# Sourced by the scripts: installs the Debian packages a script needs that are
# missing (as root), and nothing on a machine that already has them. The
# package manager's output goes to a log file (build/setup.log, or
# $ZEMATH_SETUP_LOG): each group installed shows one line, a failure the log.
#   zemath_require PACKAGE...   (i386 packages as name:i386; one group)
#   zemath_logged WHAT COMMAND...   (COMMAND's output to the log)

zemath_setup_log="${ZEMATH_SETUP_LOG:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/setup.log}"

zemath_logged() {
  local what=$1
  shift
  mkdir -p "$(dirname "$zemath_setup_log")"
  echo "== $what" >>"$zemath_setup_log"
  if ! "$@" >>"$zemath_setup_log" 2>&1; then
    echo "failed: $what (the log: $zemath_setup_log)" >&2
    return 1
  fi
}

zemath_require() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    zemath_logged "dpkg --add-architecture i386" dpkg --add-architecture i386 || return 1
    zemath_apt_updated=
  fi
  if [ -z "${zemath_apt_updated:-}" ]; then
    zemath_logged "apt-get update" apt-get -o DPkg::Lock::Timeout=600 update || return 1
    zemath_apt_updated=1
  fi
  zemath_logged "installing ${missing[*]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

# Wine without its browser and .NET prompts, and quiet. The system's wine
# runs the 32-bit programs in a 32-bit prefix (the default one); the Win64
# programs have a private wine and prefix of their own (scripts/wine64).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
