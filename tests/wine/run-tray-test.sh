#!/usr/bin/env bash
# The tray program keyloom.exe under Wine, on a virtual display of its own,
# from a fresh settings folder to Exit:
#
#   run-tray-test.sh BUILD_DIR
#
#   run-tray-test.sh BUILD_DIR code-page
#                     the same start under code page 1250 (Polish): the
#                     bundled table of that page, shown in its characters
#
#   run-tray-test.sh BUILD_DIR languages
#                     keyloom.exe in each of its languages (Language= in the
#                     settings): no text of the Sequences window or About is
#                     cut off
#
#   run-tray-test.sh BUILD_DIR window
#                     the Sequences window at 96 and 144 DPI: every part
#                     drawn where it belongs at the first size, after resizes
#                     and after a restore; the Name column in sight, the
#                     characters large
#
#   run-tray-test.sh BUILD_DIR follow
#                     the hint after each key of a sequence of three keys
#                     and of 0 x 2 0; the Sequences window opened by H H in
#                     front with the keyboard in its search box, the first
#                     time and again, and Esc giving the keyboard back
#
#   run-tray-test.sh BUILD_DIR both-widths BUILD32_DIR
#                     BUILD_DIR being a win64 build: keyloom.exe of the win32
#                     build in the folder a user has on 64-bit Windows, with
#                     keyloom-helper64.exe, typed into by a 64-bit target
#
# keyloom-tray-driver.exe does what the shell and the menu would (it posts
# the icon's callback and the menu's commands to the program's window, found
# by its class) and reads the Sequences window's list back; keyloom-target.exe
# types into a window of its own with SendInput and records what arrives.
# Wine's explorer gives the notification area: without a tray on the X
# display it shows a standalone one, which is visible while it holds an icon.
# Work files go to BUILD_DIR/wine-work/tray/.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/session.sh"

usage() { echo "usage: run-tray-test.sh BUILD_DIR [code-page | languages | window | follow | both-widths BUILD32_DIR]" >&2; exit 2; }
build=$(realpath "$1")
mode="${2:-}"
case "$#:$mode" in 1: | 2:code-page | 2:languages | 2:window | 2:follow | 3:both-widths) ;; *) usage ;; esac
build32=$([ $# -eq 3 ] && realpath "$3")
work="$build/wine-work/tray${mode:+-$mode}"
rm -rf "$work"
session_start "$build" "$work" || { echo "FAIL: no Wine session" >&2; exit 1; }
started=$SECONDS
# Keyloom as installed for a user whose name no code page spells, and with
# it the target and the driver (with both widths, the 64-bit target).
home="$work/$SESSION_ODD_NAME/AppData/Local/Programs/Keyloom"
if [ "$mode" = both-widths ]; then
  session_both_widths "$build32" "$build" "$home" || { echo "FAIL: no folder of both widths" >&2; exit 1; }
else
  session_copy_keyloom "$build" "$home" || { echo "FAIL: cannot copy Keyloom to $home" >&2; exit 1; }
fi
cp "$build/keyloom-target.exe" "$build/keyloom-tray-driver.exe" "$home/" || exit 1
cd "$home" || exit 1

fail() {
  echo "FAIL: $*" >&2
  echo "== windows" >&2
  wine ./keyloom-tray-driver.exe windows >&2
  exit 1
}
ok() { echo "ok: $*"; }
driver() { wine ./keyloom-tray-driver.exe "$@" | tr -d '\r'; }
# Prints nothing once the tray program's count NAME (KeyloomReads: the
# settings read; KeyloomLooks: its looks at the shell) is past N.   past NAME N
past() { [ "$(driver number "$1")" -gt "$2" ] 2>/dev/null || echo waiting; }
# Prints nothing once FILE exists.   exists FILE
exists() { [ -e "$1" ] || echo waiting; }
# Prints nothing once the target NAME received the character HEX.   typed_in NAME HEX
typed_in() { grep -q " WM_CHAR $2 " "$work/$1.log" || echo waiting; }

# Runs keyloom-target.exe (with the options after NAME) with the script on
# standard input until it ends;
# its record goes to $work/NAME.log.
type_in_target() {
  local name="$1"
  shift
  cat >"$work/$name.txt"
  wine ./keyloom-target.exe --title "$name" --signals "$(winpath "$work")" "$@" "$(winpath "$work/$name.txt")" \
    >"$work/$name.log" 2>"$work/$name.err" || fail "target $name exited with $? (record in $work/$name.log)"
}
composed() { grep -q " WM_CHAR e9 " "$work/$1.log"; }
compose_e_acute='focus
ctrl
tap e quote
idle 500'

# A fresh user (named SESSION_ODD_NAME): no settings folder (which would
# keep the window's size), no Run value.
session_user_folders || fail "no %APPDATA% in the prefix"
roaming="$ROAMING"
rm -rf "$roaming/Keyloom"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg delete "$run_key" /v Keyloom /f >/dev/null 2>&1
user_ini="$roaming/Keyloom/keyloom.ini"

# Under code page 1250 the library gets default-1250.txt, and the list shows
# its bytes as the characters of that page: ł is 0xB3 there, ³ in 1252.
if [ "$mode" = code-page ]; then
  # A Polish user: keyloom.exe speaks Polish too.
  session_locale pl_PL.UTF-8 || fail "no locale pl_PL.UTF-8"
  env "${LOCALE_ENV[@]}" wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
  keyloom_pid=$!
  until_output "Keyloom: włączony" driver title KeyloomTray || fail "keyloom.exe did not come up on, in Polish"
  driver menu about
  about=$(driver box) || fail "About showed no box"
  case "$about" in *"strona kodowa 1250 (środkowoeuropejski)"*) ;; *) fail "not the table of 1250, in Polish: $about" ;; esac
  ok "under code page 1250, in Polish: $(echo "$about" | grep -o 'Znaki pochodzą[^.]*')"
  want=$(python3 -c 'import sys; t = open("default-1250.txt", "rb").read().rstrip(b"\r\n"); print(sum(t[i + 2] == 0xB3 for i in range(0, len(t) - 2, 3)))')
  [ "$want" -gt 0 ] || fail "default-1250.txt types no ł"
  driver menu sequences
  driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
  [ "$(driver search "ł")" = "$want" ] || fail "the search ł does not keep the $want pairs that type it"
  ok "the Sequences window shows the pairs of ł ($want rows)"
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
  echo "($((SECONDS - started)) s)"
  exit 0
fi

