#!/usr/bin/env bash
# Measures what Horix costs against the floor program (tests/bench/floor):
# the cheapest program that does Horix's job in Horix's design. Both run
# under Wine in Xvfb in the same prefix, one after the other, and the
# benchmark prints Markdown tables: process CPU over the same idle stretch,
# private memory at its peak and steady, start to the first and to all four
# numbers, renders against changes of each number, the Wine server's CPU
# with the prefix's idle background measured on its own, the ratios
# Horix / floor, and the GDI objects, USER objects, handles and threads
# probe.exe counts. A benchmark, not a test: it prints figures and never
# fails on them.
#
# Usage: scripts/bench-e2e.sh [SECONDS] [64|32]
#   SECONDS  the idle stretch of each program (default 60)
#   64       the 64-bit exes under the host's Wine (default)
#   32       the 32-bit exes under Wine 10 (WoW64) from scripts/wine10.sh
# HORIX_BENCH_STARTS: starts of each program timed (default 5);
# HORIX_BENCH_WINEPREFIX: the Wine prefix to use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
width=${2:-64}

bash scripts/install-deps.sh >&2
case "$width" in
  64) tree=win64 ;;
  32) tree=win32 ;;
  *) echo "width must be 64 or 32" >&2; exit 2 ;;
esac
nice bash scripts/build.sh "$tree" >&2
[ "$tree" = win64 ] || bash scripts/build.sh win64 >&2  # probe.exe

horix_exe=build/$tree/app/Horix.exe
floor_exe=build/$tree/tests/bench/floor/floor.exe
probe_exe=build/win64/tests/e2e/probe.exe

source scripts/wine-env.sh
# A prefix of its own: its Wine server then serves only the programs
# measured, and tests running at the same time do not disturb the figures.
export HORIX_WINEPREFIX="${HORIX_BENCH_WINEPREFIX:-$tester_home/.wine-horix-bench$width}"
export WINEPREFIX="$HORIX_WINEPREFIX"
ensure_display
if [ "$width" = 32 ]; then
  export HORIX_WINE10_PREFIX="$WINEPREFIX"
  source scripts/wine10.sh
  if ! wine10_can_run_32bit; then
    echo "this machine's kernel runs no 32-bit code: no 32-bit figures here" >&2
    exit 1
  fi
  launcher="$root/scripts/wine10-run"
  wine10_ensure_prefix >&2
  wine_version="$(wine10_run wine --version) (Wine 10 root, WoW64)"
else
  launcher="$root/scripts/wine-run"
  wine_version="$(wine --version)"
  ensure_prefix >&2
fi
cleanup() {
  if [ "$width" = 32 ]; then wine10_stop; fi
  stop_wine
  as_tester rm -rf "${horix_dir:-/nonexistent}" "${warm_dir:-/nonexistent}" \
    "${floor_dir:-/nonexistent}"
}
trap cleanup EXIT
# Keep the Wine server up between the programs, so that none pays for
# starting it.
if [ "$width" = 32 ]; then
  wine10_run wineserver -p >/dev/null 2>&1 || true
else
  as_tester wineserver -p || true
fi

# Horix is measured on its first run in a fresh folder; a copy of its own
# in another folder warms the disk cache beforehand.
horix_dir=$(tester_tmpdir)
warm_dir=$(tester_tmpdir)
floor_dir=$(tester_tmpdir)
as_tester cp "$root/$horix_exe" "$horix_dir/Horix.exe"
as_tester cp "$root/$horix_exe" "$warm_dir/Horix.exe"
as_tester cp "$root/$floor_exe" "$floor_dir/floor.exe"

/usr/bin/python3 tests/bench/bench_e2e.py --seconds "$seconds" \
  --horix "$horix_dir/Horix.exe" --horix-warm-up "$warm_dir/Horix.exe" --floor "$floor_dir/floor.exe" \
  --probe "$root/$probe_exe" --launcher "$launcher" --prefix "$WINEPREFIX" \
  --wine-version "$wine_version" --width "$width" --starts "${HORIX_BENCH_STARTS:-5}"
