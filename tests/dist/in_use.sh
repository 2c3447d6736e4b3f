#!/usr/bin/env bash
# The installer and the uninstaller while programs hold the libraries, under
# Wine in a prefix of its own created afresh. Windows (and Wine) keeps a hook
# library loaded in each program that received a key while the hook was in
# place, until the program ends; such a file can be renamed, not replaced or
# deleted.
#   1. installed with the start with Windows; a 32-bit Notepad typed into
#      under the installed keyloom-ctl's 32-bit hook and a 64-bit Notepad
#      under the installed keyloom.exe's (through its helper): each holds its
#      width's library;
#   2. the installer again, silent, as an update: it ends the running
#      keyloom.exe and its helper, replaces every file (the held libraries
#      moved aside as NAME.1.old), keeps the settings and the start with
#      Windows, starts keyloom.exe again, and leaves a RunOnce command;
#   3. the uninstaller, silent, while keyloom.exe runs and both Notepads hold
#      libraries (old and new): everything goes but the files still held,
#      which are moved aside;
#   4. the logon: every process ended (the logoff), the RunOnce commands run
#      as the shell runs them; then only what the user chose to keep is left:
#      the settings in %APPDATA%\Keyloom.
#   in_use.sh DIST WIN32_BUILD WIN64_BUILD WORK
dist=$(realpath "$1"); work=$(realpath -m "$4")
build32=$(realpath -m "$2")
source "$(dirname "$0")/wine_common.sh"

dist_session "in-use"
prefix_paths
installer=$(ls "$dist"/keyloom-*-setup.exe)
main=$(awk '$1 == "main" { print $2 }' "$tree/dist/manifest.txt")
top=$(unpack "$session/unpacked")