# Each language: the translation of "Keyloom: on" in the tooltip once the
# settings choose it, then the Sequences window with its longest details
# (no match, a macro) and About, each text of which must fit its control.
if [ "$mode" = languages ]; then
  po="$here/../../po/keyloom"
  wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
  keyloom_pid=$!
  until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not come up on"
  for language in en $(grep -v '^#' "$here/../../po/LINGUAS"); do
    on="Keyloom: on"
    [ "$language" = en ] || on=$(sed -n '/^msgid "Keyloom: on"$/{n;s/^msgstr "\(.*\)"$/\1/p}' "$po/$language.po")
    sed -i "s/^Language=.*/Language=$language/" "$user_ini"
    until_output "$on" driver title KeyloomTray || fail "Language=$language did not switch the language"
    driver menu sequences
    driver wait KeyloomSequences visible >/dev/null || fail "$language: the Sequences window did not open"
    for search in "no such sequence at all" regards ""; do
      driver search "$search" >/dev/null
      driver clipped KeyloomSequences || fail "$language: the Sequences window cuts texts off (search \"$search\")"
    done
    driver close KeyloomSequences
    driver menu about
    until_output 0 bash -c "wine ./keyloom-tray-driver.exe clipped box >'$work/about-$language.txt'; echo \$?" ||
      fail "$language: About cuts texts off: $(cat "$work/about-$language.txt")"
    driver box >/dev/null || fail "$language: About did not close"
    ok "$language: the Sequences window and About show every text whole ($(driver title KeyloomSequences))"
  done
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
  echo "($((SECONDS - started)) s)"
  exit 0
fi

