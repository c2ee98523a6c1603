#!/usr/bin/env bash
# Wine 10 in a Debian trixie root: where the 32-bit Horix.exe runs (new WoW64
# mode: a 32-bit exe inside a 64-bit Wine process). Bookworm's Wine 8 runs
# only 64-bit exes here, and trixie's Wine needs trixie's glibc, hence the
# root.
#
# Interface (source this file, or call it):
#   wine10_ensure_root          builds the root when it is missing or its
#                               recipe has changed, else returns at once
#   wine10_ensure_prefix        also creates the Wine prefix and waits for
#                               its server to settle
#   wine10_run CMD...           runs CMD inside the root as the test user
#   wine10_stop                 ends the Wine server of the prefix
#   wine10_can_run_32bit        succeeds when the kernel runs 32-bit code
#                               (some virtual machines do not: then only
#                               64-bit programs run, also under Wine 10)
#   bash scripts/wine10.sh ensure | prefix | stop | check32 | run CMD...
#
# wine10_run runs CMD in a private mount namespace (so no mount outlives it,
# also when it dies), chrooted into the root, as the unprivileged user
# (horixtest, the same uid as on the host, so that files in the shared /tmp
# belong to the same user on both sides), from the current folder, with
# DISPLAY, WINEPREFIX, WINEDEBUG=-all, WINEDLLOVERRIDES, HOME, PATH and
# LANG=zh_CN.UTF-8 set and nothing else: pass more through `env VAR=value`
# as the head of CMD. Inside, these host folders are at the same paths:
# /tmp (with the X socket), the test user's home, this source tree and
# each folder in HORIX_WINE10_BINDS. /proc, /dev and /sys are the host's.
# Needs root (else it goes through sudo).
#
# Environment:
#   HORIX_WINE10_ROOT    the root (default /var/cache/horix/wine10-root)
#   HORIX_WINE10_PREFIX  the Wine prefix, a path under the test user's home
#                        (default: $HORIX_WINEPREFIX with "-wine10" appended,
#                        so it never mixes with a host Wine 8 prefix)
#   HORIX_WINE10_BINDS   more host folders to show inside, space-separated
#   HORIX_TESTER         the test user (default horixtest)
#   DISPLAY              the X display (e.g. a host Xvfb); passed through
#
# The root holds trixie's wine, wine64 and libwine, with the i386 PE DLLs of
# libwine:i386 copied beside the x86_64 ones (that is all new WoW64 needs),
# debug info stripped from the PE files (1.9 -> 1.1 GB), the X tools,
# ImageMagick, Python with pytest and a generated zh_CN.UTF-8 locale. It is
# built once with mmdebstrap from the Debian mirror of the host's own apt
# sources and carries a stamp with a hash of its recipe.

_wine10_script=$(readlink -f "${BASH_SOURCE[0]}")
_wine10_source_tree=$(cd "$(dirname "$_wine10_script")/.." && pwd)

HORIX_WINE10_ROOT=${HORIX_WINE10_ROOT:-/var/cache/horix/wine10-root}
HORIX_TESTER=${HORIX_TESTER:-horixtest}

_wine10_packages=(
  wine wine64 libwine fonts-wine
  libx11-6 libxext6 libxrender1 libxrandr2 libxinerama1 libxcursor1 libxi6
  libxcomposite1 libxfixes3 libxxf86vm1 libfontconfig1 libfreetype6
  x11-utils xdotool imagemagick fonts-wqy-microhei locales libfaketime
  python3 python3-pytest procps passwd
)

_wine10_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The host's test user (created when missing); its uid and gid are the ones
# inside the root.
_wine10_tester() {
  if ! id "$HORIX_TESTER" >/dev/null 2>&1; then
    _wine10_sudo useradd --create-home --shell /bin/bash "$HORIX_TESTER"
  fi
  _wine10_uid=$(id -u "$HORIX_TESTER")
  _wine10_gid=$(id -g "$HORIX_TESTER")
  _wine10_home=$(getent passwd "$HORIX_TESTER" | cut -d: -f6)
  local prefix=${HORIX_WINEPREFIX:-$_wine10_home/.wine-horix}
  _wine10_prefix=${HORIX_WINE10_PREFIX:-$prefix-wine10}
}

