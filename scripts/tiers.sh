# How the test tiers that run under Wine are set up and run, and how any
# tier runs bounded: shared by scripts/test.sh (the tiers) and
# scripts/repeat.sh (one test, many runs). Source it; everything about Wine
# goes through scripts/wine.sh, which it sources.
#
#   windows_tests_begin BACKEND TREE PURPOSE [PROGRAM]
#                        the Windows tests of build/TREE (win64, win32)
#                        under BACKEND (host, root) in the prefix of
#                        PURPOSE: a display of their own, unmanaged windows
#                        and one Wine server kept up; says which binaries
#                        run (the PE machine of PROGRAM, default the tree's
#                        Horix.exe) under which Wine, and how
#   e2e_begin PURPOSE EXE
#                        the end-to-end tests of EXE (a path in the source
#                        tree) under Wine 10 in the root, in the managed
#                        prefix of PURPOSE, on a display of their own
#   e2e_pytest [HORIX_NAME=VALUE...] ARGS...
#                        runs pytest with ARGS inside the root, as the test
#                        user, with the environment tests/e2e/conftest.py
#                        reads, every HORIX_ setting of the environment and
#                        those given first (the soak's length, say)
#   tests_end            ends the server and the display of either
#   job_start SECONDS LOG CMD...
#                        CMD in a process group of its own, its output in
#                        LOG, ended (TERM, then KILL) once SECONDS have
#                        passed; job_pid is its process
#   job_wait PID         waits for it: its status, 124 when it ran out of time
#   job_stop PID         ends it and everything it started
#   pe_machine FILE      i386 or x86-64: the machine a PE file is built for
#   measured_header COMMAND EXE
#                        the lines a measurement's report begins with: the
#                        command, the commit (and whether the tree has
#                        changes), the exe and its sha256, the machine and
#                        the cores the run may use; taken when it is called
#   load_watch_start, load_watch_end
#                        the machine's load over a run: the 1-minute load
#                        every 5 s from the start; the end prints its line
#   measurement_begin PURPOSE EXE COMMAND REPORT
#                        what a long measurement of EXE (soak.sh, kills.sh)
#                        does before its test: REPORT made empty, the
#                        header of what it measures in $measured, the
#                        end-to-end prefix of PURPOSE, the load watched,
#                        and $inside, a folder the test user writes its
#                        figures to; however the script ends, the tests
#                        end and that folder goes
#   measurement_footer   the header's lines that come at the end: $measured,
#                        the Wine it ran under, the load over the run

source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
_tiers_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

pe_machine() {
  case "$(LC_ALL=C objdump -f "$1" 2>/dev/null | sed -n 's/^file format //p; s/.*file format //p' | head -n 1)" in
    pei-i386) echo i386 ;;
    pei-x86-64) echo x86-64 ;;
    *) echo unknown ;;
  esac
}

