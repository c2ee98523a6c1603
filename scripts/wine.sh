#!/usr/bin/env bash
# The Wine contract: every script, test tier and ctest (through
# scripts/wine-exec) runs Windows programs through this file, and only
# through it. It owns
#   - the settings below, and what of them crosses into a root command
#     (sudo) and into a Wine run (runuser, or the root's `env -i`);
#   - running as root: directly as root, else through sudo (as_root);
#   - the test user that every Wine program runs as (tester_ensure);
#   - the Wine prefix for a purpose (wine_prefix);
#   - the display and the Wine server of a run (wine_begin ... wine_end).
# Two back ends:
#   host   the host's Wine 8 (Debian bookworm): 64-bit programs only
#   root   Wine 10 in the Debian trixie root of scripts/wine-root.sh: the
#          32-bit release exe and the 32-bit Windows tests, in WoW64 mode
#          where the kernel runs 32-bit code, else under qemu-i386
#          user-mode emulation (the route), and 64-bit helper programs
#
# As root, Wine ignores read-only files and folders, so every Wine program
# runs as an unprivileged user (horixtest) that is created on first use; it
# then gets "access denied" as a Windows user would. Whoever calls (root, or
# an ordinary user with sudo), the programs, the prefixes (in the test
# user's home, which the root shows at the same path) and /tmp/horix-run are
# the test user's.
#
# Source it (nothing runs then), then:
#   wine_begin BACKEND PURPOSE  back end, the prefix of PURPOSE (created once,
#                               and held for this caller alone until
#                               wine_end: a second caller waits), a display
#                               (Xvfb unless DISPLAY works); all exported,
#                               so that scripts/wine-exec run by ctest uses
#                               the same
#   wine_end                    ends the prefix's Wine server and its
#                               programs, then the Xvfb wine_begin started,
#                               and lets the prefix go
#   wine_use BACKEND [PURPOSE]  only picks the back end and prefix
#   wine_run CMD...             CMD as the test user in the back end's
#                               environment (the list in _wine_env)
#   as_tester CMD...            a host command as the test user (no Wine)
#   as_root CMD...              CMD as root, with the settings below
#   wine_prefix [BACKEND [PURPOSE]]  the prefix's path
#   wine_keep_running           one Wine server kept up until wine_end
#   wine_stop_server            ends the prefix's server and its programs
#   wine_run_size_limited BYTES CMD...  wine_run with every file CMD writes
#                               limited to BYTES (a full disk)
#   wine_unmanaged_windows      Wine places and hides its windows itself
#   wine_without_shm            (host) Wine draws with no shared memory, so
#                               that no thread holds libX11's display lock
#   wine_describe               one line: which Wine, and how it runs 32-bit
#   ensure_display, stop_display  the display alone
#   wine_deviation_use NAME     notes a use of a Wine deviation of
#                               scripts/wine-deviations.sh, where every
#                               deviation the scripts take has its entry;
#                               wine_begin ... wine_end print those used
# Or call it:
#   bash scripts/wine.sh route|path|ensure|check32
#   bash scripts/wine.sh prefix BACKEND [PURPOSE]
#   bash scripts/wine.sh run BACKEND CMD...     (e.g. run root wine --version)
#   bash scripts/wine.sh exec BACKEND PROGRAM.exe [ARGS...]  (scripts/wine-exec;
#                               HORIX_FILE_SIZE_LIMIT=BYTES: the program's
#                               files limited to BYTES, as on a full disk)
#   bash scripts/wine.sh stop BACKEND [PURPOSE]
#
# Settings (environment), with their defaults:
#   HORIX_WINEPREFIX    the start of every prefix's path (~horixtest/.wine-horix);
#                       a prefix is HORIX_WINEPREFIX-WINE-PURPOSE, WINE being
#                       wine8 (host) or wine10-ROUTE (root)
#   HORIX_WINE_PURPOSE  the purpose when none is given (run)
#   HORIX_TESTER        the test user (horixtest)
#   HORIX_ROOTS, HORIX_WINE10_ROOT, HORIX_WINE_ROUTE, HORIX_WINE10_BINDS
#                       the root's (scripts/wine-root.sh)
#   DISPLAY             the X display; empty or not working: an Xvfb of its own
#   WINEDEBUG           Wine's debug channels (-all)
#   WINEDLLOVERRIDES    (mscoree,mshtml=: no Mono or Gecko prompts)

_wine_contract=$(readlink -f "${BASH_SOURCE[0]}")
_wine_source_tree=$(cd "$(dirname "$_wine_contract")/.." && pwd)