# The Sequences window's parts, at both DPIs: each control inside the window
# and clear of the others (keyloom-tray-driver.exe parts), and each drawn:
# on a screenshot no part that shows something is one flat colour, as the
# bottom ones were after a resize before the layout followed every size.
desktop='HKCU\Control Panel\Desktop'
set_dpi() { wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
# Prints the ids of the parts (lines "id x y w h") that are one colour on screen.
flat_parts() {
  import -window root "$work/screen.png" 2>/dev/null || { echo "no screenshot"; return; }
  local id x y w h
  while read -r id x y w h; do
    case "$id" in 101 | 102 | 103 | 104 | 105 | 106 | 107 | 108 | 109) ;; *) continue ;; esac
    [ "$(convert "$work/screen.png" -crop "${w}x${h}+$x+$y" +repage -format '%[fx:standard_deviation]' info:)" = 0 ] &&
      echo "$id"
  done <<<"$1"
}
check_parts() {
  local parts
  parts=$(driver parts KeyloomSequences) || fail "$1: the parts do not fit: $parts"
  [ "$(wc -l <<<"$parts")" -eq 12 ] || fail "$1: not every part is shown: $parts"
  until_output "" flat_parts "$parts" || fail "$1: parts not drawn: $(flat_parts "$parts")"
}
if [ "$mode" = window ]; then
  trap 'set_dpi 96; session_stop' EXIT
  for dpi in 96 144; do
    set_dpi "$dpi"
    rm -rf "$roaming/Keyloom"
    wine ./keyloom.exe >>"$work/keyloom.log" 2>>"$work/keyloom.err" &
    keyloom_pid=$!
    until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not come up on at $dpi DPI"
    driver menu sequences
    driver wait KeyloomSequences visible >/dev/null || fail "$dpi DPI: the Sequences window did not open"
    [ "$(driver dpi KeyloomSequences)" = "$dpi" ] || fail "the window is not at $dpi DPI: $(driver dpi KeyloomSequences)"
    check_parts "$dpi DPI, the first size"
    # The Name column in sight at the first size, its rows as tall as the
    # characters at one and a half times the text.
    columns=$(driver columns KeyloomSequences)
    read -r room row text < <(awk '/^room/ {r = $2} /^row/ {print r, $2, $4}' <<<"$columns")
    widths=$(sed -n '3,$p' <<<"$columns" | paste -sd ' ')
    read -r keys types what name <<<"$widths"
    [ $((keys + types + what + name)) -le "$room" ] || fail "$dpi DPI: the columns ($widths) are wider than the list ($room)"
    [ "$name" -ge $((80 * dpi / 96)) ] || fail "$dpi DPI: the Name column is $name pixels wide"
    [ $((2 * row)) -ge $((3 * text)) ] || fail "$dpi DPI: a row is $row pixels high, the text $text"
    ok "$dpi DPI: every part drawn at the first size $(driver size KeyloomSequences); columns $widths in $room; rows $row for text $text"
    # Larger, the smallest it goes, and back. (Wine scales a size that another
    # program sets by 96 over the window's DPI, and reports it unscaled: the
    # test waits for the size to change, whatever it becomes.)
    for size in "800 600" "400 330" "700 500"; do
      before=$(driver size KeyloomSequences)
      driver size KeyloomSequences $((${size% *} * dpi / 96)) $((${size#* } * dpi / 96))
      until_output "changed" bash -c "[ \"\$(wine ./keyloom-tray-driver.exe size KeyloomSequences | tr -d '\r')\" != '$before' ] && echo changed" ||
        fail "$dpi DPI: the window did not take the size $size"
      check_parts "$dpi DPI, resized to $(driver size KeyloomSequences)"
    done
    driver show KeyloomSequences minimize
    until_output "iconic" driver show KeyloomSequences state || fail "$dpi DPI: the window did not minimize"
    driver show KeyloomSequences restore
    until_output "shown" driver show KeyloomSequences state || fail "$dpi DPI: the window was not restored"
    check_parts "$dpi DPI, restored"
    ok "$dpi DPI: every part drawn after resizes to a larger size, the smallest and back, and after a restore"
    driver menu exit
    wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
    # Wine's processes take the DPI when the prefix's first one starts.
    timeout 30 wineserver -w
  done
  echo "($((SECONDS - started)) s)"
  exit 0
fi

# The hint after each key: the target types a key, signals kN and waits for
# sN, which the test gives once the hint shows what it should.
# hint_steps NAME SCRIPT WANT...: SCRIPT's lines "key N" stand for that step.
hint_steps() {
  local name="$1" script="$2" n=0 want
  shift 2
  rm -f "$work"/k[0-9] "$work"/s[0-9]
  type_in_target "$name" <<<"$script" &
  local target_pid=$!
  for want in "$@"; do
    n=$((n + 1))
    until_output "" bash -c "[ -e '$work/k$n' ] || echo waiting" || fail "$name: the target did not type key $n"
    until_output "yes" bash -c "wine ./keyloom-tray-driver.exe title KeyloomHint | tr -d '\r' | grep -qF -- '$want' && echo yes" ||
      fail "$name: after key $n the hint does not show \"$want\": $(driver title KeyloomHint)"
    ok "$name, key $n: the hint shows \"$(driver title KeyloomHint)\""
    : >"$work/s$n"
  done
  wait "$target_pid" || fail "the target $name failed"
  driver hidden KeyloomHint || fail "$name: the hint stayed after the sequence"
}
if [ "$mode" = follow ]; then
  wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
  keyloom_pid=$!
  until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not come up on"
  # p o o types U+1F4A9 from the bundled Unicode table, which no pair of p o ends.
  hint_steps three-keys "$(printf '%s\n' focus ctrl "tap p" "signal k1" "await s1" "tap o" "signal k2" "await s2" "tap o" "idle 300")" \
    "o …" "o 💩"
  hint_steps code-point "$(printf '%s\n' focus ctrl "tap 0" "tap x" "signal k1" "await s1" "tap 2" "signal k2" "await s2" \
    "tap 0" "signal k3" "await s3" "tap space" "idle 300")" \
    "No digit yet" "U+0002 types nothing" "U+0020 SPACE: Space or Enter types it.  2 0"
  grep -q " WM_CHAR 20 " "$work/code-point.log" || fail "Ctrl, 0 x 2 0 Space did not type a space"

  # H H from a target, twice: the window comes to the front with the keyboard
  # in its search box, opens centred the first time and where it was left
  # the second; what is typed goes into the search; Esc closes it and gives
  # the keyboard back to the target.
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  # Whether the X window titled $1 is stacked above the one titled $2
  # (xwininfo lists the root's children from the top): what the screen shows,
  # which Wine's own order of windows (WindowFromPoint, the driver's top) may
  # not.
  x_above() {
    xwininfo -root -children | awk -v a="\"$1\"" -v b="\"$2\"" \
      'index($0, a) && !ia { ia = NR } index($0, b) && !ib { ib = NR } END { exit !(ia > 0 && ia < ib) }'
  }
  for round in first again; do
    rm -f "$work/opened" "$work/closed"
    printf '%s\n' focus ctrl "tap h h" "signal opened" "await closed" "idle 300" | type_in_target "focus-$round" &
    target_pid=$!
    until_output "" bash -c "[ -e '$work/opened' ] || echo waiting" || fail "$round: the target did not type H H"
    driver wait KeyloomSequences visible >/dev/null || fail "$round: H H did not open the Sequences window"
    until_output KeyloomSequences driver foreground || fail "$round: the Sequences window is not in front"
    [ "$(driver top KeyloomSequences)" = KeyloomSequences ] || fail "$round: the window is behind $(driver top KeyloomSequences)"
    x_above "Keyloom sequences" "focus-$round" || fail "$round: on the screen the window is behind the target"
    until_output 101 driver focus KeyloomSequences || fail "$round: the search box does not have the keyboard"
    read -r x y w h < <(driver place KeyloomSequences)
    if [ "$round" = first ]; then
      [ $(((x + w / 2 - screen_w / 2) ** 2 + (y + h / 2 - screen_h / 2) ** 2)) -le 2500 ] ||
        fail "the window did not open centred: at $x,$y, $w x $h on $screen_w x $screen_h"
    else
      [ "$x $y" = "40 50" ] || fail "the window did not open where it was left (40,50) but at $x,$y"
    fi
    driver keys "arrow"
    until_output "arrow" driver text KeyloomSequences 101 || fail "$round: what was typed did not reach the search box"
    driver keys "{esc}"
    driver hidden KeyloomSequences || fail "$round: Esc did not close the window"
    until_output KeyloomTargetWindow driver foreground || fail "$round: Esc left $(driver foreground) in front"
    [ "$(driver focus KeyloomTargetWindow)" != -1 ] || fail "$round: after Esc no window of the target has the keyboard"
    ok "$round: H H brings the window up in front at $x,$y with the keyboard in its search box; Esc gives it back"
    : >"$work/closed"
    wait "$target_pid" || fail "the target focus-$round failed"
    [ "$round" = first ] && driver place KeyloomSequences 40 50
  done
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
  echo "($((SECONDS - started)) s)"
  exit 0
fi

# Both widths: Wine serves only the width of the hook installed last, which
# is the helper's, so the 64-bit target composes while the helper runs.
if [ "$mode" = both-widths ]; then
  wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
  keyloom_pid=$!
  until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not come up on"
  until_output 1 driver processes keyloom-helper64.exe || fail "keyloom.exe did not start keyloom-helper64.exe"
  type_in_target composing-64 <<<"$compose_e_acute"
  composed composing-64 || fail "Ctrl, e, ' did not type é in the 64-bit target"
  ok "keyloom.exe starts keyloom-helper64.exe; a 64-bit target composes"
  driver menu enabled
  until_output 0 driver processes keyloom-helper64.exe || fail "Enabled off left the helper running"
  type_in_target disabled-64 <<<"$compose_e_acute"
  composed disabled-64 && fail "switched off, the 64-bit target still composed"
  driver menu enabled
  until_output 1 driver processes keyloom-helper64.exe || fail "Enabled on did not start the helper again"
  type_in_target enabled-64 <<<"$compose_e_acute"
  composed enabled-64 || fail "switched on again, the 64-bit target did not compose"
  ok "Enabled off ends the helper, on starts it again"
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
  until_output 0 driver processes keyloom-helper64.exe || fail "the helper outlived Exit"
  type_in_target after-exit-64 <<<"$compose_e_acute"
  composed after-exit-64 && fail "after Exit, the 64-bit target still composed"
  ok "Exit leaves no hook and no helper"
  echo "($((SECONDS - started)) s)"
  exit 0
fi

wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
keyloom_pid=$!
until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not come up on"
ok "keyloom.exe runs (its integrity level is the shell's under Wine)"

cmp -s "$user_ini" default.ini || fail "keyloom.ini is not a copy of default.ini"
# default.ini names no table: both read the bundled one of the system's code
# page from the program's folder.
# The compatibility file that default.ini names goes along.
[ "$(ls "$roaming/Keyloom" | tr '\n' ' ')" = "compat.ini keyloom.ini " ] ||
  fail "the first start copied other files than keyloom.ini and compat.ini: $(ls "$roaming/Keyloom")"
cmp -s "$roaming/Keyloom/compat.ini" compat.ini || fail "the first start's compat.ini is not the bundled one"
ok "first start: keyloom.ini and compat.ini made in %APPDATA%\\Keyloom"

driver windows | grep -q '^__winex11_standalone_tray .* visible ' || fail "no icon in the notification area"
# Clicks on the icon itself, through the X display: the right button opens
# the menu (a click elsewhere closes it), a double click the Sequences window.
tray=$(xdotool search --name "Wine System Tray" | head -n 1)
[ -n "$tray" ] || fail "no X window for the notification area"
eval "$(xdotool getwindowgeometry --shell "$tray")"
icon_x=$((X + 10)) icon_y=$((Y + HEIGHT / 2))
xdotool mousemove "$icon_x" "$icon_y" click 3
driver wait '#32768' visible >/dev/null || fail "a right click on the icon opened no menu"
xdotool mousemove 1000 700 click 1
driver hidden '#32768' || fail "a click elsewhere did not close the menu"
xdotool mousemove "$icon_x" "$icon_y" click --repeat 2 --delay 80 1
driver wait KeyloomSequences visible >/dev/null || fail "a double click on the icon did not open the Sequences window"
first_size=$(driver size KeyloomSequences | tr ' ' x)
reads_before_size=$(driver number KeyloomReads)
driver close KeyloomSequences
driver hidden KeyloomSequences || fail "the Sequences window did not close"
ok "the icon is registered: a right click opens its menu, a double click the Sequences window"
# Closed, the window keeps its size (at 96 DPI, Wine's) in a file of its own
# beside keyloom.ini, which stays as it was.
size_file="$roaming/Keyloom/window-size.txt"
printf '%s\r\nSequencesSize=%s\r\n' "; keyloom.exe keeps the size of its Sequences window here, at 96 DPI." "$first_size" |
  cmp -s - "$size_file" || fail "window-size.txt does not hold the window's size $first_size: $(cat "$size_file")"
cmp -s default.ini "$user_ini" || fail "keeping the window's size changed keyloom.ini: $(diff default.ini "$user_ini")"

type_in_target composing <<<"$compose_e_acute"
composed composing || fail "Ctrl, e, ' did not type é"
ok "composing works in a target"

# The hint: after Ctrl and e it shows what the next key gives, the target
# keeps the foreground and the keys, and the pair ends it.
hint_run() {
  rm -f "$work/first" "$work/seen"
  printf '%s\n' focus ctrl "tap e" "signal first" "await seen" "tap quote" "idle 500" | type_in_target "$1" &
  hint_pid=$!
  until_output "" bash -c "[ -e '$work/first' ] || echo waiting" || fail "the target did not type its first key"
}
hint_run hint
driver wait KeyloomHint visible >/dev/null || fail "no hint after Ctrl and e"
hint=$(driver title KeyloomHint)
case "$hint" in *"' é"*) ;; *) fail "the hint does not offer ' for é: $hint" ;; esac
[ "$(driver foreground)" = KeyloomTargetWindow ] || fail "the hint took the foreground: $(driver foreground)"
: >"$work/seen"
wait "$hint_pid" || fail "the hint's target failed"
driver hidden KeyloomHint || fail "the hint stayed after the pair"
composed hint || fail "with the hint shown, Ctrl, e, ' did not type é"
ok "the hint after Ctrl, e ($hint) leaves the foreground to the target and goes with the pair"

# The tooltip while a sequence is open; the target waits for the look.
type_in_target tooltip <<EOF &
focus
ctrl
signal tapped
await looked
tap e quote
idle 500
EOF
target_pid=$!
until_output "" bash -c "[ -e '$work/tapped' ] || echo waiting" || fail "the target did not tap Ctrl"
until_output "Keyloom: composing" driver title KeyloomTray
composing=$?
: >"$work/looked"
wait "$target_pid" || fail "the tooltip target failed"
[ "$composing" -eq 0 ] || fail "the state inside a sequence is not composing"
until_output "Keyloom: on" driver title KeyloomTray || fail "the state did not return to on"
ok "the icon shows composing between the Ctrl tap and the pair"

type_in_target command-hh <<EOF
focus
ctrl
tap h h
idle 500
EOF
driver wait KeyloomSequences visible >/dev/null || fail "H H did not bring the Sequences window up"
ok "H H opens the Sequences window"

# The bundled Unicode table's pairs are listed after the translation table's:
# those of ≠, a character no ANSI code page has.
want=$(grep -c ' U+2260 ' unicode-default.txt)
[ "$want" -gt 0 ] || fail "the bundled Unicode table has no ≠"
[ "$(driver search "≠")" = "$want" ] || fail "the search ≠ does not keep the $want pairs of the Unicode table"
driver search "" >/dev/null
ok "the Unicode table's pairs are listed: ≠ from $want pairs"

# Plain lookup over the bundled table, which keyloom-table checks clean:
# exactly its entries are reached, each by its own pair.
entries=$(wine ./keyloom-table.exe check default-1252.txt | tr -d '\r' |
  sed -n 's/.*: \([0-9]*\) entries, 0 problems, 0 notes (plain lookup)$/\1/p')
[ -n "$entries" ] || fail "keyloom-table.exe did not check the bundled table clean"
macros=$(sed -n '/^\[macros\]/,/^\[/p' default.ini | grep -c '=')
# The reload that keeping the window's size set off (Wine tells of a change
# in the folder two or three seconds late) found no change.
until_output "" past KeyloomReads "$reads_before_size" ||
  fail "writing window-size.txt set off no reload"
[ -z "$(driver notice)" ] || fail "keeping the window's size showed a notification: $(driver notice)"
ok "the window's size $first_size is kept in window-size.txt, which reloads nothing"
sed -i 's/^AllowReversed=1/AllowReversed=0/' "$user_ini"
printf '%s\n' '[unicode]' 'file=none' >>"$user_ini"  # the translation table alone
# Four commands, and the rule for a character by its code point.
until_output "$((entries + 5 + macros))" driver count ||
  fail "after the edit the list does not hold $entries pairs, 4 commands, the code point's rule and $macros macros"
[ "$(driver notice)" = "The settings were read again and are in use." ] || fail "the reload was not confirmed"
ok "editing keyloom.ini reloads it: $entries pairs, 4 commands, the code point's rule, $macros macros; a notification confirms it"

reads_before_hint=$(driver number KeyloomReads)
sed -i 's/^ComposeHint=1/ComposeHint=0/' "$user_ini"
until_output "" past KeyloomReads "$reads_before_hint" ||
  fail "ComposeHint=0 was not read"
hint_run no-hint
# What the library told of the first key is posted before the target goes
# on: once the tray program has handled what was posted before the ping, a
# hint it were to show would be up.
driver ping || fail "the tray program did not answer"
driver hidden KeyloomHint || fail "ComposeHint=0 still shows the hint"
: >"$work/seen"
wait "$hint_pid" || fail "the target failed"
composed no-hint || fail "without the hint, Ctrl, e, ' did not type é"
sed -i 's/^ComposeHint=0/ComposeHint=1/' "$user_ini"
ok "ComposeHint=0: no hint"

# What the search keeps, counted from the table's entries.
# count_entries keys PAIR: the entries of those keys, in either case;
# count_entries result: the entries that type é.
count_entries() { python3 - "$@" <<'EOF'
import sys
text = open("default-1252.txt", "rb").read().rstrip(b"\r\n")
entries = [text[i:i + 3] for i in range(0, len(text) - 2, 3)]
if sys.argv[1] == "keys":
    print(sum(e[:2].decode("latin-1").lower() == sys.argv[2] for e in entries))
else:
    print(sum(e[2] == 0xE9 for e in entries))
EOF
}
keys_kept=$(count_entries keys "e'")
[ "$keys_kept" -gt 0 ] || fail "the bundled table has no pair of e and '"
[ "$(driver search "e'")" = "$keys_kept" ] || fail "the search e' does not keep the $keys_kept pairs of e and '"
chars_kept=$(count_entries result)
[ "$chars_kept" -gt 0 ] || fail "the bundled table has no pair for é"
[ "$(driver search "é")" = "$chars_kept" ] || fail "the search é does not keep the $chars_kept pairs that type it"
[ "$(driver search "")" = "$((entries + 5 + macros))" ] || fail "an empty search does not show every row"
ok "the search filters by keys (e': $keys_kept rows) and by character (é: $chars_kept rows)"

# The keyboard: typing into the search box, Down into the list, Esc closes.
keys_kept=$(count_entries keys "o/")
driver search "" >/dev/null
driver type KeyloomSequences "o/" || fail "cannot type into the Sequences window"
until_output "$keys_kept" driver count || fail "typing o/ into the search box does not keep the $keys_kept pairs of o and /"
[ "$(driver focus KeyloomSequences)" = 101 ] || fail "the search box does not have the focus"
driver type KeyloomSequences "{down}"
[ "$(driver focus KeyloomSequences)" = 102 ] || fail "Down in the search box did not move to the list"
for id in 103 104 101; do  # Type it, Copy, and round to the search box
  driver type KeyloomSequences "{tab}"
  [ "$(driver focus KeyloomSequences)" = $id ] || fail "Tab did not move on to control $id"
done
driver type KeyloomSequences "{down}{ctrl+c}"
[ "$(driver clipboard)" = "$(driver text KeyloomSequences 105)" ] || fail "Ctrl+C in the list did not copy the character"
[ -n "$(driver clipboard)" ] || fail "the selected row shows no character"
driver search "no such thing" >/dev/null
case "$(driver text KeyloomSequences 106)" in "No sequence matches"*"no such thing"*) ;;
  *) fail "a search that keeps nothing does not say so: $(driver text KeyloomSequences 106)" ;; esac
