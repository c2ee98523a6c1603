#!/usr/bin/env bash
# Runs one test many times in a row, each run a process of its own with no
# retry, and ends with "N runs, K failed": the proof that a test which once
# failed now and then passes every time.
#
#   bash scripts/repeat.sh [OPTIONS] win64|win32 TEST [GTEST_FILTER]
#       one ctest test of build/win64 or build/win32 (e.g.
#       display_window_test, time_target_file_full_disk_test), run as ctest
#       runs it (its arguments, environment and wrapper, scripts/wine-exec);
#       with a filter, only the cases the filter picks, run as ctest runs
#       the test of the program that holds them (the suite's own test where
#       it runs apart, as settings_dialog_test.ChoosersMissing, with its
#       environment; a file-size limit too). Either way as the Windows tier
#       runs it: on a display of its own, with one Wine server kept up
#   bash scripts/repeat.sh [OPTIONS] e2e PYTEST_ARGS...
#       one selection of the end-to-end tests (e.g.
#       tests/e2e/test_drag.py or tests/e2e/test_keyboard.py::test_escape),
#       inside the root as the end-to-end tier runs it
#
# Options:
#   -n N              how many runs (default 10)
#   --backend B       host (the host's Wine 8, 64-bit programs only) or root
#                     (Wine 10 in the trixie root, WoW64 or emulated as
#                     scripts/wine-root.sh chooses); default host for win64,
#                     root for win32 and e2e
#   --load            a CPU-bound process beside the runs, one busy loop per
#                     core, as on a busy CI machine; it ends with the runner
#   --timeout S       a run still going after S seconds is ended and counts
#                     as failed (default 1500, as ctest's)
#   --logs DIR        where the logs of failed runs are kept (default
#                     build/repeat/NAME-TIME-XXXX, a folder of its own)
# The set-up (display, prefix, Wine server) is made once, before the first
# run, in prefixes of repeat.sh's own (purposes repeat-windows-tests and
# repeat-e2e of scripts/wine.sh): the tiers of a test.sh running at the same
# time keep theirs, and ending this server ends none of their programs. One
# user at a time holds each prefix (scripts/wine.sh): a second repeat.sh
# waits for the first. Each run's output goes to a log that is kept only
# when the run failed. The exit status is 0 only when every run passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
  sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

runs=10
backend=
load=0
limit=1500
logs=
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=${2:-}; shift 2 ;;
    --backend) backend=${2:-}; shift 2 ;;
    --load) load=1; shift ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --logs) logs=${2:-}; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option: $1" >&2; usage ;;
    *) break ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "-n needs a number of runs" >&2; exit 2; }
