#!/usr/bin/env bash
# The checker must find every fault built into BadTables.dll, and nothing
# about the one export that is right; and it must refuse a file that is no
# PE image at all.
#
# Usage: check_dll_tables_selftest.sh CHECKER BAD_DLL NOT_A_PE OBJDUMP WINDRES WIDTH
set -uo pipefail
checker=$1 bad=$2 not_pe=$3 objdump=$4 windres=$5 width=$6
problems=0

expect() {  # expect OUTPUT STATUS LINE...
  local output=$1 status=$2
  shift 2
  if [ "$status" -eq 0 ]; then
    echo "checker passed a faulty file"
    problems=$((problems + 1))
  fi
  for line in "$@"; do
    if ! grep -qF -- "$line" <<<"$output"; then
      echo "checker did not report: $line"
      problems=$((problems + 1))
    fi
  done
}

# A 64-bit image has no calling convention to get wrong.
stdcall=()
[ "$width" = 32 ] && stdcall=("FAIL: export SetKeyboardHook is not stdcall: expected ret \$0x4")
output=$(bash "$checker" "$bad" "$objdump" "$windres" "$width")
expect "$output" $? \
  "FAIL: imports from ADVAPI32.dll" \
  "FAIL: export SetIniFilePath has ordinal 3, expected 2" \
  "${stdcall[@]}" \
  "FAIL: export SetTranslationTable is missing" \
  "FAIL: unexpected export SetTranslationTable@4 (ordinal 4)" \
  "FAIL: export GetDllIdentStr is missing" \
  "FAIL: export AddMacro is missing" \
  "FAIL: no version resource"
if grep -q PrintTargetName <<<"$output"; then
  echo "checker complained about the correct export PrintTargetName"
  problems=$((problems + 1))
fi

output=$(bash "$checker" "$not_pe" "$objdump" "$windres" "$width")
expect "$output" $? "FAIL: not a PE32"
output=$(bash "$checker" "$bad" "$objdump" "$windres" "$((96 - width))")
expect "$output" $? "FAIL: not a PE32"

if [ "$problems" -gt 0 ]; then
  echo "--- checker output for $bad:"
  bash "$checker" "$bad" "$objdump" "$windres" "$width"
  exit 1
fi
echo "checker found every planted fault"
