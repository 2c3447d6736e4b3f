#!/usr/bin/env bash
# examples/ built by CMake with find_package(Keyloom) against the unpacked
# zip, for each width with mingw-w64 and the SDK's libKeyloom<N>.dll.a: the
# program imports its functions from Keyloom<N>.dll, which the build copies
# beside it. The builds stay in WORK/<bits>/ for the Wine test.
#   example.sh DIST WORK
dist=$(realpath "$1"); work="$2"
source "$(dirname "$0")/common.sh"
top=$(unpack "$work/unpacked")

for bits in $(sdk_widths "$top"); do
  out="$work/$bits"
  rm -rf "$out"
  cmake -S "$tree/examples" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$(toolchain "$bits")" -DCMAKE_PREFIX_PATH="$top/sdk" >"$work/configure$bits.log" 2>&1 ||
    { cat "$work/configure$bits.log"; fail "examples/ did not configure for $bits bits"; }
  cmake --build "$out" -j2 || fail "examples/ did not build for $bits bits"
  cmp -s "$out/Keyloom$bits.dll" "$top/Keyloom$bits.dll" || fail "the build did not copy Keyloom$bits.dll beside the program"
  imported=$(llvm-readobj --coff-imports "$out/keyloom-example.exe" | awk '/^  Name: / { dll = $2 } dll == "Keyloom'"$bits"'.dll" && /^  Symbol: / { print $2 }')
  grep -qx SetKeyboardHook <<<"$imported" || fail "keyloom-example.exe does not import SetKeyboardHook from Keyloom$bits.dll"
  echo "ok: examples/ for $bits bits, importing $(echo $imported)"
done