driver type KeyloomSequences "{esc}"
driver hidden KeyloomSequences || fail "Esc did not close the Sequences window"
ok "typed into the search box, the list follows ($keys_kept rows for o/); Down, Tab and Esc move and close; Ctrl+C copies; no match is said"

# Enter on a row types it into the window that was in front, and closes the
# list: a character, and a macro (M M selects the first, sg).
type_row() {
  local name="$1" keys="$2" row="$3"
  rm -f "$work/opened" "$work/typed"
  printf '%s\n' "translate on" focus ctrl "tap $keys" "signal opened" "await typed" "idle 500" | type_in_target "$name" &
  local target_pid=$!
  until_output "" bash -c "[ -e '$work/opened' ] || echo waiting" || fail "the target did not open the list"
  driver wait KeyloomSequences visible >/dev/null || fail "$keys did not open the list"
  sleep 0.3
  driver type KeyloomSequences "$row{enter}" || fail "cannot type into the list"
  driver hidden KeyloomSequences || fail "Enter did not close the list"
  until_output "" bash -c "grep -q ' WM_CHAR $want ' '$work/$name.log' || echo waiting"
  local typed=$?
  : >"$work/typed"
  wait "$target_pid" || fail "the target $name failed"
  return "$typed"
}
want=e9 type_row type-character "h h" "é" || fail "Enter on é did not type it into the window in front before"
want=42 type_row type-macro "m m" "" || fail "Enter on the macro sg did not play it (no B of Best regards)"
ok "Enter types the row's character, or plays its macro, into the window in front before, and closes the list"

