#!/usr/bin/env bash
# The controller's low-level path under Wine, on a virtual display of its own:
#
#   run-low-level-test.sh BUILD_DIR console ctl|tray 32|64
#       keyloom-ctl (ctl) or keyloom.exe (tray) with low-level/console.ini, and
#       `wineconsole cmd` with the cmd.exe of that width: typed into with
#       SendInput, its screen read back (AttachConsole, ReadConsoleOutputCharacterW)
#   run-low-level-test.sh BUILD_DIR listed
#       keyloom-ctl with Notepad listed with the Compatibility value 4: Notepad
#       composes through the low-level path while the library, loaded there,
#       hands every key on
#   run-low-level-test.sh BUILD_DIR terminal
#       keyloom-ctl with LowLevel=auto and a window of Windows Terminal's class
#       in a program of its name: served by the path's SendInput, the
#       library standing aside there
#   run-low-level-test.sh BUILD_DIR all
#       keyloom-ctl with LowLevel=all: Notepad and WordPad compose, and the
#       library is loaded in neither (no library hook is installed)
#   run-low-level-test.sh BUILD_DIR off
#       keyloom-ctl with Notepad given the Compatibility value 12 (4 and 8:
#       Keyloom off there), with LowLevel=auto and with all: the gestures'
#       keys arrive in Notepad as typed
#
# The macro order cases go through the path in run-test.sh's macro-order
# low-level.
#
# Work files go to BUILD_DIR/wine-work/low-level-<test>/.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/session.sh"