HORIX_TESTER=${HORIX_TESTER:-horixtest}
HORIX_ROOTS=${HORIX_ROOTS:-/var/cache/horix}
HORIX_WINE_PURPOSE=${HORIX_WINE_PURPOSE:-run}
export DISPLAY=${DISPLAY:-}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The settings that go along into a command run as root, beside every
# HORIX_ setting in the environment (_wine_horix_settings).
_wine_settings=(HORIX_WINEPREFIX HORIX_WINE_PURPOSE HORIX_TESTER HORIX_ROOTS HORIX_WINE10_ROOT
                HORIX_WINE_ROUTE HORIX_WINE10_BINDS DISPLAY WINEDEBUG WINEDLLOVERRIDES)

# NAME=VALUE of every HORIX_ setting in the environment: they all go into a
# Wine run, the tests' own (the end-to-end tests' bounds, the soak's length,
# where the deviations used are noted) as well as the contract's.
_wine_horix_settings() {
  local name
  for name in $(compgen -e); do
    case "$name" in HORIX_*) printf '%s=%s\0' "$name" "${!name}" ;; esac
  done
}

# CMD as root: as it is when root, else through sudo, with the settings.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; return; fi
  local pass=() name setting
  for name in "${_wine_settings[@]}"; do
    [ -n "${!name+set}" ] && pass+=("$name=${!name}")
  done
  while IFS= read -r -d '' setting; do pass+=("$setting"); done < <(_wine_horix_settings)
  sudo -- env "${pass[@]}" "$@"
}

# The test user, created when missing: tester_uid, tester_gid, tester_home.
tester_ensure() {
  [ -n "${tester_home:-}" ] && return 0
  if ! id "$HORIX_TESTER" >/dev/null 2>&1; then
    as_root useradd --create-home --shell /bin/bash "$HORIX_TESTER" || return 1
  fi
  tester_uid=$(id -u "$HORIX_TESTER")
  tester_gid=$(id -g "$HORIX_TESTER")
  tester_home=$(getent passwd "$HORIX_TESTER" | cut -d: -f6)
}

wine_backend=host

# wine_prefix [BACKEND [PURPOSE]]: the one recipe of a prefix's path.
wine_prefix() {
  local backend=${1:-$wine_backend} purpose=${2:-$HORIX_WINE_PURPOSE} wine
  tester_ensure || return 1
  case "$backend" in
    host) wine=wine8 ;;
    root) wine=wine10-$(wine_root_route) || return 1 ;;
    *) echo "wine: back end host or root, not '$backend'" >&2; return 2 ;;
  esac
  echo "${HORIX_WINEPREFIX:-$tester_home/.wine-horix}-$wine-$purpose"
}

wine_use() {
  case "$1" in
    host|root) wine_backend=$1 ;;
    *) echo "wine_use: host or root, not '$1'" >&2; return 2 ;;
  esac
  [ -n "${2:-}" ] && HORIX_WINE_PURPOSE=$2
  export HORIX_WINE_PURPOSE
  _wine_in_use=1
  # The route is checked once, and handed down to ctest's programs.
  if [ "$wine_backend" = root ]; then wine_root_route >/dev/null || return 1; export _wine_root_route; fi
  tester_ensure
}

# _wine_env: the whole environment of a run as the test user, host or root:
# the user's, Wine's and every HORIX_ setting in the environment.
_wine_env_for() {
  local prefix setting
  # Here, not only in wine_prefix: that one runs in a subshell below, and
  # what it learns of the test user would not come back.
  tester_ensure || return 1
  prefix=$(wine_prefix) || return 1
  _wine_env=(HOME="$tester_home" USER="$HORIX_TESTER" LOGNAME="$HORIX_TESTER"
             PATH=/usr/local/bin:/usr/bin:/bin TERM="${TERM:-dumb}" LANG=zh_CN.UTF-8
             DISPLAY="$DISPLAY" WINEPREFIX="$prefix" WINEDEBUG="$WINEDEBUG"
             WINEDLLOVERRIDES="$WINEDLLOVERRIDES")
  while IFS= read -r -d '' setting; do _wine_env+=("$setting"); done < <(_wine_horix_settings)
}

as_tester() {
  _wine_env_for || return 1
  as_root runuser -u "$HORIX_TESTER" -- env -i "${_wine_env[@]}" "$@"
}

