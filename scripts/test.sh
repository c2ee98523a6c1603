#!/usr/bin/env bash
# Builds everything and runs every test tier:
#   1. host unit tests of the pure logic (ctest, build/host), then the
#      fuzzers for a short while, the check that the i686 build keeps
#      floating arithmetic off the x87 unit, and the release zip;
#   2. Windows-side tests: the 64-bit binaries under the host's Wine
#      (ctest, build/win64) and the 32-bit ones under Wine 10 in its Debian
#      trixie root (ctest, build/win32), each on a display of its own;
#   3. end-to-end tests of the release exe, build/win32/app/Horix.exe, under
#      Wine 10 in Xvfb (pytest inside the root), and a two-minute soak of it.
# The release tier runs beside the fuzzers, and the four Wine tiers side
# by side.
# The 32-bit programs run in WoW64 mode where the kernel runs 32-bit code,
# and under qemu-i386 user-mode emulation where it does not
# (scripts/wine-root.sh); each Wine tier says which exe it ran, which Wine
# and how. Installs what is missing first, and builds the root alongside the
# compilers when it is missing or its recipe changed. Each tier prints its
# duration; the last line is "tiers: N passed, M failed".
# Each tier runs in a process group of its own and has HORIX_TIER_SECONDS
# (default 1500) to end: one still going then is ended and fails by name.
# Ctrl-C, TERM or HUP ends every tier, Wine server and display it started.
# The logs: build/build.log, build/tier*.log, the root's build/wine-root.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started_all=$SECONDS

bash scripts/install-deps.sh || exit 1
source scripts/tiers.sh
bound=${HORIX_TIER_SECONDS:-1500}
[[ "$bound" =~ ^[1-9][0-9]*$ ]] || { echo "HORIX_TIER_SECONDS must be a number of seconds" >&2; exit 2; }
mkdir -p build
# What the tiers leave is noted here, so that a tier ended by force leaves
# none of it behind: the Xvfb of every tier (HORIX_XVFB_PIDS), the back end
# and purpose of every prefix a tier began (HORIX_PREFIXES_STARTED,
# scripts/wine.sh) and each tier's Wine deviations (scripts/wine-deviations.sh).
run_notes=$(mktemp -d /tmp/horix-test.XXXXXX)
chmod 0711 "$run_notes"
mkdir "$run_notes/xvfb"
HORIX_XVFB_PIDS=$run_notes/xvfb
HORIX_PREFIXES_STARTED=$run_notes/prefixes
export HORIX_XVFB_PIDS HORIX_PREFIXES_STARTED

# Tiers and what they leave: ended on any exit, a signal included.
running=()
forget_job() {
  local kept=() pid
  for pid in "${running[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  running=("${kept[@]}")
}
cleanup() {
  trap - EXIT INT TERM HUP
  local pid backend purpose
  for pid in "${running[@]}"; do job_stop "$pid"; done
  # What a tier ended by force could not end itself.
  sort -u "$HORIX_PREFIXES_STARTED" 2>/dev/null | while read -r backend purpose; do
    (wine_use "$backend" "$purpose" && wine_stop_server)
  done
  for pid in $(ls "$HORIX_XVFB_PIDS" 2>/dev/null); do stop_display "$pid"; done
  rm -rf "$run_notes" 2>/dev/null || as_root rm -rf "$run_notes"
}
trap cleanup EXIT
trap 'echo "test.sh: stopped; ending every tier"; exit 130' INT TERM HUP

passed=0
failed=0
# Tiers: tier_start NAME LOG CMD... starts one in the background, its
# output in LOG; tier_end NAME LOG waits for it, then shows its output and
# counts it. tier NAME LOG CMD... is both at once.
# A tier's time is from its start to its own end (noted in LOG.ended), not
# to the moment tier_end came to it after the tiers before it.
declare -A tier_pid tier_started
tier_start() {
  local name=$1 log=$2
  shift 2
  echo "== $name" >"$log"
  rm -f "$log.ended"
  tier_started[$name]=$(date +%s)
  job_start "$bound" "$log" tier_timed "$log" "$@"
  tier_pid[$name]=$job_pid
  running+=("$job_pid")
}
tier_timed() {
  local log=$1 status
  shift
  wine_deviations_open "$run_notes"
  ("$@")
  status=$?
  # The log ends with the Wine deviations the tier used.
  wine_deviations_close
  date +%s >"$log.ended"
  return "$status"
}
tier_end() {
  local name=$1 log=$2 status seconds ended
  job_wait "${tier_pid[$name]}"
  status=$?
  forget_job "${tier_pid[$name]}"
  ended=$(cat "$log.ended" 2>/dev/null || date +%s)
  rm -f "$log.ended"
  seconds=$((ended - ${tier_started[$name]}))
  cat "$log"
  if [ "$status" -eq 0 ]; then passed=$((passed + 1)); echo "== $name: ok ($seconds s)"
  elif [ "$status" -eq 124 ]; then failed=$((failed + 1)); echo "== $name: FAILED, ended after $bound s (HORIX_TIER_SECONDS)"
  else failed=$((failed + 1)); echo "== $name: FAILED ($seconds s)"; fi
}
tier() {
  tier_start "$1" "$2" "${@:3}"
  tier_end "$1" "$2"
}

