#!/usr/bin/env bash
# Installs what is missing, builds, and starts the release Horix.exe (the
# 32-bit build) under Wine 10 in the Debian trixie root of
# scripts/wine-root.sh (built on first use): in WoW64 mode where the kernel
# runs 32-bit code, else under qemu-i386 user-mode emulation. It runs as the
# test user (scripts/wine.sh) from a folder of its own, /tmp/horix-run,
# where it keeps T.dat and its settings files. With no display it starts
# Xvfb, and since nobody sees that screen, it saves a screenshot once the
# digits are up and says where. Ctrl-C ends Horix, its Wine server and the
# display it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine.sh"
wine_use root run
# The root (when missing) builds while the compiler works.
wine_root_ensure &
root_job=$!
cleanup() {
  trap - EXIT INT TERM HUP
  kill "$root_job" 2>/dev/null || true
  wine_end
}
trap cleanup EXIT
trap "exit 130" INT TERM HUP
bash "$root/scripts/build.sh" --target Horix win32
wait "$root_job"
wine_begin root run
own_display=${HORIX_XVFB_PID:-}
echo "Wine: $(wine_describe)"
run_dir=/tmp/horix-run
as_tester mkdir -p "$run_dir"
as_tester cp "$root/build/win32/app/Horix.exe" "$run_dir/Horix.exe"
echo "Starting Horix in $run_dir (DISPLAY=$DISPLAY) ..."
# In a process group of its own: a Ctrl-C reaches this script alone, which
# then ends Horix and its Wine server before the display they draw on.
# On a display without MIT-SHM (the emulated route's, see ensure_display)
# libXext in each Wine process says so once on its error output; that line
# alone is dropped.
set -m
wine_run wine "$run_dir/Horix.exe" 2> >(grep -v --line-buffered '^Xlib:  extension "MIT-SHM" missing on display' >&2) &
horix=$!
set +m
if [ -n "$own_display" ]; then
  # The screen as it is a few seconds after the first digits showed (or
  # after 60 s, whatever shows then).
  shot="$run_dir/screenshot.png"
  for _ in $(seq 1 120); do
    as_tester import -window root "$shot" 2>/dev/null &&
      [ "$(convert "$shot" -format '%[fx:maxima>0]' info: 2>/dev/null)" = 1 ] && break
    sleep 0.5
  done
  sleep 3
  if as_tester import -window root "$shot" 2>/dev/null; then
    echo "Screenshot of the display $DISPLAY: $shot"
  else
    echo "could not take a screenshot of $DISPLAY" >&2
  fi
fi
code=0
wait "$horix" || code=$?
echo "Horix exited with code $code"
