#!/usr/bin/env bash
# Builds everything and runs every test tier:
#   1. host unit tests of the pure logic (ctest, build/host), then the
#      fuzzers for a short while, and the check that the i686 build keeps
#      floating arithmetic off the x87 unit;
#   2. Windows-side tests: the 64-bit binaries under the host's Wine
#      (ctest, build/win64), the 32-bit ones under Wine 10 in WoW64 mode
#      inside its Debian trixie root (ctest, build/win32; scripts/wine10.sh);
#   3. end-to-end tests of the release exe, build/win32/app/Horix.exe, under
#      Wine 10 in Xvfb (pytest inside the root).
# Installs what is missing first, and builds the Wine 10 root when it is
# missing or its recipe changed. Each tier prints its duration; the last
# line is "tiers: N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh || exit 1
# The Wine 10 root (when missing) is mostly downloading and unpacking: build
# it while the compilers work.
mkdir -p build
bash scripts/wine10.sh ensure >build/wine10-root.log 2>&1 &
root_job=$!
bash scripts/build.sh host win64 win32 fuzz || { echo "build failed"; exit 1; }

passed=0
failed=0
skipped=0
tier() {  # tier NAME CMD...: runs CMD, counts and times it
  local name=$1 started=$SECONDS status
  shift
  echo "== $name"
  "$@"
  status=$?
  if [ "$status" -eq 0 ]; then passed=$((passed + 1)); echo "== $name: ok ($((SECONDS - started)) s)"
  else failed=$((failed + 1)); echo "== $name: FAILED ($((SECONDS - started)) s)"; fi
}
cannot_run() {  # cannot_run NAME REASON: a tier this machine cannot run
  if [ "${HORIX_REQUIRE_32BIT:-0}" = 1 ]; then
    failed=$((failed + 1)); echo "== $1: FAILED: $2"
  else
    skipped=$((skipped + 1)); echo "== $1: SKIPPED: $2"
  fi
}

tier "tier 1: host unit tests" ctest --test-dir build/host --output-on-failure -j "$(nproc)"
tier "i686 floating point uses SSE2" bash scripts/check-sse2.sh build/win32
tier "fuzzers" bash scripts/fuzz.sh build/fuzz "${HORIX_FUZZ_SECONDS:-15}"
tier "release zip" /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release

wait "$root_job"
root_status=$?
cat build/wine10-root.log
[ "$root_status" -eq 0 ] || { echo "no Wine 10 root"; exit 1; }
source scripts/wine-env.sh
source scripts/wine10.sh
ensure_display || exit 1
trap 'wine10_stop; stop_wine' EXIT
ensure_prefix
unmanaged_windows as_tester
keep_wine_running
wine10_ensure_prefix || { echo "no Wine 10 root"; exit 1; }

# WoW64 needs the kernel's 32-bit compatibility mode, which some virtual
# machines lack. There the 32-bit tiers cannot run (reported as skipped, or
# as failed with HORIX_REQUIRE_32BIT=1) and the end-to-end tier runs the
# 64-bit exe under the same Wine 10 instead.
no32="this machine's kernel runs no 32-bit code (its IA-32 system call gate faults), which Wine's WoW64 needs"
e2e_exe=build/win32/app/Horix.exe
if ! wine10_can_run_32bit; then
  echo "== NOTE: $no32"
  e2e_exe=build/win64/app/Horix.exe
fi

tier "tier 2: Windows tests, 64-bit, host Wine" ctest --test-dir build/win64 --output-on-failure
stop_wine_server  # nothing of the host Wine stays beside the next tiers
if [ "$e2e_exe" = build/win32/app/Horix.exe ]; then
  # A Wine 10 prefix of their own, unmanaged as the 64-bit tests' is; the
  # end-to-end tier keeps the default prefix.
  export HORIX_WINE10_PREFIX=$WINEPREFIX-wine10-windows-tests
  wine10_ensure_prefix && unmanaged_windows wine10_run
  tier "tier 2: Windows tests, 32-bit, Wine 10 WoW64" ctest --test-dir build/win32 --output-on-failure
  wine10_stop
  unset HORIX_WINE10_PREFIX
else
  cannot_run "tier 2: Windows tests, 32-bit, Wine 10 WoW64" "$no32"
  cannot_run "tier 3: end-to-end tests of the 32-bit release exe" "$no32"
fi

# The release exe under Wine 10; probe.exe, a tool of the tests, stays
# 64-bit (Wine 10 runs both).
tier "tier 3: end-to-end tests of $e2e_exe, Wine 10" wine10_run env HORIX_EXE="$root/$e2e_exe" \
  HORIX_PROBE="$root/build/win64/tests/e2e/probe.exe" HORIX_ROOT="$root" \
  python3 -m pytest -p no:cacheprovider -q tests/e2e

if [ "$skipped" -gt 0 ]; then
  echo "tiers: $passed passed, $failed failed, $skipped skipped"
else
  echo "tiers: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