# A macro plays as the library plays it in the program it goes to: where the
# target has the Compatibility value 1, the Enter in a macro's text arrives
# as a key press (WM_KEYDOWN 0d) instead of a typed character (VK_PACKET).
cp "$user_ini" "$work/before-compat.ini"
printf '[Compatibility]\r\nkeyloom-target.exe=1\r\n' >"$roaming/Keyloom/compat.ini"
sed -i -e 's/^;CompatibilityFile=compat.ini$/CompatibilityFile=compat.ini/' \
  -e 's/^sg=Best regards, A. N. Other$/&\nzq=x\\x0dy\nzw=a{wait 40}b/' "$user_ini"
until_output "$((entries + 5 + macros + 2))" driver count || fail "the macros zq, zw and the compatibility file were not read"
want=79 type_row type-compat "h h" "zq" || fail "Enter on the macro zq did not play it (no y)"
grep -q ' WM_KEYDOWN 0d ' "$work/type-compat.log" ||
  fail "the macro's Enter did not arrive as a key press in a program with the value 1 (record in $work/type-compat.log)"
# Starts the target NAME, which opens the list with H H and then waits for
# the signal typed, and plays the macro zw (a, a pause of 4 s, b) from the
# list into it; the target's pid in zw_pid. Returns once the target has the a.
play_zw() {
  local name="$1"
  rm -f "$work/opened" "$work/typed"
  printf '%s\n' "translate on" focus ctrl "tap h h" "signal opened" "await typed" "idle 500" | type_in_target "$name" &
  zw_pid=$!
  until_output "" exists "$work/opened" || fail "the target did not open the list"
  driver wait KeyloomSequences visible >/dev/null || fail "H H did not open the list"
  sleep 0.3
  driver type KeyloomSequences "zw{enter}" || fail "cannot type into the list"
  until_output "" typed_in "$name" 61 || fail "Type it on zw typed no a"
}
# Type it plays on a thread of its own: while the macro zw waits 4 s between
# its a and its b, the program answers (the ping comes back before the b).
play_zw type-paused
paused_pid=$zw_pid
driver ping || fail "the program did not answer while the macro zw paused"
grep -q ' WM_CHAR 62 ' "$work/type-paused.log" && fail "the program answered only after the macro's pause: it played on its window's thread"
until_output "" typed_in type-paused 62 || fail "Type it on zw typed no b after its pause"
: >"$work/typed"
wait "$paused_pid" || fail "the target type-paused failed"
ok "Type it plays a macro by the target's Compatibility value: with 1, its Enter is a key press; the program answers through a macro's pause"
# Type it types only into the window it was made for: when another window
# comes to the front during zw's pause, the b is typed nowhere. The check
# waits until the row has been played to its end (KeyloomPlayed).
played_past() { [ "$(driver number KeyloomPlayed KeyloomSequences)" -gt "$1" ] 2>/dev/null || echo waiting; }
played=$(driver number KeyloomPlayed KeyloomSequences)
rm -f "$work/front"
play_zw type-left
left_pid=$zw_pid
printf '%s\n' "translate on" focus "signal front" "await typed" "idle 500" | type_in_target type-elsewhere &
elsewhere_pid=$!
until_output "" exists "$work/front" || fail "the other window did not come to the front"
until_output "" played_past "$played" || fail "Type it did not end the row zw"
grep -q ' WM_CHAR 62 ' "$work/type-left.log" && fail "the b of zw was typed into the window left during its pause"
grep -q ' WM_CHAR 62 ' "$work/type-elsewhere.log" && fail "the b of zw was typed into the window in front after its pause"
: >"$work/typed"
wait "$left_pid" || fail "the target type-left failed"
wait "$elsewhere_pid" || fail "the target type-elsewhere failed"
ok "Type it types only into the window it was made for: the rest of zw goes once another window is in front"

