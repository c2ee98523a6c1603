#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing. Safe to run again.
set -euo pipefail
source "$(dirname "$0")/wine.sh"  # as_root

packages=(
  cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64
  xvfb xdotool x11-utils imagemagick fonts-wqy-microhei libfaketime
  python3 python3-pytest python3-pytest-timeout zip unzip passwd util-linux locales
  mmdebstrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine shows the program's Chinese texts only under a Chinese locale, which
# glibc must have generated.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "Generating the zh_CN.UTF-8 locale"
  as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# The host's Wine 8 runs the 64-bit programs only (the 32-bit ones run under
# Wine 10 in the root of scripts/wine-root.sh). With wine32 installed,
# Debian's `wine` would start every program, 64-bit ones too, through the
# 32-bit loader, which a kernel without the 32-bit mode cannot run.
if dpkg-query -W -f='${Status}' 'wine32:i386' 2>/dev/null | grep -q 'install ok installed'; then
  echo "warning: wine32 is installed on the host; Debian's wine then starts every program through its 32-bit loader" >&2
fi
