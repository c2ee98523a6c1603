#!/usr/bin/env bash
# Lays out the project's C++ sources as .clang-format says (clang-format,
# installed when missing).
#
#   bash scripts/format.sh            the C++ files changed against HEAD
#   bash scripts/format.sh FILE...    those files
#   bash scripts/format.sh --all      every tracked C++ file
#   --check before any of them: changes nothing, lists the files that are
#   not laid out so, and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/wine.sh  # as_root
check=0
[ "${1:-}" = --check ] && { check=1; shift; }
if ! command -v clang-format >/dev/null 2>&1; then
  echo "Installing: clang-format"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang-format >/dev/null
fi
cxx=':(glob)**/*.cpp :(glob)**/*.h'
if [ "${1:-}" = --all ]; then
  mapfile -t files < <(git ls-files -- $cxx)
elif [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <({ git diff --name-only --diff-filter=d HEAD -- $cxx
                         git ls-files --others --exclude-standard -- $cxx; } | sort -u)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ file to lay out"; exit 0; }
if [ "$check" -eq 1 ]; then
  off=()
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || off+=("$f")
  done
  [ ${#off[@]} -eq 0 ] && { echo "${#files[@]} files laid out as .clang-format says"; exit 0; }
  printf 'not laid out as .clang-format says: %s\n' "${off[@]}"
  exit 1
fi
clang-format --style=file -i "${files[@]}"
echo "laid out: ${#files[@]} files"
