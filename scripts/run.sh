#!/usr/bin/env bash
# Installs what is missing, builds, and starts the release Horix.exe (the
# 32-bit build) under Wine 10 in the Debian trixie root of
# scripts/wine-root.sh (built on first use): in WoW64 mode where the kernel
# runs 32-bit code, else under qemu-i386 user-mode emulation. It runs from a
# folder of its own, /tmp/horix-run, where it keeps T.dat and its settings
# files. With no display it starts Xvfb, and since nobody sees that screen,
# it saves a screenshot once the digits are up and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine.sh"
wine_use root
bash "$root/scripts/wine-root.sh" ensure &
root_job=$!
bash "$root/scripts/build.sh" win32
wait "$root_job"
ensure_display
own_display=${HORIX_XVFB_PID:-}
cleanup() {
  if [ -n "$own_display" ]; then
    wine_stop_server
    stop_display
  fi
}
trap cleanup EXIT
trap "exit 130" INT TERM
wine_ensure_prefix
echo "Wine: $(wine_describe)"
run_dir=/tmp/horix-run
as_tester mkdir -p "$run_dir"
as_tester cp "$root/build/win32/app/Horix.exe" "$run_dir/Horix.exe"
echo "Starting Horix in $run_dir (DISPLAY=$DISPLAY) ..."
wine_run wine "$run_dir/Horix.exe" &
horix=$!
if [ -n "$own_display" ]; then
  # The screen as it is a few seconds after the first digits showed (or
  # after 60 s, whatever shows then).
  shot="$run_dir/screenshot.png"
  for _ in $(seq 1 120); do
    import -window root "$shot" 2>/dev/null &&
      [ "$(convert "$shot" -format '%[fx:maxima>0]' info: 2>/dev/null)" = 1 ] && break
    sleep 0.5
  done
  sleep 3
  if import -window root "$shot" 2>/dev/null; then
    echo "Screenshot of the display $DISPLAY: $shot"
  else
    echo "could not take a screenshot of $DISPLAY" >&2
  fi
fi
code=0
wait "$horix" || code=$?
echo "Horix exited with code $code"
