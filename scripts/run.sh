#!/usr/bin/env bash
# Installs what is missing, builds, and starts Horix. On Linux it runs under
# Wine (64-bit build, since 32-bit Wine is not available here) from a folder
# of its own, /tmp/horix-run, where it keeps T.dat and its settings files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" win64 win32
source "$root/scripts/wine-env.sh"
ensure_display
ensure_prefix
run_dir=/tmp/horix-run
as_tester mkdir -p "$run_dir"
as_tester cp "$root/build/win64/app/Horix.exe" "$run_dir/Horix.exe"
echo "Starting Horix in $run_dir (DISPLAY=$DISPLAY) ..."
as_tester wine "$run_dir/Horix.exe"
echo "Horix exited with code $?"
