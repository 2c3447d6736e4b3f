# A Wine session on a virtual display of its own, for the tests and the demo.
# Source it, then:
#   session_start BUILD_DIR WORK_DIR [reuse-display]
#                                      Xvfb on a free display (with reuse-display: only
#                                      when DISPLAY is unset), the prefix BUILD_DIR/wineprefix
#                                      (a win64 one, which runs 32-bit and 64-bit programs)
#   session_stop                       ends every Wine process of the prefix and the Xvfb
#   winpath PATH                       the Windows name of a Linux path (drive Z:)
#   session_both_widths BUILD32 BUILD64 DIR
#                                      keyloom-ctl's folder as a user has it on 64-bit
#                                      Windows: keyloom-ctl.exe, keyloom.exe, Keyloom32.dll, the default
#                                      settings and the bundled tables of the win32 build,
#                                      keyloom-helper64.exe and Keyloom64.dll of the win64 build
#   wait_line FILE TEXT SECONDS [COUNT] until FILE holds COUNT lines equal to TEXT
#   wait_pid PID SECONDS               a background process's exit code, 124 if still running
#   until_output TEXT COMMAND...       until the command prints TEXT (20 s)
#   session_copy_keyloom BUILD DIR     Keyloom's files of one build (its programs, library,
#                                      default.ini, compat.ini and bundled tables) copied into DIR
#   session_user_folders               ROAMING and LOCAL: the Linux paths of the user's
#                                      %APPDATA% and %LOCALAPPDATA%, made if missing
#   session_locale NAME                LOCALE_ENV: the environment that gives a Wine program
#                                      the locale NAME (pl_PL.UTF-8, say), made if missing
#
# The prefix's user is named $SESSION_ODD_NAME (Wine names the user, and
# the profile's folder C:\users\<name>, after USER): letters of three code
# pages, so that no ANSI code page spells them all, as a user's name on
# Windows is often out of reach of the page (Łukasz on a Western Windows).
# Every test that installs or copies Keyloom does it into a folder of that
# name, and its settings lie in one. The test programs stay in ASCII folders.
#
# Only one session runs in a prefix at a time (an flock on BUILD_DIR/wineprefix.lock):
# the shared block "Keyloom", the hook and the foreground window belong to the
# prefix's wineserver, so two sessions in one prefix would see each other.
# session_stop runs on exit once session_start has run.

SESSION_XVFB_PID=""
SESSION_LOCK_FD=""
SESSION_ODD_NAME='Łukasz Кейлум 日本'
SESSION_LOCALES=""

winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

session_log() { printf 'session: %s\n' "$*" >&2; }

session_both_widths() {
  local build32="$1" build64="$2" dir="$3" file
  mkdir -p "$dir" || return 1
  for file in keyloom-ctl.exe keyloom.exe Keyloom32.dll default.ini compat.ini "$build32"/default-*.txt "$build32"/unicode-default.txt; do
    cp "$build32/$(basename "$file")" "$dir/" || return 1
  done
  cp "$build64/keyloom-helper64.exe" "$build64/Keyloom64.dll" "$dir/"
}

# The user's folder of the prefix, %APPDATA%\Keyloom (it may not exist yet).
session_user_folder() {
  echo "$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Keyloom"
}

session_copy_keyloom() {
  local build="$1" dir="$2" file
  mkdir -p "$dir" || return 1
  for file in "$build"/keyloom-ctl.exe "$build"/keyloom.exe "$build"/keyloom-table.exe "$build"/keyloom-helper*.exe "$build"/Keyloom*.dll \
    "$build"/default.ini "$build"/compat.ini "$build"/default-*.txt "$build"/unicode-default.txt; do
    [ -f "$file" ] && { cp "$file" "$dir/" || return 1; }
  done
  return 0
}

# glibc here has no locale but C.UTF-8, and without its locale a program
# would read every name as ASCII, those of SESSION_ODD_NAME too: the locale
# is made from the system's data into the build's folder once.
session_locale() {
  local name="$1" dir="$SESSION_LOCALES"
  if [ "$name" = C.UTF-8 ]; then
    LOCALE_ENV=("LC_ALL=$name")
    return 0
  fi
  if [ ! -d "$dir/$name" ]; then
    mkdir -p "$dir" && localedef -i "${name%%.*}" -c -f UTF-8 "$dir/$name" >/dev/null 2>&1 ||
      { session_log "cannot make the locale $name in $dir"; return 1; }
  fi
  LOCALE_ENV=("LOCPATH=$dir" "LC_ALL=$name")
}