cp "$work/before-compat.ini" "$user_ini"
driver search "" >/dev/null  # the search zq keeps no row once the macro has gone
until_output "$((entries + 5 + macros))" driver count || fail "keyloom.ini as it was before was not read"

type_in_target command-mm <<EOF
focus
ctrl
tap m m
idle 500
EOF
driver wait KeyloomSequences visible >/dev/null || fail "M M did not bring the Sequences window up"
until_output "$((entries + 5))" driver selected || fail "M M did not select the first macro"
ok "M M opens it at the macros"

# The user's own sequences, edited in the Sequences window: Add picks the
# character the search selected and takes the keys typed into its field,
# the conflicts show as they are typed, Save writes compose.txt in place
# (every other byte kept, in the file's own line ends), the folder's watch
# reads it again, the list marks the sequence and Mine only shows it alone,
# a target types it, Edit changes it and Delete removes it.
own_file="$roaming/Keyloom/compose.txt"
# Waits until the settings have been read after the count it is given.
reads_after() { until_output "" past KeyloomReads "$1" || fail "$2"; }
reads=$(driver number KeyloomReads)
printf '# my sequences\r\n' >"$own_file"
reads_after "$reads" "writing compose.txt set off no reload"
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
driver press KeyloomSequences 108 || fail "no Mine only"
[ "$(driver count)" = 0 ] || fail "Mine only shows rows before there is any sequence of the user's"
driver press KeyloomSequences 108
[ "$(driver enabled KeyloomSequences 110)$(driver enabled KeyloomSequences 111)" = 00 ] ||
  fail "Edit and Delete are there for a row that is not the user's"
[ "$(driver search "é")" -gt 0 ] || fail "the search é keeps nothing"
driver press KeyloomSequences 109 || fail "Add cannot be pressed"
driver wait KeyloomSequenceEditor visible >/dev/null || fail "Add opened no editor"
[ "$(driver text KeyloomSequenceEditor 122)" = "é" ] || fail "the editor did not take the character the search selected"
driver type KeyloomSequenceEditor "zq" || fail "cannot type into the key field"
until_output "Nothing is in the way." driver text KeyloomSequenceEditor 123 ||
  fail "typed keys z q, the editor shows: $(driver text KeyloomSequenceEditor 123)"
driver set KeyloomSequenceEditor 121 "e'"
[ "$(driver text KeyloomSequenceEditor 123)" = "Keyloom's e ' (é) gives way to it." ] ||
  fail "the editor does not show that e ' of the translation table gives way: $(driver text KeyloomSequenceEditor 123)"
driver set KeyloomSequenceEditor 121 "z q"
reads=$(driver number KeyloomReads)
driver press KeyloomSequenceEditor 1 || fail "Save cannot be pressed"
driver hidden KeyloomSequenceEditor || fail "Save left the editor open"
printf '# my sequences\r\n<Multi_key> <z> <q> : "é"\r\n' | cmp -s - "$own_file" ||
  fail "compose.txt after Add: $(od -c "$own_file" | head)"
reads_after "$reads" "saving the sequence set off no reload"
driver press KeyloomSequences 108
until_output 1 driver count || fail "Mine only does not show the added sequence alone"
case "$(driver text KeyloomSequences 106)" in *"z q"*"your own"*) ;;
  *) fail "the added sequence is not marked as the user's: $(driver text KeyloomSequences 106)" ;; esac
driver close KeyloomSequences
printf '%s\n' focus ctrl "tap z q" "chars 1" | type_in_target own
grep -q ' WM_CHAR e9 ' "$work/own.log" || fail "Ctrl, z, q did not type the user's é"
ok "Add: the character the search picked, keys typed, conflicts shown, compose.txt written in place; marked, shown alone, typed"

driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
until_output 1 driver count || fail "Mine only did not stay on"
driver press KeyloomSequences 110 || fail "Edit cannot be pressed for the user's sequence"
driver wait KeyloomSequenceEditor visible >/dev/null || fail "Edit opened no editor"
[ "$(driver text KeyloomSequenceEditor 121)" = "z q" ] || fail "Edit did not show the keys z q"
[ "$(driver text KeyloomSequenceEditor 123)" = "Nothing is in the way." ] ||
  fail "the sequence edited conflicts with itself: $(driver text KeyloomSequenceEditor 123)"
driver set KeyloomSequenceEditor 122 "é é"
reads=$(driver number KeyloomReads)
driver press KeyloomSequenceEditor 1 || fail "Save cannot be pressed"
printf '# my sequences\r\n<Multi_key> <z> <q> : "é é"\r\n' | cmp -s - "$own_file" ||
  fail "compose.txt after Edit: $(od -c "$own_file" | head)"
