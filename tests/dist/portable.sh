#!/usr/bin/env bash
# The zip's keyloom.exe run portable under Wine, in a prefix of its own: from
# the unpacked folder with a portable.txt beside it, it makes keyloom.ini
# there from default.ini, opens and resizes the Sequences window, which
# keeps its size in window-size.txt beside it (no reload, no notification;
# keyloom.ini and a hard link to it as they were), composes, answers Start
# with Windows with a box (no Run value), and exits; then the prefix's user
# folders and HKCU\Software are as they were.
#   portable.sh DIST WIN32_BUILD WIN64_BUILD WORK
dist=$(realpath "$1"); work=$(realpath -m "$4")
declare -A targets=([32]="$(realpath -m "$2")" [64]="$(realpath -m "$3")")
source "$(dirname "$0")/wine_common.sh"

dist_session "portable"
top=$(unpack "$session/$SESSION_ODD_NAME")
driver() { (cd "${targets[32]}" && wine ./keyloom-tray-driver.exe "$@") 2>/dev/null | tr -d '\r'; }
# HKCU\Software as text, Wine's own keys (which any program's start may touch) left out.
software() {
  wine reg export 'HKCU\Software' "$(winpath "$session/software.reg")" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$session/software.reg" | tr -d '\r' | awk '/^\[/ { wine = /^\[HKEY_CURRENT_USER\\Software\\Wine/ } !wine && NF'
}

: >"$top/portable.txt"
users_before=$(snapshot)
software_before=$(software)
[ "$(wc -l <<<"$software_before")" -gt 10 ] || fail "HKCU\\Software could not be read"
(cd "$top" && exec wine ./keyloom.exe) >"$session/keyloom.log" 2>&1 &
program=$!
until_output "Keyloom: on" driver title KeyloomTray || fail "the portable keyloom.exe did not come up on"
cmp -s "$top/keyloom.ini" "$top/default.ini" || fail "no keyloom.ini made from default.ini beside keyloom.exe"
# A second name for it, as Scoop keeps keyloom.ini across updates (a hard
# link into its persist folder): it stays one file.
ln "$top/keyloom.ini" "$session/persisted.ini" || fail "no hard link to keyloom.ini"
reads_before=$(driver number KeyloomReads)
driver menu sequences
driver wait KeyloomSequences visible >/dev/null || fail "no Sequences window"
driver size KeyloomSequences 640 420
dpi=$(driver dpi KeyloomSequences)
driver close KeyloomSequences
driver hidden KeyloomSequences || fail "the Sequences window did not close"
# Closed, the window keeps its size at 96 DPI in window-size.txt beside
# keyloom.ini, which stays as it was.
size="$(((640 * 96 + dpi / 2) / dpi))x$(((420 * 96 + dpi / 2) / dpi))"
printf '%s\r\nSequencesSize=%s\r\n' "; keyloom.exe keeps the size of its Sequences window here, at 96 DPI." "$size" |
  cmp -s - "$top/window-size.txt" || fail "window-size.txt does not hold the window's size $size: $(cat "$top/window-size.txt")"
cmp -s "$top/default.ini" "$top/keyloom.ini" || fail "keeping the window's size changed keyloom.ini"
[ "$(stat -c %i "$top/keyloom.ini")" = "$(stat -c %i "$session/persisted.ini")" ] ||
  fail "keyloom.ini was replaced by another file"
served=$([ -f "$top/keyloom-helper64.exe" ] && echo 64 || echo 32)
printf '%s\n' focus ctrl "tap e quote" "wait 4" >"$session/target.script"
(cd "${targets[$served]}" && timeout 120 wine ./keyloom-target.exe --title portable "$(winpath "$session/target.script")") \
  >"$session/target.record" 2>&1
grep -q 'WM_CHAR e9' "$session/target.record" || fail "the portable keyloom.exe did not compose: $(cat "$session/target.record")"
# The reload that the size's write set off (Wine tells of a change in the
# folder two or three seconds late) found no change.
past() { [ "$(driver number "$1")" -gt "$2" ] 2>/dev/null || echo waiting; }
until_output "" past KeyloomReads "$reads_before" || fail "writing window-size.txt set off no reload"
notice=$(driver notice)
[ -z "$notice" ] || fail "keeping the window's size showed a notification: $notice"
driver menu startup
box=$(driver box) || fail "Start with Windows showed no box"
case "$box" in *"shell:startup"*) ;; *) fail "Start with Windows said: $box" ;; esac
driver menu exit
wait_pid "$program" 30 || fail "the portable keyloom.exe did not exit with 0"
timeout 60 wineserver -w
[ -z "$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' Keyloom)" ] || fail "a Run value was written"
changes=$(diff <(echo "$users_before") <(snapshot) | grep '^[<>]')
[ -z "$changes" ] || fail "the user folders changed (> new, < gone):
$changes"
changes=$(diff <(echo "$software_before") <(software) | grep '^[<>]')
[ -z "$changes" ] || fail "HKCU\\Software changed (> new, < gone):
$changes"
echo "ok: portable from its folder: keyloom.ini made beside it, composed in a $served-bit target, the window's size $size kept in window-size.txt without a reload (keyloom.ini and its hard link as they were); the user folders and HKCU\\Software as before"
