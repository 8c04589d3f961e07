#!/usr/bin/env bash
# Installs the Debian packages that a make target needs and this machine
# lacks. As root it runs apt-get update and apt-get install; otherwise it
# prints the sudo line to run and fails, so that make stops there.
#
#   scripts/install-deps.sh SET...
#
# The sets:
#   demo     the door and the simulator (make, make demo)
#   check    demo, and what the tests build with and run (make check)
#   bench    the benchmark library and strace (make bench)
#   package  the Debian package and its lint (make package)
#   ci       all of the above, clang for the fuzzers and clang-tidy (.ci/run)
set -euo pipefail

demo=(cmake g++ make pkgconf libncurses-dev)
check=("${demo[@]}" libgtest-dev libgmock-dev tmux python3 python3-serial ser2net socat groff)
bench=(libbenchmark-dev strace)
package=("${demo[@]}" build-essential dpkg-dev debhelper lintian)
ci=("${check[@]}" "${bench[@]}" "${package[@]}" clang-14 libclang-rt-14-dev clang-tidy)

if [[ $# -eq 0 ]]; then
  echo "usage: $0 demo|check|bench|package|ci..." >&2
  exit 2
fi
wanted=()
for set in "$@"; do
  case $set in
    demo) wanted+=("${demo[@]}") ;;
    check) wanted+=("${check[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    ci) wanted+=("${ci[@]}") ;;
    *) echo "$0: unknown set '$set'" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps: not a Debian system; make sure these are installed:" \
    "$(printf '%s\n' "${wanted[@]}" | sort -u | tr '\n' ' ')" >&2
  exit 0
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "Install them, then run make again:" >&2
  echo "    sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
