# Where Wine differs from Windows and the scripts take Wine's way for the
# tests: one entry each, here and nowhere else. (The Windows tests' entries
# are in tests/win/wine_deviations.h, the Python tests' in
# tests/common/wine_deviations.py.) Sourced by scripts/wine.sh.
#
# To mark a deviation, in one step:
#   1. add its entry below, in the same form as the others:
#        wine_deviation NAME 'scripts/FILE.sh ...' \
#          'what Wine does' \
#          'what Windows does instead'
#   2. at the very place where the script takes Wine's way:
#        wine_deviation_use NAME
#      A use from a file the entry does not name ends the script.
#
# Every use goes, as one line, into a file of the user's own in the folder
# HORIX_WINE_DEVIATIONS_LOG names: the scripts' uses, each test program's
# (tests/win/wine_deviations.cpp) and each pytest run's
# (tests/common/tier_rules.py). A line is
#   NAME <tab> USES <tab> USER <tab> PLACES <tab> WINE <tab> WINDOWS
# wine_begin opens such a folder when none is open and wine_end ends it
# with the sum (wine_deviations_summary); scripts/test.sh opens one for
# each tier, so that every tier's log ends with the deviations it used.
#
#   wine_deviation NAME FILES WINE WINDOWS   an entry
#   wine_deviation_use NAME                  one use, at the caller's place
#   wine_deviations_open [PARENT]            a folder for the uses (in PARENT,
#                                            default /tmp), exported as
#                                            HORIX_WINE_DEVIATIONS_LOG;
#                                            succeeds only when it made one
#   wine_deviations_close [DIR]              prints the sum of DIR (default
#                                            the one this shell opened) and
#                                            removes it
#   wine_deviations_summary DIR              prints the sum of DIR's uses

declare -A _wine_deviation_files _wine_deviation_wine _wine_deviation_windows

wine_deviation() {
  _wine_deviation_files[$1]=$2
  _wine_deviation_wine[$1]=$3
  _wine_deviation_windows[$1]=$4
}

# ------------------------------------------------------------- the entries

wine_deviation test_user_not_root 'scripts/wine.sh' \
  'run as root, Wine ignores read-only files and folders (root passes every Unix permission check); every Wine program runs as the unprivileged test user instead' \
  'an administrator gets "access denied" from a read-only file like any user'
wine_deviation heiti_face 'scripts/wine.sh' \
  'Wine has no 黑体 (SimHei), the program'"'"'s default face; each prefix gives the installed CJK face under that name (Fonts\Replacements)' \
  'a Chinese (Simplified) Windows has SimHei'
wine_deviation no_input_method 'scripts/wine.sh' \
  'with an X input method, the X11 driver opens the method and a font set on the X connection of each thread as it makes its first window, and threads doing so at once now and then corrupted the heap in libX11 under qemu-i386 (exit code 40; 7 of 96 runs of the unwritable-folder test on two cores); each prefix runs without one (UseXIM=N)' \
  'Windows has nothing of the kind'
wine_deviation unmanaged_windows 'scripts/wine.sh' \
  'with no window manager in the test display the X11 driver waits up to two seconds for one each time a managed window (a dialog, a chooser) is hidden; the Windows tests'"'"' prefixes run Wine'"'"'s windows unmanaged (Managed=N), shown, placed and hidden by Wine itself' \
  'a window is hidden at once'
wine_deviation no_shared_memory 'scripts/wine.sh' \
  'the host'"'"'s Wine 8 takes libX11'"'"'s display lock around the shared-memory image of each window first shown, and libX11 deadlocks when another thread reads an X error meanwhile (a test program with four display threads hung now and then); the host'"'"'s Wine programs run in an IPC namespace with no System V shared memory, so Wine draws with plain X images' \
  'windows are first shown on many threads at once without a hang'
wine_deviation emulated_display_without_shm 'scripts/wine.sh' \
  'under qemu-i386, once one window of a 32-bit program went away (its shared-memory image detached), X showed nothing more of the program'"'"'s other windows; the emulated route'"'"'s Xvfb has no MIT-SHM extension' \
  'the windows of a program stay drawn when one of them goes'
wine_deviation pointer_park 'scripts/tiers.sh' \
  'a window that came up under the pointer made the X11 driver load the process'"'"'s first X cursor, and that thread could read an X error meant for another and wait for ever in libX11 for the display lock the other held; the Windows tests'"'"' pointer waits in a corner of the screen, away from every window' \
  'a window may come up under the pointer'

