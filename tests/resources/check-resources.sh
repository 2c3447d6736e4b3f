#!/usr/bin/env bash
# What every program of a Windows build carries, read back from its image
# with wrestool and icotool:
#
#   check-resources.sh PROGRAM.exe...
#
# icon 1 in every size from 16 to 256 pixels (and keyloom.exe's pictures
# 2 to 4), the version information with
# the program's file name, and the manifest: common controls 6, per-monitor
# DPI awareness (version 2), asInvoker and the supported versions of Windows.
set -uo pipefail

sizes="16 20 24 32 40 48 64 96 128 256"
failed=0
fail() {
  echo "FAIL: $1: $2" >&2
  failed=1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for exe in "$@"; do
  name=$(basename "$exe")
  wrestool -x --type=group_icon --name=1 "$exe" -o "$work/icon.ico" 2>/dev/null
  [ -s "$work/icon.ico" ] || { fail "$name" "no icon 1"; continue; }
  have=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
  [ "$have" = "$sizes " ] || fail "$name" "the icon's sizes are $have, not $sizes"
  version=$(wrestool -x --raw --type=16 --name=1 "$exe" 2>/dev/null | tr -d '\0')
  case "$version" in *OriginalFilename*"$name"*) ;; *) fail "$name" "no version information naming $name" ;; esac
  manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null)
  for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>PerMonitorV2, PerMonitor<' \
    '>true/pm<' 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'; do
    case "$manifest" in *"$want"*) ;; *) fail "$name" "the manifest lacks $want" ;; esac
  done
  # keyloom.exe: the notification area's pictures beside its icon.
  if [ "$name" = keyloom.exe ]; then
    for id in 2 3 4; do
      wrestool -x --type=group_icon --name=$id "$exe" -o "$work/state.ico" 2>/dev/null
      [ "$(icotool -l "$work/state.ico" 2>/dev/null | wc -l)" -eq "$(echo $sizes | wc -w)" ] ||
        fail "$name" "no picture $id in every size"
    done
  fi
  [ "$failed" -eq 0 ] && echo "ok: $name: icon in $(echo $sizes | wc -w) sizes, version, manifest"
done
exit "$failed"
