# Sourced by the run and test scripts: a display, a Wine prefix and a user.
#
# As root, Wine ignores read-only files and folders, so every Wine program
# here runs as an unprivileged user ("horixtest") that the script creates;
# it then gets "access denied" exactly as a Windows user would. Run as an
# ordinary user, everything runs as that user.
#
# After sourcing: `as_tester CMD...` runs CMD as that user with DISPLAY,
# WINEPREFIX and the Chinese locale set; `tester_tmpdir` makes a fresh folder
# that user owns.

HORIX_TESTER=${HORIX_TESTER:-horixtest}
export DISPLAY=${DISPLAY:-}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts on a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export LANG=zh_CN.UTF-8
export LC_ALL=

if [ "$(id -u)" -eq 0 ]; then
  if ! id "$HORIX_TESTER" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$HORIX_TESTER"
  fi
  tester_home=$(getent passwd "$HORIX_TESTER" | cut -d: -f6)
else
  HORIX_TESTER=$(id -un)
  tester_home=$HOME
fi
export WINEPREFIX=${HORIX_WINEPREFIX:-$tester_home/.wine-horix}

as_tester() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$HORIX_TESTER" -- env HOME="$tester_home" DISPLAY="$DISPLAY" \
      WINEPREFIX="$WINEPREFIX" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
      LANG="$LANG" PATH="/usr/local/bin:/usr/bin:/bin" \
      ${HORIX_EXTRA_ENV:-} "$@"
  else
    env ${HORIX_EXTRA_ENV:-} "$@"
  fi
}

tester_tmpdir() {
  as_tester mktemp -d /tmp/horix.XXXXXX
}

# Starts Xvfb on a free display unless a display is already there.
ensure_display() {
  if [ -n "$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 189); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -ac -nolisten tcp >/dev/null 2>&1 &
    HORIX_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill "$HORIX_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}

# Creates the Wine prefix once; later calls only wait for the server.
ensure_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX ..."
    as_tester wineboot --init >/dev/null 2>&1 || true
  fi
  # The program's default face, 黑体 (SimHei on Windows), is not in Wine;
  # let Wine give the installed CJK face under that name, as Windows would
  # give SimHei, so that the font chooser opens on a real face.
  if ! grep -aq '"\\x9ed1\\x4f53"=' "$WINEPREFIX/user.reg" 2>/dev/null; then
    as_tester wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
      /v '黑体' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1 || true
  fi
  # Waits for the prefix to settle, but not for programs left running in it.
  as_tester timeout 120 wineserver -w >/dev/null 2>&1 || true
}

# No window manager runs in the test display. Wine's X11 driver then waits
# up to two seconds for one each time a managed window (one with a caption:
# a dialog, a chooser) is hidden. Unmanaged, Wine shows, places and hides its
# windows itself at once. The Windows tests, which open and close dialogs in
# process, run so; the end-to-end tests keep Wine's default.
# `unmanaged_windows RUNNER...`: RUNNER runs a command in the prefix.
unmanaged_windows() {
  "$@" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null 2>&1
}

# Keeps one Wine server, and Wine's own system processes, running until
# stop_wine_server: each Windows program then starts in a fraction of a second
# instead of some three. They start here, with no output attached: started
# by a test program they would hold its output open, and the test runner
# would wait for its end for ever.
keep_wine_running() {
  as_tester wineserver -w  # the server of earlier steps has gone
  as_tester wineserver -p
  as_tester wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends the prefix's Wine server and every program in it.
stop_wine_server() {
  as_tester wineserver -k >/dev/null 2>&1 || true
}

stop_wine() {
  stop_wine_server
  if [ -n "${HORIX_XVFB_PID:-}" ]; then kill "$HORIX_XVFB_PID" 2>/dev/null || true; fi
}
