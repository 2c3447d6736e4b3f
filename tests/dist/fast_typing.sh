#!/usr/bin/env bash
# Fast typing through the installed keyloom.exe after an update over its
# running copy, in use as a user has it, under Wine in a prefix of its own
# and, where one is installed, under a window manager (openbox), as a
# desktop has one:
#   1. installed and started; the installer again, silent, as an update: it
#      ends the running program and starts the new one;
#   2. the hint shown (Ctrl and e in a target), the Sequences window opened
#      and closed, a console typed into through the low-level path (Ctrl, e,
#      ' echoed as é);
#   3. keyloom-fast-typing.exe of each width types 12 lines (1344
#      keystrokes, 96 gestures: pairs whose second key takes Shift, a pair of
#      the Unicode table, ø, a character by its code point, a capital just
#      before a gesture) into the Notepad of its width at 5 ms a keystroke,
#      every second line with the keys rolled as a fast typist's are (each
#      key still down 2 ms after the next went down, Shift let go after the
#      next key or the Ctrl tap, a gesture's last key still down as the next
#      letter goes down, in every fourth line with nothing but Shift's
#      release between): the text must be exactly the expected one, and no
#      modifier down in Notepad's thread afterwards.
#   fast_typing.sh DIST WIN32_BUILD WIN64_BUILD WORK
dist=$(realpath "$1"); work=$(realpath -m "$4")
declare -A builds=([32]="$(realpath -m "$2")" [64]="$(realpath -m "$3")")
source "$(dirname "$0")/wine_common.sh"

dist_session "fast-typing"
prefix_paths
installer=$(ls "$dist"/keyloom-*-setup.exe)
main=$(awk '$1 == "main" { print $2 }' "$tree/dist/manifest.txt")
driver() { (cd "${builds[32]}" && wine ./keyloom-tray-driver.exe "$@") 2>/dev/null | tr -d '\r'; }
console() { (cd "${builds[32]}" && wine ./keyloom-console-driver.exe "$@") 2>/dev/null | tr -d '\r'; }
tray_on() { until_output "Keyloom: on" driver title KeyloomTray; }
# Prints nothing once FILE exists.   exists FILE
exists() { [ -e "$1" ] || echo waiting; }
# Prints nothing once the console shows a line that is TEXT.   echoed TEXT
echoed() { console read | grep -qxF "$1" || echo waiting; }
# Prints nothing once the typist's log LOG says its Notepad has the focus.   focused LOG
focused() { grep -q '^ok   the text control has the keyboard focus' "$1" || echo waiting; }
# Prints nothing once a window manager holds the display.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || echo waiting; }
if command -v openbox >/dev/null; then
  openbox >"$session/openbox.log" 2>&1 &
  wm=openbox
  until_output "" managed || fail "openbox did not come up"
else
  wm="no window manager: openbox is not installed"
fi

# 1. Installed, started, updated over the running copy.
timeout 120 wine "$installer" /S >"$session/setup.log" 2>&1 || fail "the installer failed"
(cd "$inst" && exec wine "./$main") >"$session/keyloom.log" 2>&1 &
tray_on || fail "the installed $main did not come up on"
timeout 120 wine "$installer" /S >"$session/update.log" 2>&1 || fail "the update failed"
tray_on || fail "the update did not start $main again"
echo "ok: installed, updated over the running $main, which runs again ($wm)"

