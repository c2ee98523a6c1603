#!/usr/bin/env bash
# Usage: file_size_limit.sh BYTES EMULATOR BACKEND PROGRAM ARGS...
# Runs a Windows test program as the build's emulator (scripts/wine-exec
# with its back end, host or root) runs it, but with every file it writes
# limited to BYTES: a write past the limit comes out short, as on a full
# disk. The limit is set after the switch to the test user (whose login
# session would reset it), and the signal the kernel sends at the limit is
# ignored, so that the write returns what it wrote instead of ending the
# process. The prefix's Wine server, which writes files of its own, is
# started first without the limit (or goes on running, when it runs) and
# stays at least 30 seconds after its last program.
bytes=$1
backend=$3
shift 3
root=$(cd "$(dirname "$0")/../.." && pwd)
limited='trap "" XFSZ; exec prlimit --fsize="$0": -- wine "$@"'
source "$root/scripts/wine.sh"
wine_use "$backend" || exit 2
[ -n "$DISPLAY" ] || ensure_display >/dev/null || exit 1
wine_run wineserver -p30
wine_run sh -c "$limited" "$bytes" "$@"
