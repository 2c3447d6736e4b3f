#!/usr/bin/env bash
# Runs keyloom-table.exe check under Wine and compares its exit status.
#   wine-check.sh PREFIX EXE EXPECTED_STATUS TABLE [CHECK-OPTIONS...]
set -uo pipefail
prefix="$1" exe="$2" expected="$3" table="$4"
shift 4
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
output=$(wine "$exe" check "$(winepath -w "$table" 2>/dev/null || echo "$table")" "$@" 2>&1)
status=$?
wineserver -k 2>/dev/null
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
  echo "FAIL: keyloom-table.exe check ended with $status, expected $expected" >&2
  exit 1
fi
