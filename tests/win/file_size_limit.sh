#!/usr/bin/env bash
# Usage: file_size_limit.sh BYTES RUNNER PROGRAM ARGS...
# Runs a Windows test program as RUNNER (scripts/wine-run or
# scripts/wine10-run, the build's emulator) runs it, but with every file it
# writes limited to BYTES: a write past the limit comes out short, as on a
# full disk. The limit is set after the switch to the test user (whose
# login session would reset it), and the signal the kernel sends at the
# limit is ignored, so that the write returns what it wrote instead of
# ending the process. The prefix's Wine server, which writes files of its
# own, is started first without the limit (or goes on running, when it
# runs) and stays at least 30 seconds after its last program.
bytes=$1
runner=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
limited='trap "" XFSZ; exec prlimit --fsize="$0": -- wine "$@"'
case "${runner##*/}" in
  wine-run)
    source "$root/scripts/wine-env.sh"
    [ -n "$DISPLAY" ] || ensure_display >/dev/null || exit 1
    as_tester wineserver -p30
    as_tester sh -c "$limited" "$bytes" "$@"
    ;;
  wine10-run)
    source "$root/scripts/wine10.sh"
    [ -f "$HORIX_WINE10_ROOT/.horix-recipe" ] || wine10_ensure_root || exit 1
    if [ -z "${DISPLAY:-}" ]; then
      source "$root/scripts/wine-env.sh"
      ensure_display >/dev/null || exit 1
    fi
    wine10_run wineserver -p30
    wine10_run sh -c "$limited" "$bytes" "$@"
    ;;
  *)
    echo "file_size_limit.sh: unknown runner $runner" >&2
    exit 2
    ;;
esac
