#!/usr/bin/env bash
# make bench: every benchmark in one run, then a summary of the figures
# against their targets. Needs the bench and win32 presets built (the
# Makefile's bench target builds them first).
#
#   1. host   build/bench/bench/keyloom_bench: the hook path with do-nothing
#             Windows calls, beside libxkbcommon's compose engine, and the
#             allocation count
#   2. Wine   build/win32/keyloom-bench.exe on a virtual display
#             (tests/wine/session.sh): loading the DLL, its memory in a
#             process, the hook's cost per key message
#   3. size   the DLL's file, its sections and imports, and what takes its
#             bytes (bench/map_breakdown.py on the link map)
#
# Every output is also kept in build/bench/results/. The exit code is 1 when
# the hook path allocated or a part could not be measured; a timing that
# misses its target is reported, not failed, since it belongs to the machine
# as much as to the code.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win32="$root/build/win32"
results="$root/build/bench/results"
mkdir -p "$results"
summary="$results/summary.lines"
: >"$summary"
failed=0

section() { printf '\n==== %s\n\n' "$*"; }

# Shows a part's output without its "|what|figure|target|verdict" lines,
# which go to the summary.
keep() {
  local name="$1" code="$2"
  grep -v '^|' "$results/$name.txt"
  grep '^|' "$results/$name.txt" >>"$summary"
  if [ "$code" -ne 0 ]; then
    echo "bench: $name exited with $code"
    failed=1
  fi
}

# ---- 1. host ----

section "Host: the hook path against libxkbcommon (Google Benchmark; library code as the DLL compiles it)"
"$root/build/bench/bench/keyloom_bench" --summary-lines --benchmark_color=false \
  >"$results/host.full.txt" 2>&1
code=$?
# The medians only: the means, deviations and spreads stay in host.full.txt.
grep -v -E '_(mean|stddev|cv) ' "$results/host.full.txt" >"$results/host.txt"
keep host "$code"

# ---- 2. Wine ----

section "Wine: the real Keyloom32.dll in a Windows process (keyloom-bench.exe)"
rm -f "$results"/wine-*.txt "$results/wine.codes"
(
  source "$root/tests/wine/session.sh"
  session_start "$win32" "$win32/wine-work/bench" || exit 1
  cd "$win32" || exit 1
  for part in "load 200" memory "hook 20"; do
    name="wine-${part%% *}"
    # Wine's C runtime ends lines with CR LF.
    timeout 300 wine ./keyloom-bench.exe $part 2>&1 | tr -d '\r' >"$results/$name.txt"
    echo "$name ${PIPESTATUS[0]}" >>"$results/wine.codes"
  done
) 2>"$results/wine-session.txt"
: >>"$results/wine.codes"
for name in wine-load wine-memory wine-hook; do
  code=$(awk -v n="$name" '$1 == n { c = $2 } END { print c == "" ? 1 : c }' "$results/wine.codes")
  [ -f "$results/$name.txt" ] || echo "no Wine session: see $results/wine-session.txt" >"$results/$name.txt"
  keep "$name" "$code"
  echo
done
rm -f "$results/wine.codes"

# ---- 3. size ----

section "The DLL's footprint (build/win32/Keyloom32.dll)"
dll="$win32/Keyloom32.dll"
objdump=i686-w64-mingw32-objdump
{
  size=$(stat -c %s "$dll")
  printf 'File: %d bytes (%d.%d KB), linked with -s (no symbols); MinimalDll.dll: %d bytes\n' \
    "$size" $((size / 1024)) $((size % 1024 * 10 / 1024)) "$(stat -c %s "$win32/MinimalDll.dll")"
  imports=$($objdump -p "$dll" | awk '/DLL Name:/ { print $3 }' | sort -f | tr '\n' ' ')
  echo "Imports: $imports"
  echo
  echo "Sections (bytes in memory); a writable page gets a copy of its own in each process that writes it:"
  data=0
  while read -r name hex kind; do
    printf '  %-9s %7d  %s\n' "$name" $((16#$hex)) "$kind"
    case "$name" in .data | .bss) data=$((data + 16#$hex)) ;; esac
  done < <($objdump -h "$dll" | awk '
    /^ *[0-9]+ \./ { name = $2; size = $3; getline; print name, size, ($0 ~ /READONLY/ ? "shared" : "writable") }')
  echo "  and the block \"Keyloom\": 11520 bytes of shared memory, one mapping for all processes"
  echo
  echo "What takes the bytes (from the link map build/win32/Keyloom32.map):"
  python3 "$root/bench/map_breakdown.py" "$win32/Keyloom32.map" --top 12 | sed 's/^/  /'

  verdict=$([ "$size" -lt 102400 ] && echo met || echo MISSED)
  echo "|win32: Keyloom32.dll size, stripped|$size bytes ($((size / 1024)) KB)|< 100 KB|$verdict"
  foreign=$(echo "$imports" | tr ' ' '\n' | grep -v -i -x -E 'kernel32\.dll|user32\.dll|msvcrt\.dll|' | tr '\n' ' ')
  echo "|win32: imports, system libraries only|$imports|system DLLs|$([ -z "$foreign" ] && echo met || echo "MISSED: $foreign")"
  echo "|win32: the library's .data + .bss|$data bytes|-|figure"
} >"$results/size.txt" 2>&1
keep size 0

# ---- Summary ----

section "Summary"
awk -F'|' '
  { rows[++n] = $0; what[n] = $2; figure[n] = $3; target[n] = $4; verdict[n] = $5
    if (length($2) > w) w = length($2); if (length($3) > f) f = length($3) }
  END {
    printf "  %-" w "s  %-" f "s  %-12s %s\n", "", "figure", "target", ""
    for (i = 1; i <= n; ++i) {
      v = verdict[i] == "figure" ? "" : verdict[i]
      printf "  %-" w "s  %-" f "s  %-12s %s\n", what[i], figure[i], target[i] == "-" ? "" : target[i], v
      if (verdict[i] == "met") ++met; else if (verdict[i] != "figure") ++missed
    }
    printf "\n  targets met: %d of %d\n", met, met + missed
  }' "$summary" | tee "$results/summary.txt"
[ "$failed" -eq 0 ] || echo "bench: a part failed (see above); results in $results"
exit "$failed"
