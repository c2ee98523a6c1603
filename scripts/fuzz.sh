#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build tree for a while, each starting from its
# committed seed corpus (tests/fuzz/corpus/<name>/). Fails on any crash,
# sanitizer report or broken check, and prints the input that caused it.
# Usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_FUZZER]   (build/fuzz, 15)
# The tree comes from: CC=clang CXX=clang++ cmake -S . -B build/fuzz -DHORIX_FUZZ=ON
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/fuzz}
seconds=${2:-15}

shopt -s nullglob
fuzzers=("$build"/tests/fuzz/*_fuzzer)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzzers in $build/tests/fuzz (build with -DHORIX_FUZZ=ON)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/horix-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzzer)
  seeds="$root/tests/fuzz/corpus/$name"
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ ! -d "$seeds" ]; then
    echo "== $name: no seed corpus at $seeds" >&2
    failed=1
    continue
  fi
  log="$work/$name.log"
  # New inputs go to the scratch corpus; the seeds stay as committed.
  "$fuzzer" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/$name-" >"$log" 2>&1
  status=$?
  stats=$(grep -E '^(#[0-9]+|Done)' "$log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "== $name: ok ($stats)"
  else
    failed=1
    echo "== $name: FAILED (exit $status)"
    tail -40 "$log"
    for artifact in "$work/$name"-*; do
      echo "-- input $(basename "$artifact"):"
      od -c "$artifact" | head -10
    done
  fi
done
exit $failed
