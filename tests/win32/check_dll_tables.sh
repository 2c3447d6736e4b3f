#!/usr/bin/env bash
# Checks the tables of a built Keyloom32.dll or Keyloom64.dll, as the Windows
# loader and the controlling program see them:
#   - a PE32 image for i386 (WIDTH 32) or a PE32+ image for x86-64 (WIDTH 64);
#   - imports from KERNEL32.dll, USER32.dll and msvcrt.dll only (the library
#     is loaded into every hooked process, so it must need nothing more);
#   - exactly the ten exports, by undecorated name, at their fixed ordinals,
#     in an export directory that names the file itself;
#   - in a 32-bit image, each export with arguments removes them itself
#     (stdcall: ret $n); 64-bit Windows has a single calling convention;
#   - a version resource with FileVersion "2.01".
# Every problem found is printed on its own line starting with "FAIL:"; the
# exit status is 1 when there is any.
#
# Usage: check_dll_tables.sh DLL [OBJDUMP] [WINDRES] [WIDTH]
# WIDTH is 32 or 64; without it, 64 for a file named *64.dll, else 32.
set -uo pipefail

dll=${1:?usage: check_dll_tables.sh DLL [OBJDUMP] [WINDRES] [WIDTH]}
objdump=${2:-i686-w64-mingw32-objdump}
windres=${3:-i686-w64-mingw32-windres}
width=${4:-}
if [ -z "$width" ]; then
  case "${dll,,}" in *64.dll) width=64 ;; *) width=32 ;; esac
fi
if [ "$width" = 64 ]; then
  format=pei-x86-64 magic=020b kind="PE32+" machine=x86-64
else
  format=pei-i386 magic=010b kind=PE32 machine=i386
fi

problems=0
fail() {
  echo "FAIL: $*"
  problems=$((problems + 1))
}

if [ ! -f "$dll" ]; then
  echo "FAIL: $dll does not exist"
  exit 1
fi

headers=$("$objdump" -p "$dll" 2>&1)
if ! grep -q "file format $format\$" <<<"$headers"; then
  echo "FAIL: not a $kind $machine image (expected \"file format $format\")"
  exit 1
fi
magic_line=$(grep -E '^Magic[[:space:]]' <<<"$headers" | head -n1)
grep -Eq "^Magic[[:space:]]+$magic[[:space:]]" <<<"$magic_line" && grep -qF "($kind)" <<<"$magic_line" ||
  fail "optional header is not $kind (magic $magic)"

# Imports.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ -n "$imports" ] || fail "no import table found"
while read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll | user32.dll | msvcrt.dll) ;;
    *) fail "imports from $name (only KERNEL32.dll, USER32.dll, msvcrt.dll are allowed)" ;;
  esac
done <<<"$imports"

# Exports: name -> ordinal from the name pointer table, ordinal -> RVA from
# the address table.
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' <<<"$headers" | head -n1)
image_base=$(sed -n 's/^ImageBase[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers" | head -n1)
[ -n "$base" ] || fail "no export table found"
base=${base:-1}
# The name the loader and GetModuleHandle go by: the file's own.
export_name=$(sed -n 's/^Name[[:space:]]*[0-9a-fA-F]* \(.*\)$/\1/p' <<<"$headers" | head -n1)
[ "${export_name,,}" = "$(basename "${dll,,}")" ] ||
  fail "the export directory names the module \"$export_name\", not $(basename "$dll")"
declare -A ordinal_of rva_of
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
while read -r index name; do
  [ -n "$name" ] || continue
  ordinal_of[$name]=$((index + base))
done <<<"$names"
while read -r ordinal rva; do
  [ -n "$rva" ] || continue
  rva_of[$ordinal]=$rva
done < <(sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *\([0-9]*\)\] \([0-9a-fA-F]*\) Export RVA$/\1 \2/p' <<<"$headers")

# name ordinal bytes-of-arguments
expected="PrintTargetName 1 0
SetIniFilePath 2 4
SetTranslationTable 3 4
SetSomeGlobals 4 4
SetKeyboardHook 5 4
RemoveKeyboardHook 6 0
GetDllIdentStr 7 4
ClearMacros 8 0
AddMacro 9 8
SetUnicodeTable 10 8"

declare -A wanted
while read -r name ordinal args; do
  wanted[$name]=1
  got=${ordinal_of[$name]:-}
  if [ -z "$got" ]; then
    fail "export $name is missing"
    continue
  fi
  [ "$got" = "$ordinal" ] || fail "export $name has ordinal $got, expected $ordinal"

  [ "$width" = 32 ] || continue
  # The first return of the exported code says who removes the arguments.
  rva=${rva_of[$got]:-}
  if [ -z "$rva" ] || [ -z "$image_base" ]; then
    fail "no address for export $name"
    continue
  fi
  start=$((0x$image_base + 0x$rva))
  ret=$("$objdump" -d --no-show-raw-insn --start-address=$start --stop-address=$((start + 512)) "$dll" 2>/dev/null |
    grep -E '^[[:space:]]*[0-9a-f]+:[[:space:]]+ret' | head -n1)
  if [ -z "$ret" ]; then
    fail "no return found in export $name"
  elif [ "$args" -eq 0 ]; then
    grep -Eq 'ret[lw]?[[:space:]]*$' <<<"$ret" || fail "export $name takes no arguments but returns with: ${ret##*:}"
  else
    want=$(printf '0x%x' "$args")
    grep -Eq "ret[lw]?[[:space:]]+\\\$$want[[:space:]]*$" <<<"$ret" ||
      fail "export $name is not stdcall: expected ret \$$want, found: ${ret##*:}"
  fi
done <<<"$expected"

for name in "${!ordinal_of[@]}"; do
  [ -n "${wanted[$name]:-}" ] || fail "unexpected export $name (ordinal ${ordinal_of[$name]})"
done

# Version resource.
grep -q 'Resource Directory \[' <<<"$headers" || fail "no resource directory"
resources=$("$windres" -i "$dll" -O rc 2>/dev/null)
grep -q 'VERSIONINFO' <<<"$resources" || fail "no version resource"
grep -Eq 'VALUE "FileVersion", "2\.01"' <<<"$resources" || fail "version resource has no FileVersion \"2.01\""

if [ "$problems" -gt 0 ]; then
  echo "$problems problem(s) in $dll"
  exit 1
fi
echo "$dll: $kind $machine, imports ${imports//$'\n'/ }, 10 exports by name and ordinal$([ "$width" = 32 ] && echo ", stdcall"), version 2.01"
