#!/usr/bin/env bash
# make demo, the installer's part: runs the release's installer (build/dist)
# under Wine in a prefix of its own, page by page as a user clicks through
# it, and saves a screenshot of each page, then of the first and last pages
# of the same installer run again as an update over the running Keyloom,
# then of the uninstaller's pages while a Notepad still holds the library:
# build/installer-<page>.png at 96 DPI, and the same pages at 144 DPI as
# build/installer-144-<page>.png.
# Uses the display in DISPLAY, or a virtual one of its own when DISPLAY is
# unset; ends everything it started.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist="$root/build/dist"
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"  # for keyloom-dialog.exe
work="$root/build/demo-installer"
installer=$(ls "$dist"/keyloom-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "demo: no installer in $dist (make dist)" >&2; exit 1; }

source "$root/tests/wine/session.sh"
mkdir -p "$work"
session_start "$work" "$work/run" reuse-display || exit 1
fail() {
  echo "demo: $*" >&2
  exit 1
}

dialog() { (cd "$build" && wine ./keyloom-dialog.exe "$@") >/dev/null 2>&1; }
# Saves the page of the window TITLE once it stands still.   shoot TITLE NAME
shoot() {
  local window
  dialog wait "$1" || fail "no window \"$1\""
  window=$(xdotool search --onlyvisible --name "^$1" | head -n 1)
  # On the components pages the mouse rests on the first one, whose
  # description then shows.
  case "$2" in
    *components) xdotool mousemove --window "$window" $((270 * dpi / 96)) $((147 * dpi / 96)); sleep 0.5 ;;
  esac
  import -window "$window" "$root/build/$prefix$2.png" || fail "no screenshot of $2"
  echo "$prefix$2: $root/build/$prefix$2.png"
}
next() { dialog next "$1" || fail "no page after $2"; }

for dpi in 96 144; do
  prefix=$([ "$dpi" = 96 ] && echo installer- || echo "installer-$dpi-")
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k; timeout 20 wineserver -w
  wine "$installer" >"$work/setup.log" 2>&1 &
  setup=$!
  for page in welcome license components folder; do
    shoot "Keyloom Setup" $page; next "Keyloom Setup" $page
  done
  shoot "Keyloom Setup" finish
  # Finish with "Start Keyloom now" ticked: Keyloom starts.
  next "Keyloom Setup" finish
  wait "$setup"
  session_user_folders
  inst="$LOCAL/Programs/Keyloom"
  for ((i = 0; i < 100; i++)); do [ -n "$(xdotool search --name '^Keyloom: on$' 2>/dev/null)" ] && break; sleep 0.2; done
  # The same installer again: an update, which says so and starts the
  # Keyloom it ends again at once.
  wine "$installer" >"$work/update.log" 2>&1 &
  setup=$!
  shoot "Keyloom Setup" update-welcome
  for page in welcome license components folder; do next "Keyloom Setup" "update-$page"; done
  shoot "Keyloom Setup" update-finish
  next "Keyloom Setup" update-finish
  wait "$setup"
  # A Notepad that received a key under the hook holds Keyloom64.dll.
  for ((i = 0; i < 100; i++)); do [ -n "$(xdotool search --name '^Keyloom: on$' 2>/dev/null)" ] && break; sleep 0.2; done
  : >"$work/held.txt"
  wine 'C:\windows\notepad.exe' "$(winpath "$work/held.txt")" >/dev/null 2>&1 &
  notepad=$(xdotool search --sync --onlyvisible --name "held.txt" | head -n 1)
  xdotool windowfocus --sync "$notepad" && xdotool key k
  sleep 1

  wine "$inst/uninstall.exe" >"$work/uninstall.log" 2>&1 &
  for page in uninstall-confirm uninstall-components; do
    shoot "Uninstall Keyloom" $page; next "Uninstall Keyloom" $page
  done
  shoot "Uninstall Keyloom" uninstall-finish; next "Uninstall Keyloom" uninstall-finish
  wineserver -k; timeout 20 wineserver -w
  rm -rf "$inst"
done
session_stop
exit 0