# 2 and 3 with the programs of the width BITS: the hint in a target of that
# width, the Sequences window, a console, then fast into the Notepad of that
# width.   used_then_fast BITS
used_then_fast() {
  local width="$1" notepad hint_target code what
  rm -f "$session/first" "$session/seen"
  printf '%s\n' focus ctrl "tap e" "signal first" "await seen" "tap quote" "idle 300" >"$session/hint.script"
  (cd "${builds[$width]}" && timeout 120 wine ./keyloom-target.exe --title hint --signals "$(winpath "$session")" \
    "$(winpath "$session/hint.script")") >"$session/hint-$width.record" 2>&1 &
  hint_target=$!
  until_output "" exists "$session/first" || fail "the $width-bit target did not type its first key"
  driver wait KeyloomHint visible >/dev/null || fail "no hint after Ctrl and e in the $width-bit target"
  : >"$session/seen"
  wait "$hint_target" || fail "the hint's target failed"
  grep -q 'WM_CHAR e9' "$session/hint-$width.record" || fail "with the hint shown, Ctrl, e, ' did not type é"
  driver menu sequences
  driver wait KeyloomSequences visible >/dev/null || fail "no Sequences window"
  driver close KeyloomSequences
  driver hidden KeyloomSequences || fail "the Sequences window did not close"
  # One console for both rounds: the driver types into the first it finds.
  [ -n "$(driver windows | grep '^WineConsoleClass ')" ] || wine wineconsole 'C:\windows\syswow64\cmd.exe' >/dev/null 2>&1 &
  console wait >/dev/null || fail "no console came up"
  console type c l s enter e c h o space ctrl e quote enter || fail "could not type into the console"
  until_output "" echoed "é" || fail "the console did not echo é: $(console read)"
  echo "ok: the hint shown in a $width-bit target, the Sequences window opened and closed, é typed into a console"
  [ "$width" = 32 ] && notepad='C:\windows\system32\notepad.exe' || notepad='C:\windows\notepad.exe'
  # The pointer in a corner, away from the windows that come and go (the
  # hint, Notepad): when the pointer enters one of its windows, Wine takes
  # the state of Shift, Ctrl and Alt from the X server (KeymapNotify), which
  # knows nothing of keys typed through SendInput, so a Shift held that way
  # was let go (JUMPS typed as jUMPS, in about one run in six).
  xdotool mousemove 0 0 || fail "could not move the pointer aside"
  if [ "${KEYLOOM_FAST_BY:-}" = xdotool ]; then
    # Through the X display, as a keyboard's keys come.
    local words
    mapfile -t words < <(cd "${builds[$width]}" && wine ./keyloom-fast-typing.exe --xdotool 7 | tr -d '\r')
    (cd "${builds[$width]}" && timeout 180 wine ./keyloom-fast-typing.exe "$notepad" Notepad 7 0) \
      >"$session/fast-$width.log" 2>&1 &
    local typist=$!
    until_output "" focused "$session/fast-$width.log" || fail "no Notepad to type into: $(cat "$session/fast-$width.log")"
    what="784 keystrokes with 56 gestures through the X display at 5 ms a keystroke"
    xdotool "${words[@]}"
    wait "$typist"
  else
    what="1344 keystrokes with 96 gestures at 5 ms a keystroke, every second line rolled,"
    (cd "${builds[$width]}" && timeout 180 wine ./keyloom-fast-typing.exe "$notepad" Notepad 12 5 2) \
      >"$session/fast-$width.log" 2>&1
  fi
  code=$?
  tr -d '\r' <"$session/fast-$width.log" | sed "s/^/  $width-bit Notepad: /"
  [ "$code" = 0 ] || fail "typed fast into the $width-bit Notepad, the text or the modifiers were not as typed"
  echo "ok: $what typed exactly into the $width-bit Notepad, no modifier left down"
}

# With the helper of the other width (when the release has one), Wine serves
# only its width (the hook installed last): the other width's programs are
# typed into with that width alone chosen, after a restart (Widths is read at
# the start).
helper=$(cd "$inst" && ls keyloom-helper*.exe 2>/dev/null | head -n 1)
if [ -n "$helper" ]; then
  served=${helper#keyloom-helper}; served=${served%.exe}
  used_then_fast "$served"
  other=$((96 - served))
  driver menu exit
  driver gone KeyloomTray || fail "$main did not exit"
  sed -i "s/^;* *Widths=.*/Widths=$other/" "$roaming/Keyloom/keyloom.ini"
  grep -qx "Widths=$other" "$roaming/Keyloom/keyloom.ini" || fail "the settings name no Widths= to choose"
  (cd "$inst" && exec wine "./$main") >"$session/keyloom-$other.log" 2>&1 &
  tray_on || fail "$main did not come up on with Widths=$other"
  used_then_fast "$other"
else
  used_then_fast 32
fi
driver menu exit
driver gone KeyloomTray || fail "$main did not exit"
