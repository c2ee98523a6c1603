# The root back end of scripts/wine.sh, sourced by it (and by nothing
# else): Wine 10 in a Debian trixie root, where the 32-bit Horix.exe and the
# 32-bit Windows tests run. Bookworm's Wine 8 runs only 64-bit programs
# here, and trixie's Wine needs trixie's glibc, hence the root.
#
# A 32-bit program takes one of two routes, chosen by a check of the kernel:
#   wow64     the kernel runs 32-bit code: Wine's new WoW64 mode runs the
#             32-bit program inside a 64-bit Wine process, natively;
#   emulated  the kernel runs no 32-bit code (some virtual machines have no
#             IA-32 compatibility mode): Wine's 32-bit loader (wine32:i386)
#             runs under qemu-i386 user-mode emulation, registered through
#             binfmt_misc in a private user namespace, so nothing is
#             registered machine-wide and nothing outlives the namespace.
# Either way the Wine server, the 64-bit programs and every tool of the
# tests (Python, xdotool) run natively. HORIX_WINE_ROUTE=wow64|emulated
# overrides the check (emulation works on any x86_64 kernel).
#
#   wine_root_route             prints the route: wow64 or emulated
#   wine_root_path              prints the root's folder for that route
#   wine_root_ensure            builds the root when it is missing, else
#                               returns at once; either way first removes
#                               what an interrupted build left (ROOT.new.PID)
#   wine_root_run CMD...        runs CMD inside the root as the test user
#   wine_root_can_run_32bit     succeeds when the kernel runs 32-bit code
#
# wine_root_run runs CMD in a private user and mount namespace (so no mount
# or registration outlives it, also when it dies), chrooted into the root,
# as the test user (the same uid as on the host, so that files in the
# shared /tmp belong to the same user on both sides), from the current
# folder, with the environment of scripts/wine.sh's _wine_env and nothing
# else: pass more through `env VAR=value` as the head of CMD. Inside, these
# host folders are at the same paths: /tmp (with the X socket), the test
# user's home (with the prefixes), this source tree and each folder in
# HORIX_WINE10_BINDS. /proc, /dev and /sys are the host's. Needs root (as_root).
#
# Settings:
#   HORIX_ROOTS          where roots are kept (default /var/cache/horix); each
#                        root's folder is named after its route and a hash of
#                        its recipe; building one deletes the roots of other
#                        recipes of its route (unless in use at that moment)
#   HORIX_WINE10_ROOT    one root folder to use instead (built there when
#                        missing or of another recipe)
#   HORIX_WINE_ROUTE     wow64 or emulated, instead of the kernel check
#   HORIX_WINE10_BINDS   more host folders to show inside, space-separated
#
# Both roots hold trixie's wine, wine64 and libwine, the X tools,
# ImageMagick, Python with pytest and a generated zh_CN.UTF-8 locale, with
# debug info stripped from the PE files. The wow64 root adds the i386 PE
# DLLs of libwine:i386 beside the x86_64 ones (all that new WoW64 needs;
# 1.1 GB); the emulated root adds wine32:i386 and trixie's qemu-user, whose
# static qemu-i386 runs on any x86_64 Linux (1.8 GB). Built once with
# mmdebstrap from the Debian mirror of the host's own apt sources.

# Every command that goes into the root comes back in through the contract.
_wine_root_script=$_wine_contract
_wine_root_source_tree=$_wine_source_tree

_wine_root_packages=(
  wine wine64 libwine fonts-wine
  libx11-6 libxext6 libxrender1 libxrandr2 libxinerama1 libxcursor1 libxi6
  libxcomposite1 libxfixes3 libxxf86vm1 libfontconfig1 libfreetype6
  x11-utils xdotool imagemagick fonts-wqy-microhei locales libfaketime
  python3 python3-pytest procps passwd
)
# The 32-bit loader with the 32-bit X client libraries its X11 driver loads,
# libfaketime for the 32-bit side (a test preloads /usr/$LIB/faketime/...,
# which each dynamic loader reads for its own width), and the emulator.
_wine_root_emulated_packages=(
  wine32:i386 libx11-6:i386 libxext6:i386 libxrender1:i386 libxrandr2:i386
  libxinerama1:i386 libxcursor1:i386 libxi6:i386 libxcomposite1:i386
  libxfixes3:i386 libxxf86vm1:i386 libfontconfig1:i386 libfreetype6:i386
  libfaketime:i386 qemu-user
)

