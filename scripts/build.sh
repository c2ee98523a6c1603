#!/usr/bin/env bash
# Builds the trees: host (pure logic, its tests and benchmarks), win64 (the
# exe and the Windows tests that run under the host's Wine), win32 (the
# release Horix.exe and the same Windows tests, run under Wine 10 in its
# trixie root, in WoW64 mode or emulated where the kernel runs no 32-bit
# code) and fuzz (the libFuzzer targets, with clang).
# Usage: scripts/build.sh [--target NAME] [host|win64|win32|fuzz]...
#   (default: all four trees, every target; --target NAME builds only that
#   target of each tree and what it needs, e.g. --target Horix win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
targets=()
if [ "${1:-}" = --target ]; then
  [ $# -ge 2 ] || { echo "--target needs a name" >&2; exit 2; }
  targets=(--target "$2")
  shift 2
fi

build_tree() {
  local name=$1; shift
  local dir="$root/build/$name"
  mkdir -p "$dir"
  # Several people may build the same tree at once: take turns.
  (
    flock 9
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
  ) 9>"$dir.lock"
}

trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(host win64 win32 fuzz)
for t in "${trees[@]}"; do
  case "$t" in
    # The trees whose tests a tier runs have them, whatever a cache holds.
    host)  build_tree host -DHORIX_BUILD_TESTS=ON ;;
    win64) build_tree win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DHORIX_BUILD_TESTS=ON ;;
    win32) build_tree win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DHORIX_BUILD_TESTS=ON -DHORIX_BENCH=ON ;;
    fuzz)  CC=clang CXX=clang++ build_tree fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHORIX_FUZZ=ON -DHORIX_BENCH=OFF ;;
    *) echo "unknown tree: $t" >&2; exit 2 ;;
  esac
done