[[ "$limit" =~ ^[1-9][0-9]*$ ]] || { echo "--timeout needs a number of seconds" >&2; exit 2; }
[ $# -ge 1 ] || usage
what=$1
shift

source scripts/tiers.sh

# ctest_command_for TREE PROGRAM FILTER: the working folder, the
# environment (NAME=VALUE...) and the command of the ctest test of
# build/TREE that runs the cases of PROGRAM that FILTER picks, the three
# parts apart by "--", every word ended by a NUL: the test of a suite run
# apart (horix_test's APART) when each pattern FILTER picks is of that
# suite, else the program's own test; its --gtest_filter is FILTER.
ctest_command_for() {
  ctest --test-dir "build/$1" --show-only=json-v1 2>/dev/null | /usr/bin/python3 -c '
import json, sys
program, wanted = sys.argv[1], sys.argv[2]
picked = [p for p in wanted.split("-", 1)[0].split(":") if p]
tests = [t for t in json.load(sys.stdin)["tests"]
         if any(w.replace("\\", "/").endswith("/" + program + ".exe") for w in t["command"])]
def suite_of(test):
    return test["name"][len(program) + 1:] if test["name"].startswith(program + ".") else None
apart = [t for t in tests if suite_of(t) and picked
         and all(p.startswith(suite_of(t) + ".") for p in picked)]
own = [t for t in tests if t["name"] == program]
chosen = (apart or own or [None])[0]
if chosen is None:
    sys.exit(0)
properties = {p["name"]: p["value"] for p in chosen.get("properties", [])}
words = [properties.get("WORKING_DIRECTORY", "."), "--"]
words += properties.get("ENVIRONMENT", []) + ["--"]
words += [w for w in chosen["command"] if not w.startswith("--gtest_filter=")]
words.append("--gtest_filter=" + wanted)
sys.stdout.write("".join(w + "\0" for w in words))
' "$2" "$3"
}

# What one run does, set below: run_once LOG.
case "$what" in
  win64|win32)
    [ $# -ge 1 ] && [ $# -le 2 ] || usage
    tree=$what program=$1 filter=${2:-}
    backend=${backend:-$([ "$tree" = win32 ] && echo root || echo host)}
    if [ "$tree" = win32 ] && [ "$backend" = host ]; then
      echo "the host's Wine runs 64-bit programs only: win32 runs under --backend root" >&2
      exit 2
    fi
    exe=$(find "build/$tree/tests" -name "$program.exe" -type f 2>/dev/null | head -n 1)
    if [ -z "$filter" ] &&
       ctest --test-dir "build/$tree" -N -R "^$program\$" 2>/dev/null | grep -q '^Total Tests: 1$'; then
      # As ctest runs it: with its arguments, its environment and its
      # wrapper (the file-size limit of the full-disk test, say).
      run_once() { ctest --test-dir "build/$tree" -R "^$program\$" --output-on-failure --no-tests=error; }
    elif [ -n "$filter" ]; then
      # The working folder, environment and command (scripts/wine-exec and
      # its arguments) of the ctest test that runs these cases, with the
      # filter instead of its own.
      run_dir= run_env=() run_command=() part=0
      while IFS= read -r -d '' word; do
        if [ "$word" = -- ]; then part=$((part + 1)); continue; fi
        case $part in
          0) run_dir=$word ;;
          1) run_env+=("$word") ;;
          *) run_command+=("$word") ;;
        esac
      done < <(ctest_command_for "$tree" "$program" "$filter")
      if [ ${#run_command[@]} -eq 0 ]; then
        echo "no ctest test of build/$tree runs $program (build it first: bash scripts/build.sh --target $program $tree)" >&2
        exit 2
      fi
      run_once() { (cd "$run_dir" && env "${run_env[@]}" "${run_command[@]}"); }
    else
      echo "no test program or ctest test '$program' in build/$tree (build it first: bash scripts/build.sh --target $program $tree)" >&2
      exit 2
    fi
    name=$program${filter:+-$(echo "$filter" | tr -c 'A-Za-z0-9_.\n' '_')}
    purpose=repeat-windows-tests
    begin() { windows_tests_begin "$backend" "$tree" "$purpose" "${exe:-build/$tree/app/Horix.exe}"; }
    ;;
  e2e)
    [ $# -ge 1 ] || usage
    [ "${backend:-root}" = root ] || { echo "the end-to-end tests run in the root only" >&2; exit 2; }
    backend=root
    # Each run enters the root in a user namespace of its own, and a Wine
    # server left from the last run, in the namespace of that one, may not
    # look into this run's processes (ptrace rules across namespaces): a
    # picker's value, which the probe reads out of the program's memory,
    # then came back as access denied. Each run ends its server.
    run_once() {
      e2e_pytest "$@"
      local status=$?
      wine_stop_server
      return "$status"
    }
    name=e2e-$(basename "${1%%::*}" .py)
    purpose=repeat-e2e
    begin() { e2e_begin "$purpose" build/win32/app/Horix.exe; }
    ;;
  *) usage ;;
esac

# A folder of this runner's own: two runners started in the same second
# must not remove each other's logs.
if [ -z "$logs" ]; then
  mkdir -p "$root/build/repeat" || exit 1
  logs=$(mktemp -d "$root/build/repeat/$name-$(date +%Y%m%d-%H%M%S)-XXXX") || exit 1
fi
mkdir -p "$logs" || exit 1

# The load: one busy loop per core, each bounded by the longest the runner
# can last, and ended when the runner ends.
load_pids=()
start_load() {
  local bound=$((runs * limit + 1800)) i
  for i in $(seq 1 "$(nproc)"); do
    timeout "$bound" sh -c 'while :; do :; done' &
    load_pids+=($!)
  done
  echo "load: $(nproc) busy loops beside the runs (at most $bound s)"
}
stop_load() {
  [ ${#load_pids[@]} -gt 0 ] || return 0
  kill "${load_pids[@]}" 2>/dev/null
  wait "${load_pids[@]}" 2>/dev/null
  load_pids=()
}

# The run going on: a process group of its own (scripts/tiers.sh).
run_pid=
finish() {
  trap - EXIT INT TERM HUP
  [ -n "$run_pid" ] && job_stop "$run_pid"
  stop_load
  tests_end 2>/dev/null
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

started=$SECONDS
begin || { echo "set-up failed"; exit 1; }
[ "$load" -eq 1 ] && start_load
failed=0
skipped=0
for i in $(seq 1 "$runs"); do
  log=$logs/run-$i.log
  run_started=$SECONDS
  : >"$log"
  job_start "$limit" "$log" run_once "$@"
  run_pid=$job_pid
  job_wait "$run_pid"
  status=$?
  run_pid=
  took=$((SECONDS - run_started))
  # A skipped test fails its program (tests/win/test_main.cpp) and its
  # pytest run (tests/common/tier_rules.py); a skip ctest itself reports
  # (a test it could not start) is counted apart.
  if [ "$status" -eq 0 ] && grep -q '(Skipped)' "$log"; then
    skipped=$((skipped + 1))
    echo "run $i/$runs: skipped a test (${took} s; log: $log)"
  elif [ "$status" -eq 0 ]; then
    echo "run $i/$runs: ok (${took} s)"
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "run $i/$runs: FAILED, status $status (${took} s; log: $log)"
  fi
done
stop_load
rmdir "$logs" 2>/dev/null
note=
[ "$skipped" -gt 0 ] && note="; $skipped runs skipped a test"
echo "$name, $backend: $((SECONDS - started)) s in all$note"
echo "$runs runs, $failed failed"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