session_user_folders() {
  local profile="$WINEPREFIX/drive_c/users/$USER"
  ROAMING="$profile/AppData/Roaming" LOCAL="$profile/AppData/Local"
  mkdir -p "$ROAMING" "$LOCAL"
}

session_start() {
  local build work="$2" reuse="${3:-}"
  build=$(realpath "$1")
  # Wine reads Linux names in the locale's character set: UTF-8 for the
  # folders named in SESSION_ODD_NAME, and the user's name too.
  export LANG="${LANG:-C.UTF-8}"
  export USER="$SESSION_ODD_NAME" LOGNAME="$SESSION_ODD_NAME"
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  mkdir -p "$work"

  SESSION_LOCALES="$build/locales"
  exec {SESSION_LOCK_FD}>"$build/wineprefix.lock"
  if ! flock -w 600 "$SESSION_LOCK_FD"; then
    session_log "another session holds $build/wineprefix for more than 10 minutes"
    return 1
  fi
  trap session_stop EXIT
  trap 'exit 130' INT TERM

  # A run that was killed may have left its server behind.
  wineserver -k 2>/dev/null || true

  if [ "$reuse" = reuse-display ] && [ -n "${DISPLAY:-}" ]; then
    session_log "using the display $DISPLAY"
  else
    session_start_xvfb "$work" || return 1
  fi

  # A prefix keeps the width it was made with; one made 32-bit only cannot
  # start a 64-bit program, so it is made again.
  if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q '^#arch=win64' "$WINEPREFIX/system.reg"; then
    session_log "$WINEPREFIX is a 32-bit prefix: making it again as a win64 one"
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    session_log "creating the Wine prefix $WINEPREFIX (once; this takes a while)"
    local started=$SECONDS
    wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; return 1; }
    wineserver -w
    session_log "prefix ready after $((SECONDS - started)) s"
  fi
  # The user's own sequences belong to the test that wrote them: keyloom-ctl
  # and keyloom.exe of the next test would type them.
  local user
  user=$(session_user_folder)
  [ -n "$user" ] && rm -f "$user/compose.txt"
  return 0
}

# Xvfb picks a free display number itself and writes it to the pipe once it
# accepts clients.
session_start_xvfb() {
  local work="$1"
  local display_file="$work/xvfb.display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$work/xvfb.log" 2>&1 &
  SESSION_XVFB_PID=$!
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "$display_file" ] && break
    if ! kill -0 "$SESSION_XVFB_PID" 2>/dev/null; then
      session_log "Xvfb did not start:"; cat "$work/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    session_log "Xvfb gave no display number within 10 s"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$display_file")"
}

session_stop() {
  trap - EXIT
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    local user
    user=$(session_user_folder)
    [ -n "$user" ] && rm -f "$user/compose.txt"
  fi
  if [ -n "$SESSION_XVFB_PID" ]; then
    kill "$SESSION_XVFB_PID" 2>/dev/null || true
    wait "$SESSION_XVFB_PID" 2>/dev/null || true
    SESSION_XVFB_PID=""
  fi
  if [ -n "$SESSION_LOCK_FD" ]; then
    exec {SESSION_LOCK_FD}>&-
    SESSION_LOCK_FD=""
  fi
}

# Waits until the file holds a line equal to text: wait_line FILE TEXT SECONDS [COUNT]
wait_line() {
  local file="$1" text="$2" seconds="$3" count="${4:-1}" i
  for ((i = 0; i < seconds * 20; i++)); do
    [ "$(grep -cxF -- "$text" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits for a background process for at most the given seconds; its exit
# code, or 124 when it is still running.
wait_pid() {
  local pid="$1" seconds="$2" i
  for ((i = 0; i < seconds * 20; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return $?
    fi
    sleep 0.05
  done
  return 124
}

# Waits until a command's output equals the text: until_output TEXT COMMAND...
until_output() {
  local want="$1" i got=""
  shift
  for ((i = 0; i < 100; i++)); do
    got=$("$@" 2>/dev/null)
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  echo "expected \"$want\", last got \"$got\"" >&2
  return 1
}
