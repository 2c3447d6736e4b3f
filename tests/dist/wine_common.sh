# What the release's Wine tests share. Source it after setting dist and work;
# then dist_session NAME starts the test's Wine session, and the rest reads
# the prefix's folders and registry as the user's programs see them. Each
# step checks its own result and says what failed, so errors do not end the
# script by themselves, nor does a pipe whose reader stops early.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$tree/tests/wine/session.sh"
set +e
trap '' PIPE
# A Wine session of the test's own in WORK/NAME, made afresh; sets session.
#   dist_session NAME
dist_session() {
  session="$work/$1"
  rm -rf "$session" && mkdir -p "$session"
  session_start "$session" "$session" || fail "no Wine session"
}
# The user is named SESSION_ODD_NAME, which a program's output to a pipe
# cannot spell in the console's code page: the folders are the profile's,
# and a registry value is read from an export, which is UTF-16.
# The value of a registry value (a string), or nothing when it is absent.
reg_value() {
  local file
  file=$(mktemp -p "$WINEPREFIX" reg.XXXXXX) || return 0
  wine reg export "$1" "$(winpath "$file")" /y >/dev/null 2>&1 &&
    iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' | python3 -c '
import sys
name = sys.argv[1]
for line in sys.stdin:
    line = line.rstrip("\n")
    prefix = "\"" + name.replace("\\", "\\\\") + "\"=\""
    if line.lower().startswith(prefix.lower()) and line.endswith("\""):
        print(line[len(prefix):-1].replace("\\\"", "\"").replace("\\\\", "\\"))
' "$2"
  rm -f "$file"
}
# Every file and folder under the prefix's users folder, Temp left out.
snapshot() { (cd "$WINEPREFIX/drive_c/users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
# The installed program's folders and keys.
prefix_paths() {
  inst_win="C:\\users\\$USER\\AppData\\Local\\Programs\\Keyloom"
  session_user_folders
  local_app="$LOCAL"
  roaming="$ROAMING"
  inst="$local_app/Programs/Keyloom"
  shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Keyloom.lnk"
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyloom'
  run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  runonce_key='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
}