reads_after "$reads" "saving the edited sequence set off no reload"
until_output "Ctrl, then z q types é é (your own)" driver text KeyloomSequences 106 ||
  fail "the list does not show the edited sequence: $(driver text KeyloomSequences 106)"
reads=$(driver number KeyloomReads)
driver press KeyloomSequences 111 || fail "Delete cannot be pressed"
reads_after "$reads" "deleting the sequence set off no reload"
printf '# my sequences\r\n' | cmp -s - "$own_file" || fail "compose.txt after Delete: $(od -c "$own_file" | head)"
until_output 0 driver count || fail "Mine only still shows the deleted sequence"
driver press KeyloomSequences 108
driver close KeyloomSequences
rm -f "$own_file"
ok "Edit writes the line anew in place, Delete removes it, and the list follows"

# With xcompose=yes the profile's .XCompose is read too, and a save there
# reads the settings again; its sequences are shown, not edited.
xcompose="$(dirname "$(dirname "$roaming")")/.XCompose"
reads=$(driver number KeyloomReads)
printf '<Multi_key> <x> <c> : "one"\n' >"$xcompose"
printf '%s\n' '[unicode]' 'xcompose=yes' >>"$user_ini"
reads_after "$reads" "xcompose=yes set off no reload"
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
driver search "" >/dev/null
driver press KeyloomSequences 108
until_output "Ctrl, then x c types one (your own)" driver text KeyloomSequences 106 ||
  fail "the .XCompose's sequence is not listed as the user's: $(driver text KeyloomSequences 106)"
[ "$(driver enabled KeyloomSequences 110)" = 0 ] || fail "Edit is there for a sequence of the .XCompose"
reads=$(driver number KeyloomReads)
printf '<Multi_key> <x> <c> : "two"\n' >"$xcompose"
reads_after "$reads" "saving the .XCompose set off no reload"
until_output "Ctrl, then x c types two (your own)" driver text KeyloomSequences 106 ||
  fail "the .XCompose's change did not reach the list: $(driver text KeyloomSequences 106)"
driver press KeyloomSequences 108
driver close KeyloomSequences
sed -i '/^xcompose=yes$/d' "$user_ini"
rm -f "$xcompose"
ok "xcompose=yes reads the profile's .XCompose, and its save reloads"

# Another compose key: the line above the list and the details name it.
grep -q '^ComposeKey=ctrl$' "$user_ini" || fail "keyloom.ini has no ComposeKey=ctrl to change"
reads=$(driver number KeyloomReads)
sed -i 's/^ComposeKey=ctrl$/ComposeKey=capslock/' "$user_ini"
reads_after "$reads" "ComposeKey=capslock set off no reload"
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
until_output "Any character: Caps Lock, 0 x, its code point in hex, Space." driver text KeyloomSequences 107 ||
  fail "the line above the list does not name Caps Lock: $(driver text KeyloomSequences 107)"
driver search "e'" >/dev/null
case "$(driver text KeyloomSequences 106)" in "Caps Lock, then "[eE]" ' types "*) ;;
  *) fail "the details do not name Caps Lock: $(driver text KeyloomSequences 106)" ;; esac
reads=$(driver number KeyloomReads)
sed -i 's/^ComposeKey=capslock$/ComposeKey=ctrl/' "$user_ini"
reads_after "$reads" "ComposeKey=ctrl set off no reload"
until_output "Any character: Ctrl, 0 x, its code point in hex, Space." driver text KeyloomSequences 107 ||
  fail "the line above the list does not name Ctrl again: $(driver text KeyloomSequences 107)"
driver close KeyloomSequences
ok "ComposeKey=capslock: the Sequences window's details and its code point line say Caps Lock, and Ctrl again after"

# A broken file: the old table stays, and the error shows once.
cp "$user_ini" "$work/good.ini"
{
  sed -e 's/^IgnoreCase=0$/Bogus=1/' "$work/good.ini"
  printf '%s\n' '[table]' "text=e'\\xe8"
} >"$user_ini"
box=$(driver box) || fail "a broken keyloom.ini showed no box"
case "$box" in *keyloom.ini:*) ;; *) fail "the box does not name the file and line: $box" ;; esac
echo "; saved again" >>"$user_ini"
sleep 1.5  # past the reload's settling time, so that this save is read on its own
driver nobox || fail "the same error showed a second box"
type_in_target broken <<<"$compose_e_acute"
composed broken || fail "after a broken file Ctrl, e, ' no longer types é"
ok "a broken file keeps the table in force and reports once: $(echo "$box" | head -n 1 | cut -c 1-90)..."
cp "$work/good.ini" "$user_ini"

# A full-screen window in front: the program pauses exactly when the shell
# reports a full-screen program or a presentation, which Wine may never do.
rm -f "$work/covering"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
printf '%s\n' focus "signal covering" "await uncover" | type_in_target full-screen --pos 0,0 --size "$screen_w,$screen_h" &
full_pid=$!
until_output "" bash -c "[ -e '$work/covering' ] || echo waiting" || fail "the full-screen window did not come up"
# Past the program's next look at the shell but one (the first may have come
# just before the window).
looks=$(driver number KeyloomLooks)
until_output "" past KeyloomLooks "$((looks + 1))" || fail "the program does not look at the shell"
shell=$(driver shell-state) || fail "the shell does not say what is in front"
case "$shell" in 3 | 4) want="Keyloom: paused while a full-screen program is in front" ;; *) want="Keyloom: on" ;; esac
until_output "$want" driver title KeyloomTray || fail "with the shell reporting $shell, the state is not \"$want\""
: >"$work/uncover"
wait "$full_pid" || fail "the full-screen window failed"
until_output "Keyloom: on" driver title KeyloomTray || fail "the pause did not end with the full-screen window"
ok "a full-screen window in front, the shell reporting $shell: \"$want\" (the decision itself: tray_state_test)"

driver menu enabled
until_output "Keyloom: off" driver title KeyloomTray || fail "Enabled did not switch off"
type_in_target disabled <<<"$compose_e_acute"
composed disabled && fail "switched off, Ctrl, e, ' still typed é"
grep -q " WM_KEYDOWN 45 " "$work/disabled.log" || fail "switched off, the key e did not reach the target"
driver menu enabled
until_output "Keyloom: on" driver title KeyloomTray || fail "Enabled did not switch on"
type_in_target enabled <<<"$compose_e_acute"
composed enabled || fail "switched on again, Ctrl, e, ' did not type é"
ok "Enabled off stops composing, on restores it"

