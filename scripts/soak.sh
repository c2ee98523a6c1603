#!/usr/bin/env bash
# The soak of the shipped exe: tests/e2e/test_soak.py for DURATION seconds,
# run as the end-to-end tier runs its tests (scripts/tiers.sh), then its
# samples plotted (scripts/soak-plot.py, host Python with matplotlib).
#
# Usage: scripts/soak.sh DURATION [32|64]
#   DURATION  seconds of soak after the warm-up; 3600 for the hour (the
#             end-to-end tier leaves the soak out)
#   32        build/win32/app/Horix.exe, the release exe (default), under
#             Wine 10 in WoW64 mode, or emulated where the kernel runs no
#             32-bit code
#   64        build/win64/app/Horix.exe under the same Wine 10
# The report (soak.md, headed by the command, the commit, the exe's
# sha256, the machine, its cores and its load over the run, which run.txt
# also holds; soak.csv; one PNG per count) goes to build/soak/DURATION-WIDTH. HORIX_SOAK_SEED picks
# another path of the clock, HORIX_SOAK_SAMPLE_SECONDS another sampling
# interval. Prefix purpose: soak, the soak tier's of scripts/test.sh: one
# user holds it at a time (scripts/wine.sh), so the two take turns.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
duration=${1:-}
width=${2:-32}
[[ "$duration" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 DURATION [32|64]" >&2; exit 2; }
case "$width" in
  32) tree=win32 ;;
  64) tree=win64 ;;
  *) echo "width must be 32 or 64" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh || exit 1
nice bash scripts/build.sh --target Horix "$tree" >/dev/null || exit 1
nice bash scripts/build.sh --target probe win64 >/dev/null || exit 1
nice bash scripts/build.sh --target file_holder win64 >/dev/null || exit 1
source scripts/tiers.sh
exe=build/$tree/app/Horix.exe
report=build/soak/$duration-$width
measurement_begin soak "$exe" "bash scripts/soak.sh $*" "$report" || exit 1
e2e_pytest HORIX_SOAK_SECONDS="$duration" HORIX_SOAK_REPORT="$inside" \
  ${HORIX_SOAK_SEED:+HORIX_SOAK_SEED="$HORIX_SOAK_SEED"} \
  ${HORIX_SOAK_SAMPLE_SECONDS:+HORIX_SOAK_SAMPLE_SECONDS="$HORIX_SOAK_SAMPLE_SECONDS"} \
  -s tests/e2e/test_soak.py
status=$?
cp "$inside"/soak.* "$report"/ 2>/dev/null
measurement_footer >"$report/run.txt"
# The report begins with what it measured, where and how.
if [ -f "$report/soak.md" ]; then
  { cat "$report/run.txt"; echo; cat "$report/soak.md"; } >"$report/soak.md.new" &&
    mv "$report/soak.md.new" "$report/soak.md"
fi
if [ -f "$report/soak.csv" ]; then
  /usr/bin/python3 scripts/soak-plot.py "$report/soak.csv" "$report" || status=1
fi
echo "soak report: $report"
exit "$status"