# The binfmt_misc entry of qemu-i386: 32-bit little-endian x86 ELF
# executables and shared objects (qemu's own magic and mask). F: the kernel
# opens the emulator when the entry is registered, so it is found from
# inside the chroot too.
_wine_root_binfmt_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
_wine_root_binfmt_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# The host's test user: its uid and gid are the ones inside the root.
_wine_root_tester() {
  tester_ensure || return 1
  _wine_root_uid=$tester_uid
  _wine_root_gid=$tester_gid
  _wine_root_home=$tester_home
}

# Whether this machine's kernel runs 32-bit code at all: WoW64 needs the
# IA-32 compatibility mode (Wine sets up each 32-bit thread through the
# 32-bit system call gate, int 0x80). Some virtual machines have none: that
# gate then faults. Succeeds when a call through it works.
wine_root_can_run_32bit() {
  local check
  check=$(mktemp /tmp/horix-ia32-check.XXXXXX)
  printf '%s\n' \
    'int main(void) {' \
    '  long r;' \
    '  __asm__ volatile("int $0x80" : "=a"(r) : "a"(20L) : "memory");  /* getpid */' \
    '  return r > 0 ? 0 : 1;' \
    '}' | cc -x c -o "$check" - 2>/dev/null || { rm -f "$check"; echo "cannot build the 32-bit check" >&2; return 1; }
  sh -c '"$0"' "$check" >/dev/null 2>&1
  local status=$?
  rm -f "$check"
  return "$status"
}

wine_root_route() {
  if [ -z "${_wine_root_route:-}" ]; then
    case "${HORIX_WINE_ROUTE:-}" in
      wow64|emulated) _wine_root_route=$HORIX_WINE_ROUTE ;;
      "") if wine_root_can_run_32bit; then _wine_root_route=wow64; else _wine_root_route=emulated; fi ;;
      *) echo "HORIX_WINE_ROUTE must be wow64 or emulated, not '$HORIX_WINE_ROUTE'" >&2; return 1 ;;
    esac
  fi
  echo "$_wine_root_route"
}

