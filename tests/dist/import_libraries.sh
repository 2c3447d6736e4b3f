#!/usr/bin/env bash
# The SDK's import libraries for MSVC. Each export must be found under the
# name that an MSVC caller refers to (on 32-bit Windows the __stdcall name,
# _Name@bytes) and be imported under the DLL's undecorated name; a program
# compiled for the MSVC target and linked by lld-link must import every
# function by those names. The programs stay in WORK/<bits>/ for the Wine
# test. (The mingw-w64 libraries are checked by linking examples/.)
#   import_libraries.sh DIST WORK
dist=$(realpath "$1"); work="$2"
source "$(dirname "$0")/common.sh"
top=$(unpack "$work/unpacked")

# The exports and the bytes of their arguments, as the header declares them.
exports="
PrintTargetName 0
SetIniFilePath 4
SetTranslationTable 4
SetSomeGlobals 4
SetKeyboardHook 4
RemoveKeyboardHook 0
GetDllIdentStr 4
ClearMacros 0
AddMacro 8
SetUnicodeTable 8"

for bits in $(sdk_widths "$top"); do
  lib="$top/sdk/lib/Keyloom$bits.lib"
  # "symbol name-type import-name" for each function the library imports.
  members=$(llvm-readobj --coff-imports "$lib" | awk '
    /^Name type:/ { type = $3 }
    /^Symbol: / && $2 !~ /^__imp_/ { print $2, type }')
  dll_exports=$(llvm-readobj --coff-exports "$top/Keyloom$bits.dll" | awk '/^  Name: / { print $2 }' | sort)
  while read -r name bytes; do
    [ -n "$name" ] || continue
    if [ "$bits" = 32 ]; then want="_$name@$bytes undecorate"; else want="$name name"; fi
    grep -qxF "$want" <<<"$members" || fail "Keyloom$bits.lib: no \"$want\" (it has: $(echo $members))"
    grep -qxF "$name" <<<"$dll_exports" || fail "Keyloom$bits.dll does not export $name"
  done <<<"$exports"

  target=$([ "$bits" = 32 ] && echo i686-pc-windows-msvc || echo x86_64-pc-windows-msvc)
  out="$work/$bits"
  rm -rf "$out" && mkdir -p "$out"
  clang --target="$target" -I "$top/sdk/include" -O1 -c "$tree/tests/dist/msvc_caller.c" -o "$out/msvc_caller.obj"
  lld-link /nologo /nodefaultlib /entry:entry /subsystem:console /out:"$out/keyloom-msvc-caller.exe" \
    "$out/msvc_caller.obj" "$lib" || fail "lld-link could not link a caller through Keyloom$bits.lib"
  imported=$(llvm-readobj --coff-imports "$out/keyloom-msvc-caller.exe" |
    awk '/^  Name: / { dll = $2 } /^  Symbol: / { print dll, $2 }' | sort)
  diff <(awk -v dll="Keyloom$bits.dll" 'NF { print dll, $1 }' <<<"$exports" | sort) <(echo "$imported") ||
    fail "the MSVC caller's imports (> imported, < expected)"
  cp "$top/Keyloom$bits.dll" "$out/"
  echo "ok: Keyloom$bits.lib"
done