wine_run() {
  if [ "$wine_backend" = root ]; then
    wine_root_run "$@"
  elif [ -n "${_wine_without_shm:-}" ]; then
    _wine_env_for || return 1
    as_root unshare --ipc -- sh -c 'echo 0 >/proc/sys/kernel/shmmni && exec "$@"' sh \
      runuser -u "$HORIX_TESTER" -- env -i "${_wine_env[@]}" "$@"
  else
    as_tester "$@"
  fi
}

# From here on (and in scripts/wine-exec under this shell), the host's Wine
# programs run in an IPC namespace of their own that can hold no System V
# shared memory segment (kernel.shmmni 0). Wine's X11 driver then draws each
# window with plain X images instead of attaching a shared-memory image to
# it, and takes libX11's display lock (XLockDisplay) only once, as the
# program starts. With shared memory it took that lock on every window's
# first showing, around the attach, and waited there for a reply (XSync);
# libX11 (1.8.4 here, and the same code since) deadlocks when at that moment
# another thread that waits for an earlier reply on the same connection
# reads an X error first: its _XError waits for the lock, and the holder's
# reply is queued behind that thread's. Wine's windows come and go on many
# threads of a program, and X errors on its shared GDI connection are
# routine (some hundred in one run of the four-window test, which Wine
# ignores), so a test program with four display threads hung now and then.
wine_without_shm() {
  wine_deviation_use no_shared_memory
  export _wine_without_shm=1
}

# Starts Xvfb on a free display unless the test user can use DISPLAY. The
# emulated route gets a display without the MIT-SHM extension: under
# qemu-i386, once one window of a 32-bit program went away (its
# shared-memory image detached), X showed nothing more of the program's
# other windows; with plain X images they stay drawn. Xvfb runs in a session
# of its own: a Ctrl-C at the terminal does not end it before the Wine
# programs that draw on it (they would report their X connection broken);
# stop_display ends it after them. The server keeps its state (the
# pointer's place among it) when its last client has gone, as between two
# programs once Wine's desktop process has ended.
ensure_display() {
  if [ -n "$DISPLAY" ] && as_tester xdpyinfo >/dev/null 2>&1; then return 0; fi
  local args=() number= out
  if [ "$wine_backend" = root ] && [ "$(wine_root_route)" = emulated ]; then
    wine_deviation_use emulated_display_without_shm
    args=(-extension MIT-SHM)
  fi
  # Xvfb takes a free display number itself and writes it out once it
  # accepts connections: displays started at the same moment each get one.
  out=$(mktemp -d)
  setsid sh -c 'echo $$ >"$0/pid"; exec "$@"' "$out" \
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -ac -nolisten tcp -noreset "${args[@]}" \
    3>"$out/number" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    number=$(head -n 1 "$out/number" 2>/dev/null)
    [ -n "$number" ] && break
    sleep 0.1
  done
  HORIX_XVFB_PID=$(cat "$out/pid" 2>/dev/null)
  rm -rf "$out"
  if [ -z "$number" ]; then
    stop_display
    echo "could not start Xvfb" >&2
    return 1
  fi
  # Whoever ends the run after a hang finds it here too.
  if [ -n "${HORIX_XVFB_PIDS:-}" ]; then echo "$HORIX_XVFB_PID" >"$HORIX_XVFB_PIDS/$HORIX_XVFB_PID"; fi
  export DISPLAY=":$number"
}

stop_display() {
  local pid=${1:-${HORIX_XVFB_PID:-}}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  if [ -n "${HORIX_XVFB_PIDS:-}" ]; then rm -f "$HORIX_XVFB_PIDS/$pid"; fi
  if [ "$pid" = "${HORIX_XVFB_PID:-}" ]; then HORIX_XVFB_PID=; fi
  return 0
}

# wine_lock_file NAME: a file in /tmp to flock (opened for reading) for
# NAME, whoever calls: the test user's, so that root and an ordinary user
# with sudo share it.
wine_lock_file() {
  local file
  file=/tmp/horix-$(echo "$1" | sha1sum | cut -c1-12).lock
  [ -e "$file" ] || as_tester touch "$file"
  echo "$file"
}

# _wine_user_setting SEEN KEY NAME DATA: the string value NAME of Wine's
# HKCU\Software\Wine\KEY set to DATA, unless the prefix's user.reg already
# holds SEEN (how it writes that value there).
_wine_user_setting() {
  grep -aqF "$1" "$prefix/user.reg" 2>/dev/null && return 0
  wine_run wine reg add "HKCU\\Software\\Wine\\$2" /v "$3" /t REG_SZ /d "$4" /f \
    >/dev/null 2>&1 || true
}