# The Debian mirror of the host's own apt sources (deb822 or one-line form).
_wine10_mirror() {
  local m
  m=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
      function stanza_end() {
        if (uri != "" && plain) { print uri; found = 1; exit }
        uri = ""; plain = 0
      }
      /^[Uu][Rr][Ii][Ss]:/ { uri = $2 }
      /^[Ss]uites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-security$/) plain = 1 }
      /^[ \t]*$/ { stanza_end() }
      END { if (!found) stanza_end() }')
  if [ -z "$m" ]; then
    m=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }')
  fi
  [ -n "$m" ] || { echo "no Debian mirror in the host's apt sources" >&2; return 1; }
  echo "${m%/}"
}

# Runs inside mmdebstrap's customize step, on the host, with the new root
# as $1.
_wine10_customize() {
  local r=$1
  local winedir=/usr/lib/x86_64-linux-gnu/wine
  # The i386 PE DLLs of the same libwine version, beside the x86_64 ones.
  chroot "$r" /bin/sh -ec '
    cd /tmp
    v=$(dpkg-query -W -f="\${Version}" libwine)
    apt-get download -q "libwine:i386=$v" 2>&1 | tail -n 1
    mkdir i386
    dpkg-deb -x libwine_*_i386.deb i386
    cp -a i386/usr/lib/i386-linux-gnu/wine/i386-windows '"$winedir"'/
    rm -rf i386 libwine_*_i386.deb'
  [ -f "$r$winedir/i386-windows/ntdll.dll" ] || { echo "no i386 ntdll.dll in the root" >&2; return 1; }
  # The PE files carry their debug info: drop it.
  find "$r$winedir/x86_64-windows" -type f -print0 |
    xargs -0 -n 64 x86_64-w64-mingw32-strip --strip-debug 2>/dev/null || true
  find "$r$winedir/i386-windows" -type f -print0 |
    xargs -0 -n 64 i686-w64-mingw32-strip --strip-debug 2>/dev/null || true
  chroot "$r" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
  chroot "$r" groupadd --gid "$_wine10_gid" "$HORIX_TESTER"
  chroot "$r" useradd --uid "$_wine10_uid" --gid "$_wine10_gid" --no-create-home \
    --home-dir "$_wine10_home" --shell /bin/bash "$HORIX_TESTER"
  rm -rf "$r"/var/lib/apt/lists/* "$r"/var/cache/apt/*.bin
}

_wine10_recipe_hash() {
  { printf '%s\n' "${_wine10_packages[@]}"
    declare -f _wine10_customize _wine10_build
    echo "$HORIX_TESTER $_wine10_uid $_wine10_gid $_wine10_home"
  } | sha256sum | cut -d' ' -f1
}

_wine10_build() {
  local root=$1 hash=$2 mirror tmp old
  mirror=$(_wine10_mirror) || return 1
  tmp="$root.new.$$"
  echo "Building the Wine 10 root $root (Debian trixie from $mirror) ..."
  local started=$SECONDS
  rm -rf --one-file-system "$tmp"
  # mmdebstrap mounts /proc and /dev in the new root while it works: in a
  # namespace of its own those mounts cannot outlive it.
  if ! unshare --mount --propagation private -- \
       env HORIX_TESTER="$HORIX_TESTER" _wine10_uid="$_wine10_uid" _wine10_gid="$_wine10_gid" \
       _wine10_home="$_wine10_home" \
       mmdebstrap --quiet --mode=root --variant=apt --architectures=amd64,i386 \
       --include="$(IFS=,; echo "${_wine10_packages[*]}")" \
       --aptopt='Acquire::Retries "3"' \
       --customize-hook="bash '$_wine10_script' _customize \"\$1\"" \
       trixie "$tmp" "deb $mirror trixie main"; then
    rm -rf --one-file-system "$tmp"
    echo "building the Wine 10 root failed" >&2
    return 1
  fi
  echo "$hash" >"$tmp/.horix-recipe"
  old="$root.old.$$"
  [ -d "$root" ] && mv "$root" "$old"
  mv "$tmp" "$root"
  [ -d "$old" ] && rm -rf --one-file-system "$old"
  echo "Wine 10 root ready in $((SECONDS - started)) s ($(du -sh "$root" | cut -f1))"
}

wine10_ensure_root() {
  _wine10_tester
  local hash
  hash=$(_wine10_recipe_hash)
  [ "$(cat "$HORIX_WINE10_ROOT/.horix-recipe" 2>/dev/null)" = "$hash" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    sudo bash "$_wine10_script" ensure
    return
  fi
  command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (scripts/install-deps.sh)" >&2; return 1; }
  mkdir -p "$(dirname "$HORIX_WINE10_ROOT")"
  # One builder at a time; whoever waited finds the root ready.
  (
    flock 9
    [ "$(cat "$HORIX_WINE10_ROOT/.horix-recipe" 2>/dev/null)" = "$hash" ] && exit 0
    _wine10_build "$HORIX_WINE10_ROOT" "$hash"
  ) 9>"$HORIX_WINE10_ROOT.lock"
}

# Runs in the new mount namespace: mounts, then chroot as the test user.
_wine10_inside() {
  local r=$HORIX_WINE10_ROOT d
  mount -t proc proc "$r/proc"
  mount --rbind /dev "$r/dev"
  mount --rbind /sys "$r/sys"
  mount --rbind /tmp "$r/tmp"
  for d in "$_wine10_home" "$_wine10_source_tree" ${HORIX_WINE10_BINDS:-}; do
    [ -d "$d" ] || continue
    mkdir -p "$r$d"
    mount --rbind "$d" "$r$d"
  done
  exec chroot --userspec="$_wine10_uid:$_wine10_gid" "$r" /usr/bin/env -i \
    HOME="$_wine10_home" USER="$HORIX_TESTER" LOGNAME="$HORIX_TESTER" \
    PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="${DISPLAY:-}" \
    WINEPREFIX="$_wine10_prefix" WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" \
    LANG=zh_CN.UTF-8 TERM="${TERM:-dumb}" \
    /bin/sh -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' "$PWD" "$@"
}

wine10_run() {
  _wine10_tester
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo --preserve-env=DISPLAY,HORIX_WINE10_ROOT,HORIX_WINE10_PREFIX,HORIX_WINE10_BINDS,HORIX_WINEPREFIX,HORIX_TESTER,WINEDEBUG)
  "${sudo[@]}" unshare --mount --propagation private -- bash "$_wine10_script" _inside "$@"
}

wine10_ensure_prefix() {
  wine10_ensure_root || return 1
  _wine10_tester
  (
    flock 9
    if [ ! -f "$_wine10_prefix/system.reg" ]; then
      echo "Creating the Wine 10 prefix $_wine10_prefix ..."
      wine10_run wineboot --init >/dev/null 2>&1 || true
    fi
    # The program's default face, 黑体 (SimHei on Windows), is not in Wine:
    # Wine gives the installed CJK face under that name, as Windows would
    # give SimHei.
    if ! grep -aq '"\\x9ed1\\x4f53"=' "$_wine10_prefix/user.reg" 2>/dev/null; then
      wine10_run wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
        /v '黑体' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1 || true
    fi
    wine10_run timeout 120 wineserver -w >/dev/null 2>&1 || true
  ) 9>"/tmp/horix-wine10-prefix-$(echo "$_wine10_prefix" | sha1sum | cut -c1-12).lock"
}

# Whether this machine's kernel runs 32-bit code at all: WoW64 needs the
# IA-32 compatibility mode (Wine sets up each 32-bit thread through the
# 32-bit system call gate, int 0x80). Some virtual machines have none: that
# gate then faults. Succeeds when a call through it works.
wine10_can_run_32bit() {
  local check=/tmp/horix-ia32-check.$$
  printf '%s\n' \
    'int main(void) {' \
    '  long r;' \
    '  __asm__ volatile("int $0x80" : "=a"(r) : "a"(20L) : "memory");  /* getpid */' \
    '  return r > 0 ? 0 : 1;' \
    '}' | cc -x c -o "$check" - 2>/dev/null || { echo "cannot build the 32-bit check" >&2; return 1; }
  sh -c '"$0"' "$check" >/dev/null 2>&1
  local status=$?
  rm -f "$check"
  return "$status"
}

wine10_stop() {
  wine10_run wineserver -k >/dev/null 2>&1 || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  cmd=${1:-}
  shift || true
  case "$cmd" in
    ensure) wine10_ensure_root ;;
    prefix) wine10_ensure_prefix ;;
    stop) wine10_stop ;;
    check32) wine10_can_run_32bit ;;
    run) wine10_run "$@" ;;
    _inside) _wine10_tester; _wine10_inside "$@" ;;
    _customize) _wine10_customize "$@" ;;
    *) echo "usage: $0 ensure|prefix|stop|check32|run CMD..." >&2; exit 2 ;;
  esac
fi