# The Debian mirror of the host's own apt sources (deb822 or one-line form).
_wine_root_mirror() {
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
# as $1 and the route as $2.
_wine_root_customize() {
  local r=$1 route=$2
  local winedir=/usr/lib/x86_64-linux-gnu/wine
  if [ "$route" = wow64 ]; then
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
  else
    [ -x "$r/usr/lib/wine/wine" ] && [ -x "$r/usr/bin/qemu-i386" ] ||
      { echo "no 32-bit Wine loader or no qemu-i386 in the root" >&2; return 1; }
    # Debian's `wine` starts every program through the 32-bit loader when
    # there is one, which here is emulated. The 64-bit loader runs 64-bit
    # programs itself and hands 32-bit ones to the 32-bit loader.
    printf '%s\n' '#!/bin/sh' 'exec /usr/lib/wine/wine64 "$@"' >"$r/usr/local/bin/wine"
    chmod 755 "$r/usr/local/bin/wine"
  fi
  # The PE files carry their debug info: drop it.
  find "$r$winedir/x86_64-windows" -type f -print0 |
    xargs -0 -n 64 x86_64-w64-mingw32-strip --strip-debug 2>/dev/null || true
  find "$r$winedir/i386-windows" "$r/usr/lib/i386-linux-gnu/wine/i386-windows" -type f -print0 2>/dev/null |
    xargs -0 -n 64 i686-w64-mingw32-strip --strip-debug 2>/dev/null || true
  chroot "$r" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
  chroot "$r" groupadd --gid "$_wine_root_gid" "$HORIX_TESTER"
  chroot "$r" useradd --uid "$_wine_root_uid" --gid "$_wine_root_gid" --no-create-home \
    --home-dir "$_wine_root_home" --shell /bin/bash "$HORIX_TESTER"
  rm -rf "$r"/var/lib/apt/lists/* "$r"/var/cache/apt/*.bin
}

_wine_root_recipe_hash() {
  local route=$1
  { echo "$route"
    printf '%s\n' "${_wine_root_packages[@]}"
    [ "$route" = emulated ] && printf '%s\n' "${_wine_root_emulated_packages[@]}"
    declare -f _wine_root_customize _wine_root_build
    echo "$HORIX_TESTER $_wine_root_uid $_wine_root_gid $_wine_root_home"
  } | sha256sum | cut -c1-16
}

wine_root_path() {
  _wine_root_tester
  local route
  route=$(wine_root_route) || return 1
  if [ -n "${HORIX_WINE10_ROOT:-}" ]; then
    echo "$HORIX_WINE10_ROOT"
  else
    echo "$HORIX_ROOTS/wine10-$route-$(_wine_root_recipe_hash "$route")"
  fi
}

_wine_root_build() {
  local root=$1 route=$2 hash=$3 mirror tmp old packages
  mirror=$(_wine_root_mirror) || return 1
  packages=("${_wine_root_packages[@]}")
  [ "$route" = emulated ] && packages+=("${_wine_root_emulated_packages[@]}")
  tmp="$root.new.$$"
  echo "Building the Wine 10 root $root ($route; Debian trixie from $mirror) ..."
  local started=$SECONDS
  rm -rf --one-file-system "$tmp"
  # mmdebstrap mounts /proc and /dev in the new root while it works: in a
  # namespace of its own those mounts cannot outlive it.
  if ! unshare --mount --propagation private -- \
       env HORIX_TESTER="$HORIX_TESTER" _wine_root_uid="$_wine_root_uid" _wine_root_gid="$_wine_root_gid" \
       _wine_root_home="$_wine_root_home" \
       mmdebstrap --quiet --mode=root --variant=apt --architectures=amd64,i386 \
       --include="$(IFS=,; echo "${packages[*]}")" \
       --aptopt='Acquire::Retries "3"' \
       --customize-hook="bash '$_wine_root_script' _customize \"\$1\" $route" \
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

# The halves of roots that a build or a swap interrupted left behind
# (ROOT.new.PID, ROOT.old.PID: 1 to 2 GB each), of any recipe and route.
_wine_root_leftovers() {
  local d
  for d in "$HORIX_ROOTS"/wine10-*.new.* "$HORIX_ROOTS"/wine10-*.old.*; do
    [ -d "$d" ] && echo "$d"
  done
}

# As root: removes each leftover whose root nobody builds or uses now (its
# builder holds the root's lock alone, its users share it).
_wine_root_sweep() {
  local d
  _wine_root_leftovers | while IFS= read -r d; do
    ( flock -xn 8 || exit 0
      echo "Removing $d, left by a build that did not end"
      rm -rf --one-file-system "$d" ) 8<>"${d%.*.*}.lock"
  done
}

wine_root_ensure() {
  _wine_root_tester
  local route root hash
  route=$(wine_root_route) || return 1
  root=$(wine_root_path) || return 1
  hash=$(_wine_root_recipe_hash "$route")
  if [ -n "$(_wine_root_leftovers)" ]; then
    if [ "$(id -u)" -eq 0 ]; then _wine_root_sweep; else as_root bash "$_wine_root_script" _sweep; fi
  fi
  [ "$(cat "$root/.horix-recipe" 2>/dev/null)" = "$hash" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    as_root bash "$_wine_root_script" ensure
    return
  fi
  command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (scripts/install-deps.sh)" >&2; return 1; }
  mkdir -p "$(dirname "$root")"
  # One builder at a time; whoever waited finds the root ready.
  (
    flock 9
    [ "$(cat "$root/.horix-recipe" 2>/dev/null)" = "$hash" ] && exit 0
    _wine_root_build "$root" "$route" "$hash" || exit 1
    # Roots of other recipes of this route go, unless something runs in
    # one now (it holds a shared lock on the root while it does).
    if [ -z "${HORIX_WINE10_ROOT:-}" ]; then
      local other
      for other in "$HORIX_ROOTS/wine10-$route-"*; do
        case "$other" in "$root"|*.lock|*.new.*|*.old.*) continue ;; esac
        [ -d "$other" ] || continue
        ( flock -xn 8 || exit 0; rm -rf --one-file-system "$other" "$other.lock" ) 8<>"$other.lock"
      done
    fi
  ) 9>"$root.lock"
}

# Runs in the new user and mount namespace once its ids are mapped: mounts,
# registers the emulator where the route needs it, then chroot as the test
# user.
_wine_root_inside() {
  local r route d
  r=$(wine_root_path) || exit 1
  route=$(wine_root_route) || exit 1
  mount --rbind /proc "$r/proc"
  mount --rbind /dev "$r/dev"
  mount --rbind /sys "$r/sys"
  mount --rbind /tmp "$r/tmp"
  for d in "$_wine_root_home" "$_wine_root_source_tree" ${HORIX_WINE10_BINDS:-}; do
    [ -d "$d" ] || continue
    mkdir -p "$r$d"
    mount --rbind "$d" "$r$d"
  done
  if [ "$route" = emulated ]; then
    # This user namespace's own binfmt_misc (Linux 6.7 and later).
    mount -t binfmt_misc binfmt_misc "$r/proc/sys/fs/binfmt_misc" ||
      { echo "wine-root: no binfmt_misc of its own in a user namespace (Linux 6.7 or later needed)" >&2; exit 1; }
    printf '%s' ":qemu-i386:M::$_wine_root_binfmt_magic:$_wine_root_binfmt_mask:$r/usr/bin/qemu-i386:F" \
      >"$r/proc/sys/fs/binfmt_misc/register" ||
      { echo "wine-root: could not register qemu-i386" >&2; exit 1; }
  fi
  wine_use root || exit 1
  _wine_env_for || exit 1
  exec chroot --userspec="$_wine_root_uid:$_wine_root_gid" "$r" /usr/bin/env -i "${_wine_env[@]}" \
    /bin/sh -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' "$PWD" "$@"
}

# A user namespace whose ids are the host's own (written from outside, as
# only a process with the rights over the host's ids may): root inside is
# root over the host's files, and the test user keeps its uid. The namespace
# gives the emulated route a binfmt_misc of its own.
_wine_root_namespace() {
  unshare --user --mount --propagation private -- \
    bash "$_wine_root_script" _mapped "$@" &
  local pid=$! own i
  own=$(readlink /proc/self/ns/user)
  for i in $(seq 1 500); do
    [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" != "$own" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  echo "0 0 4294967295" >"/proc/$pid/uid_map" 2>/dev/null &&
    echo "0 0 4294967295" >"/proc/$pid/gid_map" 2>/dev/null ||
    echo "wine-root: could not map the user namespace's ids" >&2
  # Signals for the command (a test runner ending it) reach it.
  trap 'kill -TERM "$pid" 2>/dev/null' TERM INT HUP
  local status
  while :; do
    wait "$pid"
    status=$?
    kill -0 "$pid" 2>/dev/null || break
  done
  trap - TERM INT HUP
  return "$status"
}

wine_root_run() {
  _wine_root_tester
  # Decided once, outside, and handed in.
  local route
  route=$(wine_root_route) || return 1
  HORIX_WINE_ROUTE=$route as_root bash "$_wine_root_script" _root "$@"
}

# As root: a shared lock on the root while the command (and what it leaves
# running, such as a Wine server) lives: a build of a newer recipe then
# leaves this root alone.
_wine_root_enter() {
  _wine_root_tester || return 1
  local lock
  lock="$(wine_root_path).lock" || return 1
  ( flock -s 8 && _wine_root_namespace "$@" ) 8<>"$lock"
}

# Inside the new namespace: waits until the ids are mapped from outside,
# then goes in.
_wine_root_mapped() {
  for _ in $(seq 1 500); do
    [ -n "$(cat /proc/self/uid_map)" ] && break
    sleep 0.01
  done
  _wine_root_tester
  _wine_root_inside "$@"
}