driver() { (cd "$build32" && wine ./keyloom-tray-driver.exe "$@") 2>/dev/null | tr -d '\r'; }
# The programs of this prefix that have a file of the program folder mapped,
# one "program: file" a line.
holders() {
  local maps pid files
  for maps in /proc/[0-9]*/maps; do
    pid=${maps#/proc/}; pid=${pid%/maps}
    { tr "\\0" "\\n" <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    # The path is the rest of the line from the sixth field: the user's name has spaces.
    files=$(awk -v p="$inst/" '{ f = $0; for (i = 1; i <= 5; i++) sub(/^[^ ]+ +/, "", f) } index(f, p) == 1 { print substr(f, length(p) + 1) }' \
      "$maps" 2>/dev/null | sort -u | tr '\n' ' ')
    [ -n "$files" ] && printf '%s: %s\n' "$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1 | sed 's|.*[\\/]||')" "$files"
  done | sort
}
# Prints nothing once more than N Notepads hold a library.   holding_past N
holding_past() { [ "$(holders | grep -c '^notepad.exe: .*Keyloom')" -gt "$1" ] || echo waiting; }
# Starts Notepad of the width BITS on the file NAME.txt and types a key into
# it, so that the hook's library is loaded there.   hooked_notepad BITS NAME
hooked_notepad() {
  local exe file="$session/$2.txt" window
  [ "$1" = 32 ] && exe='C:\windows\system32\notepad.exe' || exe='C:\windows\notepad.exe'
  : >"$file"
  local holding; holding=$(holders | grep -c '^notepad.exe: .*Keyloom')
  wine "$exe" "$(winpath "$file")" >/dev/null 2>&1 &
  window=$(xdotool search --sync --onlyvisible --name "$2.txt" | head -n 1)
  [ -n "$window" ] || fail "no $1-bit Notepad"
  xdotool windowfocus --sync "$window" && xdotool key x
  # The key loads the hook's library into the new Notepad.
  until_output "" holding_past "$holding" || fail "the $1-bit Notepad did not load a library"
}
tray_on() { until_output "Keyloom: on" driver title KeyloomTray; }

# 1. Installed, and a Notepad of each width holding its library.
before=$(snapshot)
timeout 120 wine "$installer" /S /STARTWITHWINDOWS >"$session/setup.log" 2>&1 || fail "the installer failed"
rm -f "$session/ctl.in" && mkfifo "$session/ctl.in"
(cd "$inst" && exec wine ./keyloom-ctl.exe --widths 32) <"$session/ctl.in" >"$session/ctl.log" 2>&1 &
ctl=$!
exec 9>"$session/ctl.in"
wait_line "$session/ctl.log" ready 60 || { cat "$session/ctl.log"; fail "keyloom-ctl did not print ready"; }
hooked_notepad 32 first32
echo quit >&9; exec 9>&-
wait_pid "$ctl" 30 || fail "keyloom-ctl did not stop"
(cd "$inst" && exec wine "./$main") >"$session/keyloom.log" 2>&1 &
tray_on || fail "the installed $main did not come up on"
hooked_notepad 64 first64
holders >"$session/holders1"
grep -q '^notepad.exe: Keyloom32.dll $' "$session/holders1" && grep -q '^notepad.exe: Keyloom64.dll $' "$session/holders1" ||
  { cat "$session/holders1"; fail "the Notepads do not hold the libraries"; }
echo "ok: a 32-bit and a 64-bit Notepad hold Keyloom32.dll and Keyloom64.dll"
printf '\n[macros]\nzz=kept by the update\n' >>"$roaming/Keyloom/keyloom.ini"
settings_before=$(md5sum <"$roaming/Keyloom/keyloom.ini")
first_pid=$(driver processes "$main")

# 2. The update, silent, over the running program.
timeout 120 wine "$installer" /S >"$session/update.log" 2>&1 || fail "the update failed"
for file in $( (cd "$top" && find . -type f ! -path './sdk/*')); do
  cmp -s "$top/$file" "$inst/$file" || fail "the update did not replace $file"
done
moved=$( (cd "$inst" && ls *.old 2>/dev/null) | tr '\n' ' ')
[ "$moved" = "Keyloom32.dll.1.old Keyloom64.dll.1.old " ] || fail "moved aside: \"$moved\", not the two libraries"
[ "$(reg_value "$run_key" Keyloom)" = "\"$inst_win\\$main\"" ] || fail "the update lost the start with Windows"
[ "$(md5sum <"$roaming/Keyloom/keyloom.ini")" = "$settings_before" ] || fail "the update changed the settings"
[ -n "$(reg_value "$runonce_key" KeyloomCleanup)" ] || fail "the update left no RunOnce command for the files in use"
tray_on || fail "the update did not start $main again"
grep -q 'keyloom-helper64.exe: .*Keyloom64.dll ' <(holders) || fail "the new $main has no helper with the new Keyloom64.dll"
echo "ok: the update replaced every file, moved the two held libraries aside, kept the settings and the start with Windows, and started $main again"
echo "    RunOnce: $(reg_value "$runonce_key" KeyloomCleanup)"

# 3. The uninstall while keyloom.exe runs, the first Notepads hold the old
# libraries and a Notepad started since the update the new Keyloom64.dll (a
# program that had the old one loaded keeps running its code).
hooked_notepad 64 second64
holders >"$session/holders3"
grep -q '^notepad.exe: Keyloom64.dll $' "$session/holders3" || { cat "$session/holders3"; fail "the new Notepad does not hold Keyloom64.dll"; }
wine "$inst/uninstall.exe" /S >"$session/uninstall.log" 2>&1
driver gone KeyloomTray || fail "the uninstaller did not end $main"
timeout 60 wineserver -w &
# The uninstaller runs from a copy in Temp, which waits for nothing: what it
# leaves is polled for.
want_left="Keyloom32.dll.1.old Keyloom64.dll.1.old Keyloom64.dll.2.old "
until_output "$want_left" bash -c "cd '$inst' && ls | tr '\n' ' '"
left=$( (cd "$inst" && ls) | tr '\n' ' ')
[ "$left" = "$want_left" ] || fail "the uninstaller left \"$left\", not the three libraries held, moved aside"
[ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "the uninstall entry is still there"
[ -z "$(reg_value "$run_key" Keyloom)" ] || fail "the start with Windows is still there"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
cleanup=$(reg_value "$runonce_key" KeyloomCleanup)
[ -n "$cleanup" ] || fail "the uninstaller left no RunOnce command"
echo "ok: uninstalled while held: left only ${left% } for the next logon"
echo "    RunOnce: $cleanup"

# 4. Logoff (every process ends), then the logon's RunOnce commands.
wineserver -k; timeout 30 wineserver -w
(cd "$build32" && wine ./keyloom-logon.exe) >"$session/logon.log" 2>&1 || { cat "$session/logon.log"; fail "keyloom-logon"; }
timeout 60 wineserver -w
kept=$(snapshot | grep '/Roaming/Keyloom')
[ -n "$kept" ] || fail "the settings in %APPDATA%\\Keyloom are gone"
changes=$(diff <( (echo "$before"; echo "$kept") | LC_ALL=C sort) <(snapshot) | grep '^[<>]')
[ -z "$changes" ] || fail "after the logon these are left (>) or gone (<):
$changes"
[ -z "$(reg_value "$runonce_key" KeyloomCleanup)" ] || fail "the RunOnce command is still there"
echo "ok: after the next logon only the settings in %APPDATA%\\Keyloom are left"
