#!/usr/bin/env bash
# The release under Wine, in a prefix of its own created afresh:
#   1. for each width, the example controller built from the zip and the
#      MSVC-target caller, run against the zip's DLL: a target of that width
#      composes through the example;
#   2. the installer, silent: the files where they belong, the Start-menu
#      shortcut, the entry in the list of installed programs, the start with
#      Windows;
#   3. the installed program starting (its settings appear in %APPDATA%) and
#      composing in a target, and its Help opening README.txt (a 64-bit one when the
#      release has the 64-bit helper: Wine serves only the width of the hook
#      installed last, which is the helper's);
#   4. the uninstaller, silent, while the program runs: it stops the program
#      and leaves nothing behind but the user's settings; installed again,
#      /REMOVESETTINGS removes those too.
# Needs the outputs of dist.example and dist.import-libraries in WORK.
#   wine.sh DIST WIN32_BUILD WIN64_BUILD WORK
dist=$(realpath "$1"); work=$(realpath -m "$4")
declare -A targets=([32]="$(realpath -m "$2")" [64]="$(realpath -m "$3")")
source "$(dirname "$0")/wine_common.sh"

dist_session "wine"
installer=$(ls "$dist"/keyloom-*-setup.exe)
version=$(basename "$installer" -setup.exe); version=${version#keyloom-}
main=$(awk '$1 == "main" { print $2 }' "$tree/dist/manifest.txt")
top=$(unpack "$session/unpacked")

prefix_paths

# A target of the width BITS typing SCRIPT's lines; its record must match
# EXPECTED's lines.   type_into NAME BITS SCRIPT EXPECTED
type_into() {
  local name="$1"
  printf '%s\n' "$3" >"$session/$name.script"
  printf '%s\n' "$4" >"$session/$name.expect"
  (cd "${targets[$2]}" && timeout 120 wine ./keyloom-target.exe --title "$name" "$(winpath "$session/$name.script")") \
    >"$session/$name.record" 2>"$session/$name.err"
  local code=$?
  echo "== $name: expected | received"
  awk -v timed=1 -v what="$name" -f "$tree/tests/wine/match.awk" "$session/$name.expect" "$session/$name.record" ||
    fail "$name: the target's record"
  [ "$code" -eq 0 ] || fail "$name: keyloom-target exited with $code"
}

# Starts a controlling program in the background, its standard input a pipe
# held open in fd 9; waits for its line READY.
#   start_controller LOG DIR PROGRAM READY
start_controller() {
  local log="$1" dir="$2" program="$3" ready="$4"
  rm -f "$session/ctl.in" && mkfifo "$session/ctl.in"
  (cd "$dir" && exec wine "./$program") <"$session/ctl.in" >"$log" 2>"$log.err" &
  controller=$!
  exec 9>"$session/ctl.in"
  wait_line "$log" "$ready" 60 || { cat "$log" "$log.err"; fail "$program did not print \"ready\""; }
}

# 1. The SDK's programs against the zip's DLL.
for bits in $(sdk_widths "$top"); do
  (cd "$work/imports/$bits" && wine ./keyloom-msvc-caller.exe) >/dev/null 2>&1
  code=$?
  [ "$code" -eq 15 ] || fail "the MSVC-target caller returned $code, not the ident's length 15"
  echo "ok: the MSVC-target caller ran against Keyloom$bits.dll"

  # A C program's standard output in text mode ends its lines with CRLF. It
  # runs with its library from a folder that no code page spells.
  example="$session/$SESSION_ODD_NAME/example$bits"
  mkdir -p "$example" && cp "$work/example/$bits/keyloom-example.exe" "$work/example/$bits/Keyloom$bits.dll" "$example/" ||
    fail "cannot copy the example to $example"
  start_controller "$session/example$bits.log" "$example" keyloom-example.exe $'ready\r'
  type_into "example$bits" "$bits" "focus
ctrl
tap e quote
wait 4
ctrl
tap h h
wait 7" "WM_KEYDOWN 11
WM_KEYUP 11
WM_CHAR e9 00000001
WM_KEYUP de
WM_KEYDOWN 11
WM_KEYUP 11
WM_KEYUP 48"
  wait_pid "$controller" 30 || fail "keyloom-example did not end with 0 after H H"
  exec 9>&-
  diff <(printf '%s\n' ready "notification 201" "notification 202" "notification 200" \
           "notification 201" "notification 202" "notification 100" stopped) \
       <(tr -d '\r' <"$session/example$bits.log" | sed -n '/^ready$/,$p') || fail "keyloom-example's output"
  echo "ok: keyloom-example composed in a $bits-bit target and ended on H H"
done

# 2. The installer.
before=$(snapshot)
timeout 120 wine "$installer" /S /STARTWITHWINDOWS >"$session/setup.log" 2>&1 || fail "the installer failed"
expected=$( (cd "$top" && find . -type f ! -path './sdk/*'; echo ./uninstall.exe) | LC_ALL=C sort)
actual=$( (cd "$inst" && find . -type f) | LC_ALL=C sort)
diff <(echo "$expected") <(echo "$actual") || fail "the installed files (< expected, > installed in $inst)"
for file in $( (cd "$top" && find . -type f ! -path './sdk/*')); do
  cmp -s "$top/$file" "$inst/$file" || fail "$file differs from the zip's"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
while read -r name want; do
  got=$(reg_value "$uninstall_key" "$name")
  [ "$got" = "$want" ] || fail "$uninstall_key $name is \"$got\", not \"$want\""
done <<EOF
DisplayName Keyloom
DisplayVersion $version
Publisher The Keyloom developers
InstallLocation $inst_win
UninstallString "$inst_win\\uninstall.exe"
QuietUninstallString "$inst_win\\uninstall.exe" /S
DisplayIcon $inst_win\\$main
EOF
[ "$(reg_value "$run_key" Keyloom)" = "\"$inst_win\\$main\"" ] || fail "no start with Windows: $(reg_value "$run_key" Keyloom)"
echo "ok: installed into $inst_win, with the shortcut, the entry and the start with Windows"

# 3. The installed program composing, from the settings it makes on its
# first start; keyloom-tray-driver.exe reads its state from its window.
driver() { (cd "${targets[32]}" && wine ./keyloom-tray-driver.exe "$@") 2>/dev/null | tr -d '\r'; }
(cd "$inst" && exec wine "./$main") >"$session/installed.log" 2>&1 &
program=$!
until_output "Keyloom: on" driver title KeyloomTray || fail "the installed $main did not come up on"
[ -f "$roaming/Keyloom/keyloom.ini" ] || fail "$main made no %APPDATA%\Keyloom\keyloom.ini"
served=$([ -f "$inst/keyloom-helper64.exe" ] && echo 64 || echo 32)
type_into installed "$served" "focus
ctrl
tap e quote
wait 4" "WM_KEYDOWN 11
WM_KEYUP 11
WM_CHAR e9 00000001
WM_KEYUP de"
echo "ok: the installed $main composed in a $served-bit target"
driver menu help
until_output "README.txt - Notepad" driver title Notepad || fail "Help did not open README.txt"
driver close Notepad
driver gone Notepad || fail "Notepad did not close"
echo "ok: Help in the installed $main's menu opens README.txt"

# 4. The uninstaller, while the program runs; the user's settings stay.
settings=$(snapshot | grep '/Roaming/Keyloom')
wine "$inst/uninstall.exe" /S >"$session/uninstall.log" 2>&1
wait_pid "$program" 60
code=$?
[ "$code" -eq 0 ] || fail "the running $main did not end with 0 when uninstalling ($code)"
timeout 60 wineserver -w
changes=$(diff <( (echo "$before"; echo "$settings") | LC_ALL=C sort) <(snapshot) | grep '^[<>]')
[ -z "$changes" ] || fail "the uninstaller left these (>) or removed these (<):
$changes"
[ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "the uninstall entry is still there"
[ -z "$(reg_value "$run_key" Keyloom)" ] || fail "the start with Windows is still there"
echo "ok: uninstalled while running; only the settings in %APPDATA%\\Keyloom stay"

timeout 120 wine "$installer" /S >"$session/setup2.log" 2>&1 || fail "the installer failed the second time"
[ -f "$inst/$main" ] && [ -z "$(reg_value "$run_key" Keyloom)" ] ||
  fail "installed again without /STARTWITHWINDOWS: missing files or a start with Windows"
wine "$inst/uninstall.exe" /S /REMOVESETTINGS >>"$session/uninstall.log" 2>&1
timeout 60 wineserver -w
changes=$(diff <(echo "$before") <(snapshot) | grep '^[<>]')
[ -z "$changes" ] || fail "uninstall /REMOVESETTINGS left these (>) or removed these (<):
$changes"
wine reg query 'HKCU\Software\Keyloom' >/dev/null 2>&1 && fail "uninstall /REMOVESETTINGS left HKCU\Software\Keyloom"
echo "ok: installed again and uninstalled with /REMOVESETTINGS: nothing left"