driver menu about
about=$(driver box) || fail "About showed no box"
case "$about" in *"Keyloom32 v2.01 for Win95"* | *"Keyloom64 v2.01 for Win64"*) ;; *) fail "About does not name the library: $about" ;; esac
case "$about" in *"Keyloom's own table for code page 1252 (Western European)"*) ;; *) fail "About does not say which table: $about" ;; esac
case "$about" in *"Keyloom works in "[36][24]"-bit programs"* | *"Keyloom works in 32-bit and 64-bit programs"*) ;; *) fail "About does not say which programs are served: $about" ;; esac
case "$about" in *"The settings are in "*"keyloom.ini."*) ;; *) fail "About does not say where the settings are: $about" ;; esac
ok "About says in words what serves which programs, which table and where the settings are"

driver menu edit
driver wait Notepad visible >/dev/null || fail "Edit settings opened no editor"
until_output "keyloom.ini - Notepad" driver title Notepad || fail "the editor shows another file"
driver close Notepad
driver gone Notepad || fail "the editor did not close"
ok "Edit settings opens keyloom.ini in an editor"

driver menu startup
until_output "ok" bash -c "wine reg query '$run_key' /v Keyloom 2>/dev/null | grep -qi 'keyloom.exe\"' && echo ok" ||
  fail "Start with Windows wrote no Run value"
driver menu startup
until_output "gone" bash -c "wine reg query '$run_key' /v Keyloom >/dev/null 2>&1 || echo gone" ||
  fail "Start with Windows did not remove the Run value"
ok "Start with Windows writes and removes its Run value"

driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
driver size KeyloomSequences 640 420
driver close KeyloomSequences
driver hidden KeyloomSequences || fail "the Sequences window did not close"
wine ./keyloom.exe >"$work/second.log" 2>&1 || fail "the second keyloom.exe exited with $?"
driver wait KeyloomSequences visible >/dev/null || fail "a second start did not raise the first one's window"
[ "$(driver windows | grep -c '^KeyloomTray ')" -eq 1 ] || fail "two tray programs run"
ok "a second start exits and raises the first"

driver menu exit
for ((i = 0; i < 100; i++)); do kill -0 "$keyloom_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$keyloom_pid" 2>/dev/null && fail "keyloom.exe still runs after Exit"
wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
driver windows | grep -q '^__winex11_standalone_tray .* visible ' && fail "the icon stayed after Exit"
type_in_target after-exit <<<"$compose_e_acute"
composed after-exit && fail "after Exit, Ctrl, e, ' still typed é"
ok "Exit leaves no hook and no icon"

wine ./keyloom.exe >"$work/again.log" 2>&1 &
keyloom_pid=$!
until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not start again"
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
[ "$(driver size KeyloomSequences)" = "640 420" ] || fail "the Sequences window did not keep its size"
driver menu exit
wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
grep -qx "SequencesSize=640x420" <(tr -d '\r' <"$size_file") || fail "window-size.txt does not hold 640x420: $(cat "$size_file")"
cmp -s "$work/good.ini" "$user_ini" || fail "keeping the size changed keyloom.ini: $(diff "$work/good.ini" "$user_ini")"
ok "the Sequences window keeps its size from one start to the next, in window-size.txt"

# An older keyloom.exe kept the size in a [window] section that it appended
# to keyloom.ini: a start moves the size into window-size.txt and leaves
# keyloom.ini as it was before.
rm -f "$size_file"
printf '\n%s\n[window]\nSequencesSize=700x500\n' "; keyloom.exe keeps the size of its Sequences window here." |
  cat "$work/good.ini" - >"$user_ini"
wine ./keyloom.exe >"$work/moved.log" 2>&1 &
keyloom_pid=$!
until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not start on with an older [window] section"
cmp -s "$work/good.ini" "$user_ini" || fail "the [window] section did not leave keyloom.ini: $(diff "$work/good.ini" "$user_ini")"
grep -qx "SequencesSize=700x500" <(tr -d '\r' <"$size_file") || fail "the older size is not in window-size.txt: $(cat "$size_file")"
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "Sequences... did not open the window"
[ "$(driver size KeyloomSequences)" = "700 500" ] || fail "the Sequences window did not take the older size"
driver menu exit
wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
ok "an older keyloom.ini's [window] section moves into window-size.txt, and keyloom.ini is as it was before it"

# An update over settings that name no compatibility file gives them the
# bundled one; settings that name one of their own stay as they are.
grep -v '^CompatibilityFile=' "$work/good.ini" >"$work/no-compat.ini"
for case in none own; do
  rm -f "$roaming/Keyloom/compat.ini" "$roaming/Keyloom/mine.ini"
  if [ "$case" = none ]; then
    cp "$work/no-compat.ini" "$user_ini"
  else
    sed 's/^\[options\]/[options]\nCompatibilityFile=mine.ini/' "$work/no-compat.ini" >"$user_ini"
    printf '[Compatibility]\nGAME.EXE=8\n' >"$roaming/Keyloom/mine.ini"
  fi
  cp "$user_ini" "$work/before-$case.ini"
  wine ./keyloom.exe >"$work/update-$case.log" 2>&1 &
  keyloom_pid=$!
  until_output "Keyloom: on" driver title KeyloomTray || fail "keyloom.exe did not start on after an update ($case)"
  driver menu exit
  wait "$keyloom_pid" || fail "keyloom.exe exited with $?"
  if [ "$case" = none ]; then
    grep -qx "CompatibilityFile=compat.ini" <(tr -d '\r' <"$user_ini") || fail "the update did not name compat.ini"
    cmp -s "$roaming/Keyloom/compat.ini" compat.ini || fail "the update did not put the bundled compat.ini beside keyloom.ini"
    diff <(grep -v '^CompatibilityFile=' "$user_ini") "$work/no-compat.ini" >/dev/null ||
      fail "the update changed more than the one line: $(diff "$work/before-$case.ini" "$user_ini")"
  else
    cmp -s "$work/before-$case.ini" "$user_ini" || fail "the update changed settings that name their own file"
    [ -e "$roaming/Keyloom/compat.ini" ] && fail "the update copied compat.ini beside settings that name their own"
  fi
done
ok "an update names the bundled compat.ini where the settings named none, and keeps the user's own"
[ -s "$work/keyloom.err" ] && { echo "stderr of keyloom.exe:"; cat "$work/keyloom.err"; }
echo "($((SECONDS - started)) s)"
