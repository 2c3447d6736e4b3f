#!/usr/bin/env bash
# make demo, the tray program's part: starts keyloom.exe under Wine on a fresh
# settings folder and saves, in build/:
#   tray-menu.png       its menu, opened with a right click on its icon
#   sequences.png       the Sequences window after a search, at 96 DPI
#   hint.png            the hint while composing, after Ctrl and e in a window
#   about.png           About
#   tray-menu-de.png    the menu in German (Language=de)
#   sequences-144.png   the Sequences window at 144 DPI (150 %)
# Uses the display in DISPLAY, or a virtual one of its own when DISPLAY is
# unset; ends everything it started and leaves the prefix at 96 DPI.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"  # the win32 preset's build
work="$build/wine-work/demo-tray"
out="$root/build"

source "$root/tests/wine/session.sh"
rm -rf "$work"
mkdir -p "$work"
session_start "$build" "$work" reuse-display || exit 1
cd "$build" || exit 1

desktop='HKCU\Control Panel\Desktop'
set_dpi() { wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
fail() {
  echo "demo: $*" >&2
  set_dpi 96
  exit 1
}
driver() { wine ./keyloom-tray-driver.exe "$@" | tr -d '\r'; }
start_keyloom() {
  wine ./keyloom.exe >>"$work/keyloom.log" 2>&1 &
  keyloom_pid=$!
  until_output "$1" driver title KeyloomTray || fail "keyloom.exe did not start"
}
stop_keyloom() {
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe did not exit cleanly"
}
# Opens the menu with a right click on the icon in Wine's notification area
# and saves it as $1.
shoot_menu() {
  local tray
  tray=$(xdotool search --name "Wine System Tray" | head -n 1)
  [ -n "$tray" ] || fail "no notification area"
  # Moved off the corner, so that the menu opens above the icon.
  xdotool windowmove "$tray" 560 600
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + 10)) $((Y + HEIGHT / 2)) click 3
  driver wait '#32768' visible >/dev/null || fail "the menu did not open"
  sleep 0.5
  import -window root -crop 260x190+$((X - 10))+$((Y + HEIGHT - 182)) +repage "$1" || fail "no screenshot of the menu"
  # A click elsewhere closes the menu, as on a desktop.
  xdotool mousemove 1000 10 click 1
  driver hidden '#32768' || fail "the menu did not close"
}
# Opens the Sequences window, types a search into it and saves it as $1.
shoot_sequences() {
  driver menu sequences
  driver wait KeyloomSequences visible >/dev/null || fail "the Sequences window did not open"
  local window
  window=$(xdotool search --name "Keyloom sequences" | head -n 1)
  xdotool windowmove "$window" 0 0
  rows=$(driver search "a")
  sleep 0.8
  import -window "$window" -frame "$1" 2>/dev/null || import -window "$window" "$1" || fail "no screenshot of $1"
  driver close KeyloomSequences
}

# The bundled settings, as a first start makes them (the windows at their
# first size), at 96 DPI.
roaming=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -n 1)
[ -n "$roaming" ] && rm -rf "$roaming/Keyloom"
set_dpi 96
start_keyloom "Keyloom: on"
user_ini="$roaming/Keyloom/keyloom.ini"

shoot_menu "$out/tray-menu.png"
shoot_sequences "$out/sequences.png"

# The hint: a window of its own takes Ctrl and e; the hint shows what the
# next key gives beside the mouse (the window shows no caret).
rm -f "$work/hinted" "$work/shot"
xdotool mousemove 90 110
printf '%s\n' focus ctrl "tap e" "signal hinted" "await shot" "tap quote" "idle 300" >"$work/hint.txt"
wine ./keyloom-target.exe --pos 40,40 --size 520,200 --title "Typing" --signals "$(winpath "$work")" \
  "$(winpath "$work/hint.txt")" >"$work/hint.log" 2>&1 &
target_pid=$!
until_output "" bash -c "[ -e '$work/hinted' ] || echo waiting" || fail "the target did not type"
driver wait KeyloomHint visible >/dev/null || fail "no hint after Ctrl and e"
sleep 0.5
import -window root -crop 620x420+20+20 +repage "$out/hint.png" || fail "no screenshot of the hint"
hint=$(driver title KeyloomHint)
: >"$work/shot"
wait "$target_pid"

driver menu about
driver wait '#32770' visible >/dev/null || fail "About did not open"
sleep 0.5
about=$(xdotool search --name "About Keyloom" | head -n 1)
import -window "$about" "$out/about.png" || fail "no screenshot of About"
driver box >/dev/null

# In German.
sed -i 's/^Language=.*/Language=de/' "$user_ini"
until_output "Keyloom: an" driver title KeyloomTray || fail "Language=de did not switch to German"
shoot_menu "$out/tray-menu-de.png"
sed -i 's/^Language=.*/Language=auto/' "$user_ini"
until_output "Keyloom: on" driver title KeyloomTray || fail "Language=auto did not switch back"
stop_keyloom

# At 144 DPI: the program starts again, and sizes and letters its windows
# for it.
set_dpi 144
start_keyloom "Keyloom: on"
shoot_sequences "$out/sequences-144.png"

stop_keyloom
set_dpi 96

echo "The tray menu: $out/tray-menu.png, in German: $out/tray-menu-de.png"
echo "The Sequences window after typing a into its search ($rows rows): $out/sequences.png, at 144 DPI: $out/sequences-144.png"
echo "The hint after Ctrl, e ($hint): $out/hint.png"
echo "About: $out/about.png"
session_stop
exit 0
