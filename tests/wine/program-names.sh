#!/usr/bin/env bash
# The program's name as the library takes it from its own image, against the
# process list's, for programs under several names: as built, an odd case
# with a space, a name of 250 characters, and a path of more than 260.
#
#   program-names.sh BUILD_DIR DLL     (DLL: Keyloom32.dll or Keyloom64.dll of that build)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/session.sh"
build=$(realpath "${1:?usage: program-names.sh BUILD_DIR DLL}")
dll=$(realpath "${2:?usage: program-names.sh BUILD_DIR DLL}")
work="$build/wine-work/program-names"
rm -rf "$work"
session_start "$build" "$work" || { echo "FAIL: no Wine session"; exit 1; }

deep="$work/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})"
long_name="$(printf 'N%.0s' {1..246}).exe"
mkdir -p "$deep"
programs=("$build/keyloom-program-name.exe" "$work/MiXeD CaSe.ExE" "$work/$long_name" "$deep/Deep.Exe")
# wine starts a 64-bit program through a wrapper that cannot reach a path this
# long; Wine's 64-bit loader starts it directly.
launcher=wine
[[ "$(basename "$dll")" == Keyloom64.dll && -x /usr/lib/wine/wine64 ]] && launcher=/usr/lib/wine/wine64
failed=0
for program in "${programs[@]}"; do
  [ -f "$program" ] || cp "$build/keyloom-program-name.exe" "$program"
  echo "== $(basename "$program") (path of ${#program} characters)"
  (cd "$work" && timeout 60 "$launcher" "$program" "$(winpath "$dll")") 2>"$work/stderr.txt" | tr -d '\r'
  code=${PIPESTATUS[0]}
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt"
  [ "$code" -eq 0 ] || { echo "FAIL: exit code $code"; failed=1; }
done
exit "$failed"