usage() { echo "usage: run-low-level-test.sh BUILD_DIR console ctl|tray 32|64 | listed | terminal | all | off" >&2; exit 2; }
[ $# -ge 2 ] || usage
build=$(realpath "$1")
mode="$2"
case "$#:$mode:${3:-}:${4:-}" in 4:console:ctl:32 | 4:console:ctl:64 | 4:console:tray:32 | 4:console:tray:64 | 2:listed:: | 2:terminal:: | 2:all:: | 2:off::) ;; *) usage ;; esac
work="$build/wine-work/low-level-$mode${3:+-$3-$4}"
rm -rf "$work"
session_start "$build" "$work" || { echo "FAIL: no Wine session" >&2; exit 1; }
started=$SECONDS
# Keyloom and the settings under a folder that no code page spells: the
# console writer starts from there, and the compatibility files have a path
# that only the Unicode block's wide field can name. The test's programs run
# beside Keyloom.
home="$work/$SESSION_ODD_NAME"
bin="$home/Keyloom"
session_copy_keyloom "$build" "$bin" || { echo "FAIL: cannot copy Keyloom to $bin" >&2; exit 1; }
cp "$build/keyloom-console-driver.exe" "$build/keyloom-notepad.exe" "$build/keyloom-tray-driver.exe" "$bin/" || exit 1
cd "$bin" || exit 1

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/*.err; do [ -s "$log" ] && { echo "== $log" >&2; cat "$log" >&2; }; done
  exit 1
}
ok() { echo "ok: $*"; }
driver() { wine ./keyloom-tray-driver.exe "$@" | tr -d '\r'; }

# keyloom-ctl with a settings file of low-level/, its commands from a pipe.
start_ctl() {
  cp "$here/low-level/"*.ini "$home/"
  mkfifo "$work/ctl.in"
  wine ./keyloom-ctl.exe "$(winpath "$home/$1")" <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  ctl_pid=$!
  exec {ctl_in}>"$work/ctl.in"
  wait_line "$work/ctl.log" ready 60 || fail "keyloom-ctl did not print \"ready\""
}
stop_ctl() {
  echo quit >&"$ctl_in" 2>/dev/null
  exec {ctl_in}>&-
  wait_pid "$ctl_pid" 30 >/dev/null || fail "keyloom-ctl did not stop after \"quit\""
  [ -s "$work/ctl.err" ] && fail "keyloom-ctl wrote to its standard error"
}

run_console() {
  local program="$1" width="$2"
  if [ "$program" = ctl ]; then
    start_ctl console.ini
    grep -qxF "low-level path: auto (consoles, sandboxed programs and those listed with 4)" "$work/ctl.log" ||
      fail "keyloom-ctl did not say that the low-level path runs"
  else
    local roaming
    session_user_folders || fail "no %APPDATA% in the prefix"
    roaming="$ROAMING"
    rm -rf "$roaming/Keyloom"
    mkdir -p "$roaming/Keyloom"
    cp "$here/low-level/console.ini" "$roaming/Keyloom/keyloom.ini"
    wine ./keyloom.exe >"$work/keyloom.log" 2>"$work/keyloom.err" &
    tray_pid=$!
    until_output "Keyloom: on" driver title KeyloomTray ||
      fail "keyloom.exe did not come up on"
  fi
  # The cmd.exe of each width: the 32-bit loader's system32 is syswow64.
  if [ "$width" = 32 ]; then
    wine wineconsole 'C:\windows\syswow64\cmd.exe' >/dev/null 2>&1 &
  else
    /usr/lib/wine/wine64 wineconsole 'C:\windows\system32\cmd.exe' >/dev/null 2>&1 &
  fi
  local attached
  attached=$(wine ./keyloom-console-driver.exe wait | tr -d '\r') || fail "no console came up"
  [ "$attached" = "$width-bit cmd.exe" ] || fail "the console runs $attached, not the $width-bit cmd.exe"
  ok "a console of $attached"
  # echo, then: Ctrl e ' (the table's é), Ctrl l / (the Unicode table's ł),
  # a space, Ctrl m c (the macro: "[", a pause of 300 ms, "]", Left) with z
  # typed during its pause, then Ctrl e and Space (a cancel: the space
  # arrives, the e does not), x and Enter. z and what follows arrive after
  # the macro's Left, so they go inside the brackets.
  wine ./keyloom-console-driver.exe type e c h o space ctrl e quote ctrl l slash space ctrl m c z \
    ctrl e space x enter || fail "could not type into the console"
  local screen line=$'\xc3\xa9\xc5\x82 [z x]'
  for _ in $(seq 50); do
    screen=$(wine ./keyloom-console-driver.exe read | tr -d '\r')
    grep -qxF "$line" <<<"$screen" && break
    sleep 0.2
  done
  echo "$screen" >"$work/screen.txt"
  grep -qxF "$line" <<<"$screen" || fail "cmd did not echo \"$line\"; its screen:
$screen"
  ok "cmd echoed \"$line\": a table pair, a Unicode-table pair, a macro with the key typed during its pause after it, a cancel"
  if [ "$program" = ctl ]; then
    stop_ctl
    # The four gestures took their first keys. (Wine calls a 64-bit library's
    # hook in its console host, which Windows never does: there the library
    # sees the Ctrl taps that the path lets through, and the releases after
    # them cancel its sequences, which adds starts and ends but no first key.)
    [ "$(grep -cxF "first key" "$work/ctl.log")" = 4 ] && [ "$(grep -cxF "compose end" "$work/ctl.log")" -ge 4 ] ||
      fail "keyloom-ctl did not see the four gestures"
  else
    driver menu exit >/dev/null
    wait "$tray_pid" || fail "keyloom.exe exited with $?"
  fi
  ok "the controller saw the gestures and stopped"
}

# Notepad (or WordPad) composed into; its text read back.
compose_in() {
  local exe="$1" name="$2" check="$3"
  wine ./keyloom-notepad.exe "$exe" "e9 142 151 2192 2260" "$check" >"$work/$name.log" 2>&1 ||
    fail "$name did not get é ł ő → ≠ (record in $work/$name.log)"
  ok "$name composes é ł ő → ≠; $(grep library "$work/$name.log" | tr -d '\r' | cut -c6-)"
}


# The Notepad of the build's width: the library of that width loads there.
if [ -f "$build/Keyloom64.dll" ]; then notepad='C:\windows\notepad.exe'; else notepad='C:\windows\system32\notepad.exe'; fi

run_listed() {
  start_ctl listed.ini
  compose_in "$notepad" notepad --library
  stop_ctl
}

run_all() {
  start_ctl all.ini
  grep -qxF "low-level path: all (every window, no library hook)" "$work/ctl.log" ||
    fail "keyloom-ctl did not say that the low-level path types everywhere"
  compose_in "$notepad" notepad --no-library
  compose_in 'C:\Program Files\Windows NT\Accessories\wordpad.exe' wordpad --no-library
  stop_ctl
}

# The gestures' keys as typed: e ' l / = o - > = /.
run_off() {
  local plain="65 27 6c 2f 3d 6f 2d 3e 3d 2f"
  start_ctl off.ini
  wine ./keyloom-notepad.exe "$notepad" "$plain" --library >"$work/notepad.log" 2>&1 ||
    fail "Notepad did not get the keys as typed (record in $work/notepad.log)"
  stop_ctl
  grep -qxF "first key" "$work/ctl.log" && fail "a sequence began in Notepad"
  ok "LowLevel=auto: Notepad gets the keys as typed; the library, loaded there, started nothing"
  rm -f "$work/ctl.in"
  start_ctl off-all.ini
  wine ./keyloom-notepad.exe "$notepad" "$plain" --no-library >"$work/notepad-all.log" 2>&1 ||
    fail "Notepad did not get the keys as typed with LowLevel=all (record in $work/notepad-all.log)"
  stop_ctl
  grep -qxF "first key" "$work/ctl.log" && fail "a sequence began in Notepad with LowLevel=all"
  ok "LowLevel=all: Notepad gets the keys as typed"
}

# Windows Terminal, as a window of its class in a program of its name: the
# gestures é and 🙌 (\ o /, a surrogate pair) arrive once each, by
# SendInput's Unicode characters, and none of the gestures' keys; the
# library, loaded there, hands every key on while the path serves the
# terminal, so that the letters typed after them arrive too (a library that
# took the Ctrl taps would take them for a pair).
run_terminal() {
  start_ctl console.ini
  cp "$build/keyloom-target.exe" "$bin/WindowsTerminal.exe" || fail "cannot copy the terminal's program"
  cat >"$work/terminal.script" <<'SCRIPT'
translate on
focus
ctrl
tap e quote
chars 1
ctrl
tap 0xdc o slash
chars 3
type ab
chars 5
SCRIPT
  wine ./WindowsTerminal.exe --unicode --class CASCADIA_HOSTING_WINDOW_CLASS \
    "$(winpath "$work/terminal.script")" >"$work/terminal.log" 2>&1 || fail "the terminal's window did not get five characters"
  stop_ctl
  local chars
  chars=$(awk '$2 == "WM_CHAR" { printf "%s%s", sep, $3; sep = " " }' "$work/terminal.log")
  [ "$chars" = "e9 d83d de4c 61 62" ] ||
    fail "the terminal's window got the characters \"$chars\", not \"e9 d83d de4c 61 62\""
  # Each by SendInput's Unicode input (VK_PACKET), none posted by the library.
  [ "$(awk '$2 == "WM_KEYDOWN" && $3 == "e7"' "$work/terminal.log" | wc -l)" = 3 ] ||
    fail "the terminal's characters did not all come by SendInput (record in $work/terminal.log)"
  # The path's two sequences, and none of the library's: it would start one
  # at each Ctrl tap, which the release after it cancels (with a beep).
  [ "$(grep -cxF "first key" "$work/ctl.log")" = 2 ] && [ "$(grep -cxF "compose start" "$work/ctl.log")" = 2 ] ||
    fail "keyloom-ctl did not see the two gestures, and only those"
  ok "Windows Terminal's window got é and 🙌 (a surrogate pair in one SendInput), once each, through the low-level path, and a b after them"
}

case "$mode" in
  console) run_console "$3" "$4" ;;
  terminal) run_terminal ;;
  listed) run_listed ;;
  all) run_all ;;
  off) run_off ;;
esac
echo "($((SECONDS - started)) s)"
