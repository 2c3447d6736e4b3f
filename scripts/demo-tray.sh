#!/usr/bin/env bash
# make demo, the tray program's part: starts keyloom.exe under Wine on a fresh
# settings folder, opens its menu with a right click on its icon and saves
# build/tray-menu.png, then opens the Sequences window, types a search into
# it and saves build/sequences.png. Uses the display in DISPLAY, or a virtual
# one of its own when DISPLAY is unset; ends everything it started.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"  # the win32 preset's build
work="$build/wine-work/demo-tray"
menu_shot="$root/build/tray-menu.png"
sequences_shot="$root/build/sequences.png"

source "$root/tests/wine/session.sh"
rm -rf "$work"
mkdir -p "$work"
session_start "$build" "$work" reuse-display || exit 1
cd "$build" || exit 1

fail() {
  echo "demo: $*" >&2
  exit 1
}
driver() { wine ./keyloom-tray-driver.exe "$@" | tr -d '\r'; }

# The bundled settings, as a first start makes them, and the window's first size.
roaming=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -n 1)
[ -n "$roaming" ] && rm -rf "$roaming/Keyloom"
wine reg delete 'HKCU\Software\Keyloom' /f >/dev/null 2>&1
wine ./keyloom.exe >"$work/keyloom.log" 2>&1 &
keyloom_pid=$!
for ((i = 0; i < 100; i++)); do [ "$(driver title KeyloomTray 2>/dev/null)" = "Keyloom: on" ] && break; sleep 0.2; done
[ "$(driver title KeyloomTray)" = "Keyloom: on" ] || fail "keyloom.exe did not start"

# Wine's standalone notification area, moved off the corner so that the menu
# opens above the icon; then a right click on the icon.
tray=$(xdotool search --name "Wine System Tray" | head -n 1)
[ -n "$tray" ] || fail "no notification area"
xdotool windowmove "$tray" 560 600
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + 10)) $((Y + HEIGHT / 2)) click 3
driver wait '#32768' visible >/dev/null || fail "the menu did not open"
sleep 0.5
import -window root -crop 200x180+$((X - 10))+$((Y + HEIGHT - 172)) +repage "$menu_shot" || fail "no screenshot of the menu"
# A click elsewhere closes the menu, as on a desktop.
xdotool mousemove 1000 10 click 1
driver hidden '#32768' || fail "the menu did not close"

driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "the Sequences window did not open"
window=$(xdotool search --name "Keyloom sequences" | head -n 1)
xdotool windowmove "$window" 20 20
# What typing into the search box does: the box's text changes, and the list
# follows it.
rows=$(driver search a)
sleep 0.8
import -window "Keyloom sequences" "$sequences_shot" || fail "no screenshot of the Sequences window"

driver menu exit
wait "$keyloom_pid" || fail "keyloom.exe did not exit cleanly"
echo "The tray menu: $menu_shot"
echo "The Sequences window after typing a into its search ($rows rows): $sequences_shot"
session_stop
exit 0