measured_header() {
  local command=$1 exe=$2 cores memory
  cores=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')
  memory=$(awk '/^MemTotal:/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
  echo "- Command: \`$command\`"
  echo "- Commit: $(git -C "$_tiers_tree" rev-parse --short=12 HEAD)$(git -C "$_tiers_tree" diff --quiet HEAD -- . 2>/dev/null || echo ' (with changes not committed)')"
  echo "- Exe: $exe, PE $(pe_machine "$_tiers_tree/$exe"), sha256 $(sha256sum "$_tiers_tree/$exe" | cut -d' ' -f1)"
  echo "- Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc --all) CPUs, $memory GiB RAM, Linux $(uname -r); the run had cores $cores"
}

load_watch_start() {
  _tiers_load_file=$(mktemp)
  _tiers_load_began=$(date -u '+%Y-%m-%d %H:%M')
  ( while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done ) >"$_tiers_load_file" 2>/dev/null &
  _tiers_load_pid=$!
}

load_watch_end() {
  kill "$_tiers_load_pid" 2>/dev/null
  wait "$_tiers_load_pid" 2>/dev/null
  cut -d' ' -f1 /proc/loadavg >>"$_tiers_load_file"
  sort -n "$_tiers_load_file" | awk -v began="$_tiers_load_began" -v ended="$(date -u '+%H:%M')" '
    { v[NR] = $1 }
    END { printf "- Run: %s to %s UTC; load average (1 minute, whole machine, every 5 s): %.2f to %.2f, median %.2f\n",
          began, ended, v[1], v[NR], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
  rm -f "$_tiers_load_file"
}

measurement_begin() {
  local purpose=$1 exe=$2 command=$3 report=$4
  mkdir -p "$report" && rm -f "$report"/*
  trap 'tests_end; [ -n "${inside:-}" ] && as_tester rm -rf "$inside"' EXIT
  trap 'exit 130' INT TERM HUP
  # Taken now: the tree may change during a long run.
  measured=$(measured_header "$command" "$exe")
  e2e_begin "$purpose" "$exe" || return 1
  load_watch_start
  # Written inside the root as the test user, copied out afterwards.
  inside=$(as_tester mktemp -d "/tmp/horix-$purpose.XXXXXX")
}

measurement_footer() {
  echo "$measured"
  echo "- Wine: $(wine_describe)"
  load_watch_end
}

windows_tests_begin() {
  local backend=$1 tree=$2 purpose=$3 program=${4:-$_tiers_tree/build/$2/app/Horix.exe}
  DISPLAY=
  wine_begin "$backend" "$purpose" || return 1
  echo "test binaries: $_tiers_tree/build/$tree/tests (PE $(pe_machine "$program"))"
  echo "Wine: $(wine_describe); prefix $(wine_prefix)"
  park_pointer
  if [ "$backend" = host ]; then wine_without_shm; fi
  wine_unmanaged_windows && wine_keep_running
}

# Puts the pointer in the bottom-right corner of the screen, where no window
# of the Windows tests comes; Xvfb has it in the middle, where every message
# box and dialog opens (the display keeps it there between programs, see
# ensure_display). Under Wine with Debian's libX11 a test program hung now and then
# when a window came up under the pointer: the thread that loaded the
# process's first X cursor for it read an X error meant for another thread
# (one drawing into a window that had just gone), and waited in libX11's
# _XError for the display lock that this other thread held (Wine's X11
# driver locks the display around XShmAttach and its XSync) while it
# waited for its reply behind the first (gdb of the hung programs:
# _XError under XcursorLibraryLoadCursor on one thread, XSync under
# NtUserShowWindow on the other, every other thread waiting for the
# display). With no window under the pointer no cursor is loaded.
park_pointer() {
  wine_deviation_use pointer_park
  local size
  size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2; exit }')
  [ -n "$size" ] && xdotool mousemove "$((${size%x*} - 1))" "$((${size#*x} - 1))" >/dev/null 2>&1
  return 0
}

e2e_begin() {
  _tiers_e2e_exe=$2
  DISPLAY=
  wine_begin root "$1" || return 1
  echo "exe under test: $_tiers_tree/$_tiers_e2e_exe (PE $(pe_machine "$_tiers_tree/$_tiers_e2e_exe"))"
  _tiers_e2e_wine=$(wine_describe)
  echo "Wine: $_tiers_e2e_wine; prefix $(wine_prefix)"
}

# Every HORIX_ setting of the caller's environment goes into the run
# (scripts/wine.sh), those given first too.
e2e_pytest() {
  local settings=()
  while [[ "${1:-}" =~ ^HORIX_[A-Z0-9_]+= ]]; do settings+=("$1"); shift; done
  wine_run env HORIX_EXE="$_tiers_tree/$_tiers_e2e_exe" \
    HORIX_WINE_DESCRIPTION="$_tiers_e2e_wine" \
    HORIX_PROBE="$_tiers_tree/build/win64/tests/e2e/probe.exe" \
    "${settings[@]}" python3 -m pytest -p no:cacheprovider -q -rsxX "$@"
}

tests_end() {
  wine_end
}

declare -A _job_watchdog _job_log
job_start() {
  local seconds=$1 log=$2
  shift 2
  # Each job a process group of its own: a Ctrl-C at the terminal reaches
  # only the runner, which then ends the jobs in order (Wine before its
  # display), and ending a job reaches all it started.
  set -m
  "$@" </dev/null >>"$log" 2>&1 &
  job_pid=$!
  ( trap 'exit 0' TERM
    sleep "$seconds" & wait $!
    kill -0 -- "-$job_pid" 2>/dev/null || exit 0  # it has ended, not yet waited for
    echo "ended after ${seconds} s without an end of its own" >>"$log"
    : >"$log.timed-out"
    kill -TERM -- "-$job_pid" 2>/dev/null
    sleep 20 & wait $!
    kill -KILL -- "-$job_pid" 2>/dev/null
    exit 0 ) </dev/null >/dev/null 2>&1 &
  _job_watchdog[$job_pid]=$!
  _job_log[$job_pid]=$log
  rm -f "$log.timed-out"
  set +m
}

# job_wait PID: its status, or 124 when its watchdog ended it.
job_wait() {
  local pid=$1 status watchdog=${_job_watchdog[$1]:-} log=${_job_log[$1]:-}
  wait "$pid"
  status=$?
  if [ -n "$watchdog" ]; then
    kill -- "-$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    unset "_job_watchdog[$pid]" "_job_log[$pid]"
  fi
  if [ -n "$log" ] && [ -e "$log.timed-out" ]; then
    rm -f "$log.timed-out"
    status=124
  fi
  return "$status"
}

# job_stop PID: TERM to its group, whose tiers end their servers and
# displays themselves; KILL to what is left after 20 s.
job_stop() {
  local pid=$1
  if kill -TERM -- "-$pid" 2>/dev/null; then
    for _ in $(seq 1 200); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  job_wait "$pid" 2>/dev/null  # and its watchdog
  return 0
}