# Creates the Wine prefix once; later calls only wait for the server.
wine_ensure_prefix() {
  if [ "$wine_backend" = root ]; then wine_root_ensure || return 1; fi
  local prefix
  prefix=$(wine_prefix) || return 1
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      echo "Creating the Wine prefix $prefix ..."
      wine_run wineboot --init >/dev/null 2>&1 || true
    fi
    # The program's default face, 黑体 (SimHei on Windows), is not in Wine;
    # let Wine give the installed CJK face under that name, as Windows would
    # give SimHei, so that the font chooser opens on a real face.
    wine_deviation_use heiti_face
    _wine_user_setting '"\x9ed1\x4f53"=' 'Fonts\Replacements' '黑体' 'WenQuanYi Micro Hei'
    # No X input method (Horix takes no text but digits): with one, Wine's X11
    # driver makes a font set and opens the method on the X connection of
    # each thread as the thread makes its first window, and when several
    # threads of a program did so at once (Horix's four display threads,
    # each showing a report at start) libX11 now and then corrupted the
    # process's heap ("free(): invalid pointer", "double free or
    # corruption": the program ended with exit code 40), in about one start
    # of fifteen under qemu-i386. Windows has nothing of the kind.
    wine_deviation_use no_input_method
    _wine_user_setting '"UseXIM"="N"' 'X11 Driver' UseXIM N
    # Waits for the prefix to settle, but not for programs left running in it.
    wine_run timeout 120 wineserver -w >/dev/null 2>&1 || true
  ) 9<"$(wine_lock_file "prefix-$prefix")"
  [ -f "$prefix/system.reg" ] || { echo "could not create the Wine prefix $prefix" >&2; return 1; }
}

# Holds the prefix for this user of it until wine_end: one user at a time
# (a script, a tier), since ending one's Wine server ends every program of
# the prefix. A second waits for the first, saying so. The lock is held by
# a process of its own, so that no Wine server or display started
# meanwhile inherits it and holds it past wine_end; that process lets it go
# within seconds of its user's end, however the user ended.
_wine_prefix_hold() {
  local prefix file fifo line user=$BASHPID
  prefix=$(wine_prefix) || return 1
  file=$(wine_lock_file "user-$prefix") || return 1
  fifo=$(mktemp -u /tmp/horix-hold.XXXXXX) && mkfifo -m 600 "$fifo" || return 1
  ( exec 9<"$file"
    if ! flock -n 9; then
      echo "another user holds the prefix $prefix; waiting for it to end"
      flock 9
    fi
    echo held
    exec >/dev/null
    while kill -0 "$user" 2>/dev/null; do sleep 2 9<&-; done ) >"$fifo" 2>/dev/null </dev/null &
  _wine_hold_pid=$!
  while IFS= read -r line; do
    [ "$line" = held ] && break
    echo "$line"
  done <"$fifo"
  rm -f "$fifo"
  [ "$line" = held ]
}

_wine_prefix_release() {
  [ -n "${_wine_hold_pid:-}" ] || return 0
  kill "$_wine_hold_pid" 2>/dev/null || true
  wait "$_wine_hold_pid" 2>/dev/null || true
  _wine_hold_pid=
  return 0
}

wine_begin() {
  wine_use "$1" "$2" || return 1
  _wine_prefix_hold || { echo "could not hold the prefix $(wine_prefix)" >&2; return 1; }
  # Whoever ends the run after a hang ends its Wine server too.
  if [ -n "${HORIX_PREFIXES_STARTED:-}" ]; then
    echo "$wine_backend $HORIX_WINE_PURPOSE" >>"$HORIX_PREFIXES_STARTED"
  fi
  # The deviations used from here to wine_end, unless a caller notes them.
  wine_deviations_open || true
  wine_deviation_use test_user_not_root
  # The programs and the tests run as the test user, from the source tree.
  if ! as_tester test -r "$_wine_source_tree/CMakeLists.txt"; then
    echo "the test user $HORIX_TESTER, who runs the Windows programs, cannot read $_wine_source_tree:" \
         "let it in (chmod o+x on each folder above it), or clone the tree where it can" >&2
    return 1
  fi
  if [ "$wine_backend" = root ]; then wine_root_ensure || return 1; fi
  ensure_display || return 1
  wine_ensure_prefix
}

wine_end() {
  if [ -n "${_wine_in_use:-}" ]; then wine_stop_server; fi
  stop_display
  _wine_prefix_release
  wine_deviations_close
}

# No window manager runs in the test display. Wine's X11 driver then waits
# up to two seconds for one each time a managed window (one with a caption:
# a dialog, a chooser) is hidden. Unmanaged, Wine shows, places and hides its
# windows itself at once. The Windows tests, which open and close dialogs in
# process, run so; the end-to-end tests keep Wine's default.
wine_unmanaged_windows() {
  wine_deviation_use unmanaged_windows
  wine_run wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >/dev/null 2>&1
}

