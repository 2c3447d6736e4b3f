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
wine_env() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
# The value of a registry value, or nothing when it is absent.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}
# Every file and folder under the prefix's users folder, Temp left out.
snapshot() { (cd "$WINEPREFIX/drive_c/users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
# The installed program's folders and keys.
prefix_paths() {
  inst_win="$(wine_env LOCALAPPDATA)\\Programs\\Keyloom"
  # winepath gives the path through dosdevices/c:, which the system shows
  # as the real one under drive_c.
  local_app=$(realpath -m "$(winepath -u "$(wine_env LOCALAPPDATA)")")
  roaming=$(realpath -m "$(winepath -u "$(wine_env APPDATA)")")
  inst="$local_app/Programs/Keyloom"
  shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Keyloom.lnk"
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyloom'
  run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  runonce_key='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
}
