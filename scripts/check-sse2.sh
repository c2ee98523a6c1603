#!/usr/bin/env bash
# Checks that the i686 build of the time model does its floating arithmetic
# in SSE2 only. Every step of the remaining-time arithmetic must be one IEEE
# double operation; the x87 unit computes in 80 bits and would round twice,
# so no x87 arithmetic (add, subtract, multiply, divide, rounding, square
# root, remainder, transcendental) may appear in the time/ objects.
#
# The 32-bit calling convention still returns a double in st(0), and i686
# has no SSE2 conversion between doubles and 64-bit integers, so the
# compiler uses a few x87 data moves. Each of them is exact and gives the
# result the SSE2 form would: loading a double or float widens it without
# rounding, storing a value that came from a double gives it back unchanged,
# a 64-bit integer loads exactly (64-bit significand) and rounds once, to
# nearest, when stored as a double, and storing an integral double as an
# integer under the truncating control word is exact. These are listed as
# allowed; anything else fails.
# Prints each x87 instruction found with its function, and a count of the
# SSE2 double instructions. Exit 0 when clean, 1 when not, 2 on bad usage.
# Usage: scripts/check-sse2.sh [BUILD_DIR]   (build/win32, from scripts/build.sh win32)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win32}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
# objdump's words are matched below: in English, whatever the locale.
export LC_ALL=C

if ! command -v "$objdump" >/dev/null; then
  echo "check-sse2: $objdump not found" >&2
  exit 2
fi
mapfile -t objects < <(find "$build/time" -type f \( -name '*.obj' -o -name '*.o' \) 2>/dev/null | sort)
if [ ${#objects[@]} -eq 0 ]; then
  echo "check-sse2: no objects under $build/time (run scripts/build.sh win32)" >&2
  exit 2
fi

# One line per instruction: object, function, mnemonic, operands.
listing() {
  local object=$1
  "$objdump" -d -C --no-show-raw-insn "$object" | awk -v obj="${object#"$build"/}" '
    /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<") + 1); sub(/>:$/, "", fn); next }
    /^ *[0-9a-f]+:\t/ {
      line = $0; sub(/^ *[0-9a-f]+:\t/, "", line)
      n = split(line, w, /[ \t]+/)
      i = 1
      while (i < n && w[i] ~ /^(lock|rep|repe|repz|repne|repnz|data16|addr16|addr32|cs|ds|es|ss|fs|gs|notrack|bnd)$/) i++
      ops = ""
      for (j = i + 1; j <= n; j++) ops = ops (j > i + 1 ? " " : "") w[j]
      printf "%s\t%s\t%s\t%s\n", obj, fn, w[i], ops
    }'
}

# The exact x87 data moves (see above): loads and stores of doubles and
# floats, 64-bit integer loads and truncating stores, the control word, and
# register exchanges and pops.
exact_moves='^(fld[sl]?|fstpl?|fstl?|fildl?l?|fistpl?l?|fisttpl?l?|fldcw|fnstcw|fstcw|fxch|fldz|fld1|ffreep?)$'
status=0
x87=""
x87moves=""
sse2=""
for object in "${objects[@]}"; do
  format=$("$objdump" -f "$object" | sed -n 's/.*file format //p')
  if [ "$format" != "pe-i386" ]; then
    echo "check-sse2: $object is $format, not an i686 object" >&2
    exit 2
  fi
  all=$(listing "$object")
  # Every f-mnemonic is an x87 instruction except the SSE state saves.
  found=$(awk -F'\t' '$3 ~ /^f/ && $3 !~ /^(fxsave|fxrstor|femms)/' <<<"$all")
  moves=$(awk -F'\t' -v ok="$exact_moves" '$3 ~ ok' <<<"$found")
  found=$(awk -F'\t' -v ok="$exact_moves" '$3 !~ ok' <<<"$found")
  [ -n "$moves" ] && x87moves+="$moves"$'\n'
  [ -n "$found" ] && x87+="$found"$'\n'
  sse2+=$(awk -F'\t' '$3 ~ /^(v?[a-z]+sd|v?[a-z]+pd|cvt[a-z0-9]+|u?comisd|movq)$/ && $3 !~ /^(movsd|cmpsd)$/ || ($3 == "movsd" && $4 ~ /%xmm/) {print $3}' <<<"$all")$'\n'
done

echo "check-sse2: ${#objects[@]} objects under ${build#"$root"/}/time"
if [ -n "$x87" ]; then
  status=1
  echo "x87 instructions found (count, mnemonic, function, object):"
  printf '%s' "$x87" | cut -f1-3 | sort | uniq -c |
    awk -F'\t' '{n = $1 + 0; sub(/^ *[0-9]+ /, "", $1); printf "  %6d %-8s %s  [%s]\n", n, $3, $2, $1}'
  echo "by mnemonic:"
  printf '%s' "$x87" | cut -f3 | sort | uniq -c | sort -rn | awk '{printf "  %6d %s\n", $1, $2}'
else
  echo "no x87 arithmetic"
fi
if [ -n "$x87moves" ]; then
  echo "exact x87 data moves (doubles returned in st(0), 64-bit integer conversions):"
  printf '%s' "$x87moves" | cut -f3 | sort | uniq -c | sort -rn | awk '{printf "  %6d %s\n", $1, $2}'
fi
echo "SSE2 instructions found:"
counts=$(printf '%s' "$sse2" | grep -v '^$' | sort | uniq -c | sort -rn || true)
if [ -n "$counts" ]; then
  awk '{printf "  %6d %s\n", $1, $2}' <<<"$counts"
else
  echo "  none (no floating point at all?)"
fi
if [ $status -ne 0 ]; then
  echo "check-sse2: FAILED: the time model does arithmetic on the x87 unit" >&2
fi
exit $status