# The root (when missing) is mostly downloading and unpacking: build it
# while the compilers work.
: >build/wine-root.log
job_start "$bound" build/wine-root.log bash scripts/wine.sh ensure
root_job=$job_pid
running+=("$root_job")
# The build too is a job: a signal ends it at once. Its output is in
# build/build.log, shown when it fails.
echo "== build"
: >build/build.log
job_start "$bound" build/build.log bash scripts/build.sh host win64 win32 fuzz
build_job=$job_pid
running+=("$build_job")
job_wait "$build_job"
build_status=$?
forget_job "$build_job"
[ "$build_status" -eq 0 ] || { tail -n 60 build/build.log; echo "build failed (build/build.log)"; exit 1; }
echo "== build: ok"

tier "tier 1: host unit tests" build/tier1-host.log \
  ctest --test-dir build/host --output-on-failure --no-tests=error -j "$(nproc)"
tier "i686 floating point uses SSE2" build/tier1-sse2.log bash scripts/check-sse2.sh build/win32
# The release tier builds two clones of the commit while the fuzzers run;
# its rules, bound included, are every pytest tier's (tests/common/tier_rules.py).
tier_start "release zip" build/tier-release.log \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q -ra tests/release
tier "fuzzers" build/tier1-fuzz.log bash scripts/fuzz.sh build/fuzz "${HORIX_FUZZ_SECONDS:-15}"
tier_end "release zip" build/tier-release.log

job_wait "$root_job"
root_status=$?
forget_job "$root_job"
cat build/wine-root.log
[ "$root_status" -eq 0 ] || { echo "no Wine 10 root"; exit 1; }

# windows_tier BACKEND TREE: the Windows tests of TREE under BACKEND, on a
# display of their own, in a prefix whose windows are unmanaged, with one
# Wine server kept up for the whole run. A process of its own, which ends
# its server and display however it ends.
windows_tier() {
  trap tests_end EXIT
  trap 'exit 143' TERM
  windows_tests_begin "$1" "$2" windows-tests &&
    ctest --test-dir "build/$2" --output-on-failure --no-tests=error
  exit
}

# The release exe under Wine 10, in a managed prefix of its own; probe.exe
# and holder.exe, tools of the tests, stay 64-bit.
e2e() {
  trap tests_end EXIT
  trap 'exit 143' TERM
  unset HORIX_SOAK_SECONDS  # the soak is a tier of its own
  e2e_begin e2e build/win32/app/Horix.exe && e2e_pytest tests/e2e
  exit
}

# A short soak of the release exe (tests/e2e/test_soak.py): its clock
# jumping, dialogs, drags and read-only files for SOAK_SECONDS, its counts
# judged from the first third to the last. Mostly the program idles between
# paced actions, so it runs beside the other tiers, in a prefix of its own.
soak() {
  trap tests_end EXIT
  trap 'exit 143' TERM
  e2e_begin soak build/win32/app/Horix.exe &&
    e2e_pytest HORIX_SOAK_SECONDS="$soak_seconds" -s tests/e2e/test_soak.py
  exit
}
soak_seconds=120

# The four Wine tiers side by side, each with a display, a prefix and a
# Wine server of its own; their outputs follow one another at the end.
name64="tier 2: Windows tests, 64-bit, host Wine"
name32="tier 2: Windows tests, 32-bit, Wine 10 ($(wine_root_route))"
namee2e="tier 3: end-to-end tests of build/win32/app/Horix.exe, Wine 10 ($(wine_root_route))"
namesoak="tier 3: soak of build/win32/app/Horix.exe for $soak_seconds s, Wine 10 ($(wine_root_route))"
tier_start "$name64" build/tier2-win64.log windows_tier host win64
tier_start "$name32" build/tier2-win32.log windows_tier root win32
tier_start "$namee2e" build/tier3-e2e.log e2e
tier_start "$namesoak" build/tier3-soak.log soak
tier_end "$name64" build/tier2-win64.log
tier_end "$name32" build/tier2-win32.log
tier_end "$namee2e" build/tier3-e2e.log
tier_end "$namesoak" build/tier3-soak.log

echo "whole run: $((SECONDS - started_all)) s"
echo "tiers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