# Keeps one Wine server, and Wine's own system processes, running until
# wine_stop_server: each Windows program then starts in a fraction of a
# second instead of some three (more when emulated). They start here, with
# no output attached: started by a test program they would hold its output
# open, and the test runner would wait for its end for ever.
wine_keep_running() {
  wine_run timeout 120 wineserver -w  # the server of earlier steps has gone
  wine_run wineserver -p </dev/null >/dev/null 2>&1
  wine_run wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends the prefix's Wine server and every program in it.
wine_stop_server() {
  wine_run wineserver -k >/dev/null 2>&1 || true
  wine_run timeout 120 wineserver -w >/dev/null 2>&1 || true
}

# wine_run_size_limited BYTES CMD...: CMD as wine_run runs it, but with
# every file it writes limited to BYTES: a write past the limit comes out
# short, as on a full disk. The limit is set after the switch to the test
# user (whose login session would reset it), and the signal the kernel
# sends at the limit is ignored, so that the write returns what it wrote
# instead of ending the process. The prefix's Wine server, which writes
# files of its own, is started first without the limit (or goes on running,
# when it runs) and stays at least 30 seconds after its last program.
wine_run_size_limited() {
  local bytes=$1
  shift
  [[ "$bytes" =~ ^[0-9]+$ ]] || { echo "a file-size limit is a number of bytes, not '$bytes'" >&2; return 2; }
  wine_run wineserver -p30 </dev/null >/dev/null 2>&1
  wine_run sh -c 'trap "" XFSZ; exec prlimit --fsize="$0": -- "$@"' "$bytes" "$@"
}

# Which Wine runs the programs, and how it runs 32-bit ones.
wine_describe() {
  local version
  version=$(wine_run wine --version 2>/dev/null | head -n 1)
  if [ "$wine_backend" = host ]; then
    echo "${version:-Wine} on the host (64-bit programs only)"
    return
  fi
  case "$(wine_root_route)" in
    wow64) echo "${version:-Wine} in the trixie root; 32-bit programs natively in WoW64 mode" ;;
    emulated)
      local qemu
      qemu=$(wine_run qemu-i386 --version 2>/dev/null | head -n 1)
      local why="this kernel runs no 32-bit code"
      [ -n "${HORIX_WINE_ROUTE:-}" ] && why="chosen by HORIX_WINE_ROUTE"
      echo "${version:-Wine} in the trixie root; 32-bit programs emulated (${qemu:-qemu-i386}, registered in a private user namespace; $why)" ;;
  esac
}

source "$(dirname "$_wine_contract")/wine-root.sh"
source "$(dirname "$_wine_contract")/wine-deviations.sh"

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  cmd=${1:-}
  shift || true
  case "$cmd" in
    ensure) wine_root_ensure ;;
    route) wine_root_route ;;
    path) wine_root_path ;;
    check32) wine_root_can_run_32bit ;;
    prefix) wine_prefix "$@" ;;
    run) wine_use "${1:-}" || exit 2; shift; wine_run "$@" ;;
    stop) wine_use "${1:-}" "${2:-}" || exit 2; wine_stop_server ;;
    exec)
      # The build's cross-compiling emulator: a ctest program, in the
      # display and prefix of the tier that runs ctest.
      # Run by hand with no display, it has one of its own for the
      # program, and ends it (after the program's server) with it.
      wine_use "${1:-}" || exit 2
      shift
      if [ "$wine_backend" = root ]; then wine_root_ensure || exit 1; fi
      [ -n "$DISPLAY" ] || { ensure_display >/dev/null && trap wine_end EXIT; } || exit 1
      if [ -n "${HORIX_FILE_SIZE_LIMIT:-}" ]; then
        wine_run_size_limited "$HORIX_FILE_SIZE_LIMIT" wine "$@"
      else
        wine_run wine "$@"
      fi ;;
    _root) _wine_root_enter "$@" ;;
    _mapped) _wine_root_mapped "$@" ;;
    _customize) _wine_root_tester; _wine_root_customize "$@" ;;
    _sweep) _wine_root_sweep ;;
    *) echo "usage: $0 route|path|ensure|check32 | prefix BACKEND [PURPOSE] | run BACKEND CMD... | exec BACKEND PROGRAM [ARGS...] | stop BACKEND [PURPOSE]" >&2; exit 2 ;;
  esac
fi
