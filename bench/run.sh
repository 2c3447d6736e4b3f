#!/usr/bin/env bash
# make bench: every benchmark in one run, then a summary of the figures
# against their targets. Needs the bench, win32 and win64 presets built (the
# Makefile's bench target builds them first).
#
#   1. host   build/bench/bench/keyloom_bench: the hook path with do-nothing
#             Windows calls, beside libxkbcommon's compose engine, and the
#             allocation count; the library's code compiled for x86-64 as
#             Keyloom64.dll compiles it
#   2. Wine   build/win32/keyloom-bench.exe and build/win64/keyloom-bench.exe
#             on a virtual display (tests/wine/session.sh): loading each DLL
#             with 8 and with 64 idle processes running, its memory in a
#             process, the hook's cost per key message, the CPU time of a
#             macro's pause, beside a minimal DLL of the same width
#   3. size   each DLL's file, its sections and imports, and what takes its
#             bytes (bench/map_breakdown.py on the link map)
#
# Every output is also kept in build/bench/results/. The exit code is 1 when
# the hook path allocated or a part could not be measured; a timing that
# misses its target is reported, not failed, since it belongs to the machine
# as much as to the code. A comparison that no code can meet on this machine
# (the ordinary key against libxkbcommon's feed, where a hook that does
# nothing measures as high) is shown as a figure with that floor beside it,
# and the key is held to the floor instead.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win32="$root/build/win32"
win64="$root/build/win64"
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

section "Host: the hook path against libxkbcommon (Google Benchmark; library code as Keyloom64.dll compiles it: x86-64, -O2, link-time optimised)"
"$root/build/bench/bench/keyloom_bench" --summary-lines --benchmark_color=false \
  >"$results/host.full.txt" 2>&1
code=$?
# The medians only: the means, deviations and spreads stay in host.full.txt.
grep -v -E '_(mean|stddev|cv) ' "$results/host.full.txt" >"$results/host.txt"
keep host "$code"

section "Host: the Sequences window's search over the whole list (Google Benchmark)"
"$root/build/bench/bench/keyloom_search_bench" --benchmark_color=false >"$results/search.txt" 2>&1
keep search "$?"

# ---- 2. Wine ----

# One width's part: wine_part BUILD_DIR PREFIX. keyloom-bench.exe names the
# library it measures Keyloom32 in its lines; the 64-bit build's lines are
# given their own name, and their summary rows the prefix wine64.
wine_part() {
  local build="$1" prefix="$2" width name code
  width=$([ "$prefix" = wine64 ] && echo 64 || echo 32)
  section "Wine: the real Keyloom$width.dll in a $width-bit Windows process (keyloom-bench.exe)"
  rm -f "$results/$prefix"-*.txt "$results/$prefix.codes"
  (
    source "$root/tests/wine/session.sh"
    session_start "$build" "$build/wine-work/bench" || exit 1
    cd "$build" || exit 1
    for part in "load 200" memory "hook 20" "lowlevel 60"; do
      name="$prefix-${part%% *}"
      # Wine's C runtime ends lines with CR LF.
      timeout 300 wine ./keyloom-bench.exe $part 2>&1 | tr -d '\r' |
        if [ "$width" = 64 ]; then sed -e 's/Keyloom32/Keyloom64/g' -e 's/^|wine: /|wine64: /'; else cat; fi \
        >"$results/$name.txt"
      echo "$name ${PIPESTATUS[0]}" >>"$results/$prefix.codes"
    done
  ) 2>"$results/$prefix-session.txt"
  : >>"$results/$prefix.codes"
  for name in "$prefix-load" "$prefix-memory" "$prefix-hook" "$prefix-lowlevel"; do
    code=$(awk -v n="$name" '$1 == n { c = $2 } END { print c == "" ? 1 : c }' "$results/$prefix.codes")
    [ -f "$results/$name.txt" ] || echo "no Wine session: see $results/$prefix-session.txt" >"$results/$name.txt"
    keep "$name" "$code"
    echo
  done
  rm -f "$results/$prefix.codes"
}
wine_part "$win32" wine
wine_part "$win64" wine64

# ---- 3. size ----

# One DLL's footprint: size_part BUILD_DIR WIDTH OBJDUMP.
size_part() {
local build="$1" width="$2" objdump="$3"
local dll="$build/Keyloom$width.dll" tag="win$width"
section "The DLL's footprint (build/$tag/Keyloom$width.dll)"
{
  size=$(stat -c %s "$dll")
  printf 'File: %d bytes (%d.%d KB), linked with -s (no symbols); MinimalDll.dll: %d bytes\n' \
    "$size" $((size / 1024)) $((size % 1024 * 10 / 1024)) "$(stat -c %s "$build/MinimalDll.dll")"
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
  echo "What takes the bytes (from the link map build/$tag/Keyloom$width.map):"
  python3 "$root/bench/map_breakdown.py" "$build/Keyloom$width.map" --top 12 | sed 's/^/  /'

  verdict=$([ "$size" -le 45056 ] && echo met || echo MISSED)
  echo "|$tag: Keyloom$width.dll size, stripped|$size bytes ($((size / 1024)) KB)|<= 44 KB|$verdict"
  foreign=$(echo "$imports" | tr ' ' '\n' | grep -v -i -x -E 'kernel32\.dll|user32\.dll|msvcrt\.dll|' | tr '\n' ' ')
  echo "|$tag: imports, system libraries only|$imports|system DLLs|$([ -z "$foreign" ] && echo met || echo "MISSED: $foreign")"
  echo "|$tag: the library's .data + .bss|$data bytes|-|figure"
} >"$results/size-$tag.txt" 2>&1
keep "size-$tag" 0
}
size_part "$win32" 32 i686-w64-mingw32-objdump
size_part "$win64" 64 x86_64-w64-mingw32-objdump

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
