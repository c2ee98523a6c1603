#!/usr/bin/env bash
# Builds the release: build/release/Horix-<version>.zip holding the 32-bit
# Horix.exe and README.txt, the short user README (UTF-8 with a byte order
# mark and CRLF line ends, as Notepad on any Windows shows it). The version
# is the one line of VERSION at the top of the tree.
# Usage: scripts/release.sh     Prints the path of the zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

version=$(tr -d ' \t\r\n' <VERSION)
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "VERSION must be MAJOR.MINOR.PATCH, not '$version'" >&2
  exit 1
fi

# The zip holds only the exe: build just that of the win32 tree.
bash scripts/build.sh --target Horix win32 >&2
exe=build/win32/app/Horix.exe
[ -f "$exe" ] || { echo "$exe was not built" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/Horix.exe"
i686-w64-mingw32-strip "$stage/Horix.exe"
{ printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/' release/README.txt; } >"$stage/README.txt"

# The same sources give the same zip: fixed times, no extra attributes.
export TZ=UTC
stamp=$(git log -1 --format=%cd --date=format-local:%Y%m%d%H%M.%S 2>/dev/null || date +%Y%m%d%H%M.%S)
touch -t "$stamp" "$stage/Horix.exe" "$stage/README.txt"

mkdir -p build/release
zip_path="$root/build/release/Horix-$version.zip"
rm -f "$zip_path"
(cd "$stage" && zip -q -X -D "$zip_path" Horix.exe README.txt)
echo "$zip_path"
