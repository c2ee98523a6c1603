#!/usr/bin/env bash
# The kill test of the shipped exe at length: tests/e2e/test_kill.py with
# KILLS kills (default 200), half of them during a first run's creation of
# its files and half during a confirmed settings dialog's writes, run as
# the end-to-end tier runs its tests (scripts/tiers.sh). Every kill must
# leave each file with its old or its new bytes and the next start clean.
#
# Usage: scripts/kills.sh [KILLS] [32|64]
#   32  build/win32/app/Horix.exe, the release exe (default), under Wine 10
#   64  build/win64/app/Horix.exe under the same Wine 10
# HORIX_KILL_SEED replays a run. The report (report.md: what was measured,
# where and how, then the test's figures) goes to build/kills/KILLS-WIDTH.
# Prefix purpose: kill.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kills=${1:-200}
width=${2:-32}
[[ "$kills" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [KILLS] [32|64]" >&2; exit 2; }
case "$width" in
  32) tree=win32 ;;
  64) tree=win64 ;;
  *) echo "width must be 32 or 64" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh || exit 1
for target in "Horix $tree" "probe win64" "file_holder win64"; do
  set -- $target
  nice bash scripts/build.sh --target "$1" "$2" >/dev/null || exit 1
done
source scripts/tiers.sh
exe=build/$tree/app/Horix.exe
report=build/kills/$kills-$width
measurement_begin kill "$exe" "bash scripts/kills.sh $kills $width" "$report" || exit 1
# The test's bound grows with its kills (its timeout_seconds mark).
e2e_pytest HORIX_KILLS="$kills" HORIX_KILL_REPORT="$inside/figures.txt" \
  -s tests/e2e/test_kill.py
status=$?
{
  echo "# The kill test, $kills kills"
  echo
  measurement_footer
  echo "- Result: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)")"
  echo
  echo '```'
  cat "$inside/figures.txt" 2>/dev/null || echo "(no figures: the test did not get to its end)"
  echo '```'
} >"$report/report.md"
echo "kill report: $report/report.md"
exit "$status"
