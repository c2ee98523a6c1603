#!/usr/bin/env bash
# Installs what is missing, builds, and starts the release Horix.exe (the
# 32-bit build) under Wine 10 in WoW64 mode, inside the Debian trixie root
# of scripts/wine10.sh (built on first use), from a folder of its own,
# /tmp/horix-run, where it keeps T.dat and its settings files. With no
# display it starts Xvfb, and since nobody sees that screen, it saves a
# screenshot a few seconds after the start and says where. On a machine
# whose kernel runs no 32-bit code (some virtual machines) it says so and
# runs the 64-bit build under the same Wine 10 instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine10.sh"
tree=win32
if ! wine10_can_run_32bit; then
  echo "This machine's kernel runs no 32-bit code (needed by Wine's WoW64): running the 64-bit build instead." >&2
  tree=win64
fi
bash "$root/scripts/build.sh" "$tree"
ensure_display
own_display=${HORIX_XVFB_PID:-}
cleanup() {
  if [ -n "$own_display" ]; then
    wine10_stop
    kill "$own_display" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap "exit 130" INT TERM
wine10_ensure_prefix
run_dir=/tmp/horix-run
as_tester mkdir -p "$run_dir"
as_tester cp "$root/build/$tree/app/Horix.exe" "$run_dir/Horix.exe"
echo "Starting Horix in $run_dir (DISPLAY=$DISPLAY) ..."
wine10_run wine "$run_dir/Horix.exe" &
horix=$!
if [ -n "$own_display" ]; then
  # The screen as it is a few seconds after the first digits showed (or
  # after 30 s, whatever shows then).
  shot="$run_dir/screenshot.png"
  for _ in $(seq 1 60); do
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
