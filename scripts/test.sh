#!/usr/bin/env bash
# Builds everything and runs every test tier:
#   1. host unit tests of the pure logic (ctest, build/host), then the
#      fuzzers for a short while, and the check that the i686 build keeps
#      floating arithmetic off the x87 unit;
#   2. Windows-side tests under Wine (ctest, build/win64);
#   3. end-to-end tests of the real exe under Wine in Xvfb (pytest).
# Installs what is missing first. Ends with one line "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh || exit 1
bash scripts/build.sh host win64 win32 || { echo "build failed"; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHORIX_FUZZ=ON -DHORIX_BENCH=OFF >/dev/null && cmake --build build/fuzz -j "$(nproc)" \
  || { echo "fuzz build failed"; exit 1; }

passed=0
failed=0
count() {  # count NAME STATUS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "== $1: ok"
  else failed=$((failed + 1)); echo "== $1: FAILED"; fi
}

echo "== tier 1: host unit tests"
ctest --test-dir build/host --output-on-failure -j "$(nproc)"
count "host unit tests" $?

bash scripts/check-sse2.sh build/win32
count "i686 floating point uses SSE2" $?

bash scripts/fuzz.sh build/fuzz "${HORIX_FUZZ_SECONDS:-15}"
count "fuzzers" $?

echo "== release zip"
/usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release
count "release zip" $?

source scripts/wine-env.sh
ensure_display || exit 1
ensure_prefix
trap stop_wine EXIT

echo "== tier 2: Windows tests under Wine"
ctest --test-dir build/win64 --output-on-failure
count "Windows tests" $?

echo "== tier 3: end-to-end tests"
HORIX_EXTRA_ENV="HORIX_EXE=$root/build/win64/app/Horix.exe HORIX_PROBE=$root/build/win64/tests/e2e/probe.exe HORIX_ROOT=$root" \
  as_tester /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/e2e
count "end-to-end tests" $?

echo "tiers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
