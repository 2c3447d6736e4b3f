#!/usr/bin/env bash
# make demo, the tray program's part: starts keyloom.exe under Wine on a fresh
# settings folder and saves, in build/:
#   tray-menu.png       its menu, opened with a right click on its icon
#   sequences.png       the Sequences window after a search, at 96 DPI, at its first size (the Name
#                       column in sight)
#   sequences-resized.png  the same window resized larger: every part where it belongs
#   hint.png            the hint while composing, after Ctrl and e in a window
#   hint-p.png, hint-p-o.png
#                       the hint after each key of the three keys p o o
#   hint-code-point.png the hint after Ctrl, 0 x 2 0
#   sequences-focus.png the Sequences window brought up by Ctrl, h, h in front of the window typed
#                       in, shown before, with what was typed next in its search box
#   about.png           About
#   tray-menu-de.png    the menu in German (Language=de)
#   sequences-144.png, sequences-144-resized.png
#                       the Sequences window at 144 DPI (150 %), at its first size and resized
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
# Opens the Sequences window, types a search into it and saves it as $1,
# then resized to $3 x $4 (at 96 DPI; Wine scales a size another program
# sets by 96 over the DPI) as $2.
shoot_sequences() {
  driver menu sequences
  driver wait KeyloomSequences visible >/dev/null || fail "the Sequences window did not open"
  local window
  window=$(xdotool search --name "Keyloom sequences" | head -n 1)
  xdotool windowmove "$window" 0 0
  rows=$(driver search "a")
  sleep 0.8
  import -window "$window" -frame "$1" 2>/dev/null || import -window "$window" "$1" || fail "no screenshot of $1"
  driver size KeyloomSequences $(($3 * dpi / 96)) $(($4 * dpi / 96))
  sleep 0.8
  import -window "$window" -frame "$2" 2>/dev/null || import -window "$window" "$2" || fail "no screenshot of $2"
  driver close KeyloomSequences
}
# A target window types the keys of a sequence one by one; after the key of
# each name given (in order; "-": none) the hint is saved as that name.
#   shoot_hints KEYS NAME...
shoot_hints() {
  local keys="$1" n=0 key script="focus
ctrl"
  shift
  local names=("$@")
  for key in $keys; do
    script+="
tap $key"
    if [ "${names[$n]:--}" != - ]; then
      script+="
signal k$n
await s$n"
    fi
    n=$((n + 1))
  done
  rm -f "$work"/k[0-9] "$work"/s[0-9]
  printf '%s\nidle 300\n' "$script" >"$work/hints.txt"
  xdotool mousemove 90 110
  wine ./keyloom-target.exe --pos 40,40 --size 520,200 --title "Typing" --signals "$(winpath "$work")" \
    "$(winpath "$work/hints.txt")" >"$work/hints.log" 2>&1 &
  local target_pid=$! name
  n=0
  for name in "$@"; do
    if [ "$name" != - ]; then
      until_output "" bash -c "[ -e '$work/k$n' ] || echo waiting" || fail "the target did not type key $((n + 1)) of $keys"
      driver wait KeyloomHint visible >/dev/null || fail "no hint after key $((n + 1)) of $keys"
      sleep 0.5
      import -window root -crop 700x420+20+20 +repage "$out/$name.png" || fail "no screenshot of $name"
      echo "The hint after key $((n + 1)) of $keys ($(driver title KeyloomHint)): $out/$name.png"
      : >"$work/s$n"
    fi
    n=$((n + 1))
  done
  wait "$target_pid"
}

# The bundled settings, as a first start makes them (the windows at their
# first size), at 96 DPI.
session_user_folders
roaming="$ROAMING"
rm -rf "$roaming/Keyloom"
set_dpi 96
dpi=96
start_keyloom "Keyloom: on"
user_ini="$roaming/Keyloom/keyloom.ini"

shoot_menu "$out/tray-menu.png"
shoot_sequences "$out/sequences.png" "$out/sequences-resized.png" 800 600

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
shoot_hints "p o o" hint-p hint-p-o
shoot_hints "0 x 2 0 space" - hint-0-x hint-0-x-2 hint-code-point

# Ctrl, h, h in a window, the Sequences window shown before: it comes up in
# front with the keyboard in its search box, where what is typed next goes.
rm -f "$work/opened" "$work/shot"
printf '%s\n' focus ctrl "tap h h" "signal opened" "await shot" "idle 300" >"$work/focus.txt"
wine ./keyloom-target.exe --pos 40,40 --size 700,420 --title "Typing" --signals "$(winpath "$work")" \
  "$(winpath "$work/focus.txt")" >"$work/focus.log" 2>&1 &
target_pid=$!
until_output "" bash -c "[ -e '$work/opened' ] || echo waiting" || fail "the target did not type Ctrl, h, h"
until_output KeyloomSequences driver foreground || fail "Ctrl, h, h did not bring the Sequences window to the front"
driver keys "arrow"
sleep 0.8
import -window root "$out/sequences-focus.png" || fail "no screenshot of the Sequences window in front"
driver keys "{esc}"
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
dpi=144
start_keyloom "Keyloom: on"
shoot_sequences "$out/sequences-144.png" "$out/sequences-144-resized.png" 800 600

stop_keyloom
set_dpi 96

echo "The tray menu: $out/tray-menu.png, in German: $out/tray-menu-de.png"
echo "The Sequences window after typing a into its search ($rows rows): $out/sequences.png, resized: $out/sequences-resized.png"
echo "  at 144 DPI: $out/sequences-144.png, resized: $out/sequences-144-resized.png"
echo "The Sequences window brought up by Ctrl, h, h, in front with arrow typed into its search: $out/sequences-focus.png"
echo "The hint after Ctrl, e ($hint): $out/hint.png"
echo "About: $out/about.png"
session_stop
exit 0