# --------------------------------------------------------------- the uses

_wine_deviation_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

wine_deviation_use() {
  local name=$1 file line
  file=$(readlink -f "${BASH_SOURCE[1]}")
  file=${file#"$_wine_deviation_tree"/}
  line=${BASH_LINENO[0]}
  if [ -z "${_wine_deviation_files[$name]+set}" ]; then
    echo "wine_deviation_use: no entry $name in scripts/wine-deviations.sh ($file:$line)" >&2
    exit 2
  fi
  case " ${_wine_deviation_files[$name]} " in
    *" $file "*) ;;
    *) echo "the Wine deviation $name was used at $file:$line, which its entry in scripts/wine-deviations.sh does not name (it names ${_wine_deviation_files[$name]})" >&2
       exit 2 ;;
  esac
  [ -n "${HORIX_WINE_DEVIATIONS_LOG:-}" ] && [ -d "$HORIX_WINE_DEVIATIONS_LOG" ] || return 0
  printf '%s\t1\t%s\t%s\t%s\t%s\n' "$name" "scripts (${HORIX_WINE_PURPOSE:-run})" "$file:$line" \
    "${_wine_deviation_wine[$name]}" "${_wine_deviation_windows[$name]}" \
    >>"$HORIX_WINE_DEVIATIONS_LOG/scripts-$BASHPID.tsv"
}

wine_deviations_open() {
  [ -n "${HORIX_WINE_DEVIATIONS_LOG:-}" ] && [ -d "$HORIX_WINE_DEVIATIONS_LOG" ] && return 1
  # Every user writes a file of its own there, the test user's programs
  # too. In /tmp, which the root shows at the same path.
  HORIX_WINE_DEVIATIONS_LOG=$(mktemp -d "${1:-/tmp}/horix-deviations.XXXXXX") || return 1
  chmod 0777 "$HORIX_WINE_DEVIATIONS_LOG"
  export HORIX_WINE_DEVIATIONS_LOG
  # Closed by the shell that opened it only, not by one it started.
  _wine_deviations_opened="$BASHPID $HORIX_WINE_DEVIATIONS_LOG"
}

wine_deviations_close() {
  local dir=${1:-} opened=${_wine_deviations_opened:-}
  if [ -z "$dir" ]; then
    [ -n "$opened" ] && [ "${opened%% *}" = "$BASHPID" ] || return 0
    dir=${opened#* }
  fi
  [ -d "$dir" ] || return 0
  wine_deviations_summary "$dir"
  rm -rf "$dir" 2>/dev/null || as_root rm -rf "$dir"
  if [ "$dir" = "${HORIX_WINE_DEVIATIONS_LOG:-}" ]; then
    _wine_deviations_opened=
    unset HORIX_WINE_DEVIATIONS_LOG
  fi
}

wine_deviations_summary() {
  cat "$1"/*.tsv 2>/dev/null | LC_ALL=C awk -F'\t' '
    NF >= 6 {
      if (!($1 in uses)) { names[++n] = $1; wine[$1] = $5; windows[$1] = $6 }
      uses[$1] += $2
      if (!(($1, $3) in byuser)) { byuser[$1, $3] = 1; users[$1]++ }
      split($4, at, " ")
      for (i in at) if (!(($1, at[i]) in seen)) { seen[$1, at[i]] = 1; places[$1] = places[$1] " " at[i] }
    }
    END {
      if (n == 0) { print "Wine deviations used: none"; exit }
      print "Wine deviations used: " n " (the entries: scripts/wine-deviations.sh, tests/win/wine_deviations.h, tests/common/wine_deviations.py)"
      # In the order of their names.
      for (i = 2; i <= n; i++) for (j = i; j > 1 && names[j - 1] > names[j]; j--) {
        t = names[j]; names[j] = names[j - 1]; names[j - 1] = t
      }
      for (i = 1; i <= n; i++) {
        d = names[i]
        printf "  %s: %d use%s by %d user%s, at%s\n", d, uses[d], uses[d] == 1 ? "" : "s",
               users[d], users[d] == 1 ? "" : "s", places[d]
        print "    Wine: " wine[d]
        print "    Windows: " windows[d]
      }
    }'
}
