#!/usr/bin/env bash
# Runs one test of the real Keyloom32.dll or Keyloom64.dll under Wine, on a
# virtual display of its own, and ends every process it started.
#
#   run-test.sh BUILD_DIR prefix              create BUILD_DIR/wineprefix if it is missing
#   run-test.sh BUILD_DIR smoke               keyloom-smoke.exe: the exports, the block's layout,
#                                             the start-up failure
#   run-test.sh BUILD_DIR children            keyloom-children.exe: the handles a child inherits,
#                                             the helper on handles it cannot wait on
#   run-test.sh BUILD_DIR scenario FILE.scn [BUILD32_DIR]
#                                             keyloom-ctl, target windows, their records; with
#                                             BUILD32_DIR (BUILD_DIR being a win64 build), both
#                                             widths: see below
#   run-test.sh BUILD_DIR notepad [EXE]       keyloom-ctl with its bundled settings, Notepad
#                                             (the 32-bit one unless EXE names another)
#                                             composed into and its text read back
#   run-test.sh BUILD_DIR macro-order [low-level]
#                                             keyloom-ctl with the macros of tests/fixtures/macro-order.txt,
#                                             each typed into Notepad and WordPad and read back; with
#                                             low-level, into Notepad through keyloom-ctl's low-level path
#                                             (LowLevel=all)
#   run-test.sh BUILD_DIR sequences-notepad   keyloom-ctl with its bundled settings (default.ini), every
#                                             sequence of the bundled Unicode table typed into Notepad on
#                                             the X layout us, each compared with the table's line
#   run-test.sh BUILD_DIR decimal-notepad     the keypad decimal key in Notepad between 12 and 34,
#                                             with DecimalChar . then 1 then ,
#   run-test.sh BUILD_DIR older               keyloom-ctl with a library without SetUnicodeTable
#                                             (BUILD_DIR/older): one line says so, the rest runs
#   run-test.sh BUILD_DIR stress              keyloom-stress-ctl rewriting the configuration,
#                                             keyloom-stress-loader loading and freeing the
#                                             library, a target typing thousands of keys
#
# BUILD_DIR is the win32 or win64 build directory that holds the library and
# the programs of its width. Work files go to BUILD_DIR/wine-work/<test>/ and
# stay there for a look after a failure.
#
# A scenario file is made of sections, each opened by a line "== <section>":
#   == settings                 keyloom-ctl's settings file, settings.ini
#   == file NAME                another file beside it (\xNN escapes become bytes)
#   == reload settings          what settings.ini becomes on the signal "reload"
#   == reload file NAME         what NAME becomes on the signal "reload"
#   == target [NAME [32|64]]    a target window's script (keyloom-target.exe of that
#                               width; of BUILD_DIR's by default); several targets run
#                               at the same time
#   == expect [NAME]            that target's expected record (see match.awk)
#   == expect ctl               keyloom-ctl's lines between "ready" and "stopped"
#   == expect ctl-start         keyloom-ctl's lines before "ready"
#   == expect ctl-err           keyloom-ctl's standard error, the scenario's folder written <work>
#                               and the user's folder <user>;
#                               without a target, keyloom-ctl must refuse its settings (exit 2,
#                               no "ready")
#   == locale NAME              LC_ALL for every program (Wine takes the ANSI code page from it:
#                               pl_PL.UTF-8 1250, tr_TR.UTF-8 1254, ru_RU.UTF-8 1251); the targets
#                               record their characters as Unicode (keyloom-target --unicode)
#   == xkb LAYOUT               the X keyboard layout (setxkbmap -layout LAYOUT: us, fr, de) set
#                               on the display before Wine starts, which takes its layout from it
#   == arguments                keyloom-ctl's options before the settings file, one line
#   == bin file NAME            a file that replaces NAME in keyloom-ctl's folder
#   == user file NAME           a file of the user's folder, %APPDATA%\Keyloom (compose.txt:
#                               the user's own sequences), removed again at the end
#   == reload user file NAME    what that file becomes on the signal "reload"
# Lines before the first section describe the scenario. When a target
# creates the signal "reload", the files are rewritten, keyloom-ctl is told
# "reload", and once it answers ("reloaded" or "reload failed") the signal
# "reloaded" is created. The signal "quit-ctl" writes "quit" to keyloom-ctl,
# "kill-ctl" kills its process; once it has ended, the signal "ctl-ended" is
# created.
#
# With BUILD32_DIR keyloom-ctl runs from a folder of its own, as a user has
# it on 64-bit Windows: keyloom-ctl.exe and Keyloom32.dll from BUILD32_DIR,
# keyloom-helper64.exe and Keyloom64.dll from BUILD_DIR.
set -uo pipefail
# keyloom-ctl may have stopped before "quit" (a scenario can close its
# window); writing to its pipe then fails instead of ending this script.
trap '' PIPE

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/session.sh"

usage() {
  echo "usage: run-test.sh BUILD_DIR prefix|smoke|children|stress|older|macro-order|decimal-notepad|sequences-notepad|scenario FILE.scn [BUILD32_DIR]|notepad [EXE]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
build=$(realpath "$1")
mode="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to 30 s until keyloom-ctl has answered COUNT reloads, with
# "reloaded" or "reload failed": wait_answers FILE COUNT
wait_answers() {
  local file="$1" count="$2" i
  for ((i = 0; i < 30 * 20; i++)); do
    [ "$(grep -cxE 'reloaded|reload failed' "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.05
  done
  return 1
}

run_prefix() {
  local work="$build/wine-work/prefix"
  session_start "$build" "$work" || fail "no Wine session"
  echo "Wine prefix: $WINEPREFIX"
}

# keyloom-children.exe from a folder of SESSION_ODD_NAME with the build's
# helper: the handles a child inherits, and the helper on handles it cannot
# wait on (children.cpp).
run_children() {
  local work="$build/wine-work/children" bin failed=0 part code helper
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  bin="$(scenario_home "$work")/bin"
  session_copy_keyloom "$build" "$bin" && cp "$build/keyloom-children.exe" "$bin/" || fail "cannot copy to $bin"
  helper=$(cd "$bin" && ls keyloom-helper*.exe)
  for part in handles "helper $helper"; do
    # shellcheck disable=SC2086
    (cd "$bin" && exec wine ./keyloom-children.exe $part) >"$work/children.log" 2>&1 &
    wait_pid $! 90
    code=$?
    echo "== keyloom-children.exe ${part%% *}"
    tr -d '\r' <"$work/children.log"
    [ "$code" -eq 0 ] || { echo "keyloom-children.exe ${part%% *} exited with $code"; failed=1; }
  done

  # With the Unicode block of an older library, a compatibility file that
  # the ANSI code page cannot spell is read by no library: keyloom-ctl says
  # so in one line, and runs on.
  local home
  home=$(scenario_home "$work")
  printf '[Compatibility]\n' >"$home/compat.ini"
  printf '[options]\nCompatibilityFile=compat.ini\n' >"$home/settings.ini"
  mkfifo "$work/older.in"
  (cd "$bin" && exec wine ./keyloom-children.exe older-block) <"$work/older.in" >"$work/older.log" 2>&1 &
  local older=$!
  exec {older_in}>"$work/older.in"
  # A C program's standard output in text mode ends its lines with CRLF.
  wait_line "$work/older.log" $'ok: holds "Keyloom.Unicode" of 16384 bytes, made here\r' 60 ||
    { cat "$work/older.log"; fail "keyloom-children.exe did not make the older block"; }
  (cd "$bin" && echo quit | exec wine ./keyloom-ctl.exe "$(winpath "$home/settings.ini")") \
    >"$work/ctl.log" 2>"$work/ctl.err" &
  wait_pid $! 60
  code=$?
  exec {older_in}>&-
  wait_pid "$older" 30 >/dev/null
  echo "== keyloom-ctl beside an older library's Unicode block (exit $code)"
  cat "$work/ctl.err"
  local want="keyloom-ctl: the compatibility file \"$(winpath "$home/compat.ini")\" is read by no library: code page 1252 (Windows-1252) cannot spell its path in 126 bytes, and the library that holds the Unicode block takes no UTF-16 path"
  [ "$code" -eq 0 ] && grep -qxF ready "$work/ctl.log" || { echo "keyloom-ctl did not run"; failed=1; }
  [ "$(tr -d '\r' <"$work/ctl.err")" = "$want" ] || { echo "expected the one line: $want"; failed=1; }
  [ "$failed" -eq 0 ] || fail "children"
}

run_smoke() {
  local work="$build/wine-work/smoke"
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  # The start-up failure runs second, once no process holds the block.
  local failed=0 code pid part
  for part in "" --startup-failure; do
    (cd "$build" && exec wine ./keyloom-smoke.exe $part) >"$work/smoke.log" 2>"$work/smoke.err" &
    pid=$!
    wait_pid "$pid" 120
    code=$?
    echo "== keyloom-smoke.exe $part"
    cat "$work/smoke.log"
    [ -s "$work/smoke.err" ] && { echo "stderr:"; cat "$work/smoke.err"; }
    [ "$code" -eq 0 ] || { echo "keyloom-smoke.exe $part exited with $code"; failed=1; }
  done
  [ "$failed" -eq 0 ] || fail "smoke"
}

# Splits a scenario file into the work directory; writes the targets' names,
# in order, to targets.list. The settings and the files beside them go to
# the folder of SESSION_ODD_NAME in it (scenario_home).
scenario_home() { printf '%s/%s' "$1" "$SESSION_ODD_NAME"; }
split_scenario() {
  local file="$1" work="$2" home
  home=$(scenario_home "$work")
  mkdir -p "$home" || return 1
  awk -v dir="$work" -v home="$SESSION_ODD_NAME" '
    function out_name(section,    words, n) {
      n = split(section, words, /[ \t]+/)
      if (section == "settings") return home "/settings.ini"
      if (section == "reload settings") return ".reload/settings.ini"
      if (section == "arguments") return "ctl.args"
      if (words[1] == "file" && n == 2) return ".raw/" words[2]
      if (words[1] == "bin" && words[2] == "file" && n == 3) return ".bin-raw/" words[3]
      if (words[1] == "reload" && words[2] == "file" && n == 3) return ".reload-raw/" words[3]
      if (words[1] == "user" && words[2] == "file" && n == 3) return ".user-raw/" words[3]
      if (words[1] == "reload" && words[2] == "user" && words[3] == "file" && n == 4) return ".reload-user-raw/" words[4]
      if (words[1] == "target") {
        name = n >= 2 ? words[2] : "target"
        print name, (n >= 3 ? words[3] : "") >> (dir "/targets.list")
        return "target." name ".txt"
      }
      if (words[1] == "expect") return "expect." (n >= 2 ? words[2] : "target") ".txt"
      printf "unknown section \"%s\"\n", section > "/dev/stderr"
      exit 3
    }
    /^== locale / {
      locale = substr($0, 11)
      sub(/[ \t\r]+$/, "", locale)
      print locale > (dir "/locale.txt")
      file = ""
      next
    }
    /^== xkb / {
      layout = substr($0, 8)
      sub(/[ \t\r]+$/, "", layout)
      print layout > (dir "/xkb.txt")
      file = ""
      next
    }
    /^== / {
      section = substr($0, 4)
      sub(/[ \t\r]+$/, "", section)
      file = dir "/" out_name(section)
      printf "" > file
      next
    }
    file != "" { print > file }
  ' "$file" || return 1
  local raw
  for raw in "$work"/.raw/* "$work"/.reload-raw/* "$work"/.bin-raw/* "$work"/.user-raw/* "$work"/.reload-user-raw/*; do
    [ -f "$raw" ] || continue
    local dest="$home/$(basename "$raw")"
    [[ "$raw" == */.reload-raw/* ]] && dest="$work/.reload/$(basename "$raw")"
    [[ "$raw" == */.bin-raw/* ]] && dest="$home/bin/$(basename "$raw")"
    [[ "$raw" == */.user-raw/* ]] && dest="$work/.user/$(basename "$raw")"
    [[ "$raw" == */.reload-user-raw/* ]] && dest="$work/.reload-user/$(basename "$raw")"
    mkdir -p "$(dirname "$dest")"
    printf '%b' "$(cat "$raw")" >"$dest"
  done
}

apply_reload() {
  local work="$1" file
  for file in "$work"/.reload/*; do
    [ -f "$file" ] && cp "$file" "$(scenario_home "$work")/$(basename "$file")"
  done
  for file in "$work"/.reload-user/*; do
    [ -f "$file" ] && cp "$file" "$(session_user_folder)/$(basename "$file")"
  done
}

# The width of the programs in a build directory.
build_width() { [ -f "$1/Keyloom64.dll" ] && echo 64 || echo 32; }

run_scenario() {
  local scenario build32="${2:-}"
  scenario=$(realpath "$1")
  local name
  name=$(basename "$scenario" .scn)
  local work="$build/wine-work/$name"
  rm -rf "$work"
  mkdir -p "$work/.raw" "$work/.reload-raw" "$work/.reload" "$work/.bin-raw" "$work/.user-raw" "$work/.reload-user-raw"
  # keyloom-ctl's folder and its settings' under the folder of SESSION_ODD_NAME.
  local home
  home=$(scenario_home "$work")
  local ctl_dir="$home/bin"
  if [ -n "$build32" ]; then
    build32=$(realpath "$build32")
    [ "$(build_width "$build")" = 64 ] && [ -f "$build32/keyloom-ctl.exe" ] ||
      fail "$build is no win64 build, or $build32 holds no win32 build (build the win32 preset first)"
    session_both_widths "$build32" "$build" "$ctl_dir" || fail "cannot put keyloom-ctl's folder together in $ctl_dir"
  else
    session_copy_keyloom "$build" "$ctl_dir" || fail "cannot copy keyloom-ctl's folder to $ctl_dir"
  fi
  split_scenario "$scenario" "$work" || fail "cannot read $scenario"
  [ -f "$home/settings.ini" ] || fail "$scenario has no settings section"
  [ -f "$work/targets.list" ] || [ -f "$work/expect.ctl-err.txt" ] || fail "$scenario has no target section"
  local -a ctl_args=()
  [ -f "$work/ctl.args" ] && read -r -a ctl_args <"$work/ctl.args"

  session_start "$build" "$work" || fail "no Wine session"
  if [ -f "$work/xkb.txt" ]; then
    setxkbmap -display "$DISPLAY" -layout "$(cat "$work/xkb.txt")" || fail "setxkbmap cannot set $(cat "$work/xkb.txt")"
  fi
  local started=$SECONDS
  # The locale goes to the Wine programs alone (this shell may not have it).
  local -a locale_env=() target_options=()
  if [ -f "$work/locale.txt" ]; then
    session_locale "$(cat "$work/locale.txt")" || fail "no locale $(cat "$work/locale.txt")"
    locale_env=(env "${LOCALE_ENV[@]}")
    target_options=(--unicode)
  fi
  [ -f "$work/targets.list" ] || { run_refusal "$work" "$started" "${locale_env[@]}"; return; }

  if compgen -G "$work/.user/*" >/dev/null; then
    mkdir -p "$(session_user_folder)" && cp "$work"/.user/* "$(session_user_folder)/" ||
      fail "cannot write the user's files into $(session_user_folder)"
  fi

  # keyloom-ctl reads its commands from a pipe that stays open until the end.
  mkfifo "$work/ctl.in"
  (cd "$ctl_dir" && exec "${locale_env[@]}" wine ./keyloom-ctl.exe "${ctl_args[@]}" "$(winpath "$home/settings.ini")") \
    <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  local ctl_pid=$!
  exec {ctl_in}>"$work/ctl.in"
  if ! wait_line "$work/ctl.log" ready 60; then
    cat "$work/ctl.log" "$work/ctl.err"
    fail "keyloom-ctl did not print \"ready\""
  fi

  # The targets, side by side on the display; their scripts start together
  # once every window is up.
  local -a targets widths pids
  local i t w dir
  while read -r t w; do
    targets+=("$t")
    widths+=("$w")
  done <"$work/targets.list"
  for i in "${!targets[@]}"; do
    t="${targets[$i]}" w="${widths[$i]}" dir="$build"
    if [ -n "$w" ] && [ "$w" != "$(build_width "$build")" ]; then
      [ -n "$build32" ] || fail "target $t is $w-bit: give the win32 build directory"
      dir="$build32"
    fi
    (cd "$dir" && exec "${locale_env[@]}" wine ./keyloom-target.exe --pos "0,$((i * 260))" --title "$t" \
      "${target_options[@]}" \
      --signals "$(winpath "$work")" --start-after go "$(winpath "$work/target.$t.txt")") \
      >"$work/$t.log" 2>"$work/$t.err" &
    pids[$i]=$!
  done
  for i in "${!targets[@]}"; do
    wait_line "$work/${targets[$i]}.log" "# window" 60 || fail "the window of target ${targets[$i]} did not come up"
  done
  : >"$work/go"

  # Serve the signals while the targets run; they have 120 s.
  local reloads=0 deadline=$((SECONDS + 120)) running ctl_ended="" code
  while :; do
    running=0
    for i in "${!targets[@]}"; do kill -0 "${pids[$i]}" 2>/dev/null && running=1; done
    [ "$running" -eq 1 ] && [ "$SECONDS" -lt "$deadline" ] || break
    if [ -e "$work/reload" ]; then
      rm -f "$work/reload"
      apply_reload "$work"
      echo reload >&"$ctl_in"
      reloads=$((reloads + 1))
      wait_answers "$work/ctl.log" "$reloads" || fail "keyloom-ctl did not answer \"reloaded\" or \"reload failed\""
      : >"$work/reloaded"
    fi
    if [ -e "$work/quit-ctl" ] || [ -e "$work/kill-ctl" ]; then
      if [ -e "$work/quit-ctl" ]; then
        ctl_ended=quit
        echo quit >&"$ctl_in"
      else
        ctl_ended=kill
        kill -KILL "$ctl_pid"
      fi
      rm -f "$work/quit-ctl" "$work/kill-ctl"
      wait_pid "$ctl_pid" 30
      code=$?
      [ "$ctl_ended" = kill ] || [ "$code" -eq 0 ] || fail "keyloom-ctl exited with $code after \"quit\""
      : >"$work/ctl-ended"
    fi
    sleep 0.05
  done

  local failed=0
  for i in "${!targets[@]}"; do
    wait_pid "${pids[$i]}" 1
    code=$?
    if [ "$code" -ne 0 ]; then
      echo "target ${targets[$i]} exited with $code$([ "$code" -eq 124 ] && echo ' (still running after 120 s)')"
      failed=1
    fi
  done

  echo quit >&"$ctl_in" 2>/dev/null
  exec {ctl_in}>&-
  if [ -z "$ctl_ended" ]; then
    wait_pid "$ctl_pid" 30
    code=$?
    if [ "$code" -ne 0 ]; then
      echo "keyloom-ctl exited with $code after \"quit\""
      failed=1
    fi
  fi
  if [ "$ctl_ended" != kill ]; then
    grep -qxF stopped "$work/ctl.log" || { echo "keyloom-ctl did not print \"stopped\""; failed=1; }
  fi

  for i in "${!targets[@]}"; do
    local t="${targets[$i]}"
    echo "== $t: expected | received"
    if [ -f "$work/expect.$t.txt" ]; then
      LC_ALL=C awk -v timed=1 -v what="$t" -f "$here/match.awk" "$work/expect.$t.txt" "$work/$t.log" || failed=1
    else
      cat "$work/$t.log"
    fi
    [ -s "$work/$t.err" ] && { echo "stderr of $t:"; cat "$work/$t.err"; }
  done
  if [ -f "$work/expect.ctl.txt" ]; then
    echo "== keyloom-ctl: expected | printed"
    awk 'on && $0 == "stopped" { exit } on { print } $0 == "ready" { on = 1 }' "$work/ctl.log" >"$work/ctl.lines"
    LC_ALL=C awk -v timed=0 -v what="keyloom-ctl" -f "$here/match.awk" "$work/expect.ctl.txt" "$work/ctl.lines" || failed=1
  fi
  if [ -f "$work/expect.ctl-start.txt" ]; then
    echo "== keyloom-ctl before \"ready\": expected | printed"
    awk '$0 == "ready" { exit } { print }' "$work/ctl.log" >"$work/ctl.start"
    LC_ALL=C awk -v timed=0 -v what="keyloom-ctl" -f "$here/match.awk" "$work/expect.ctl-start.txt" "$work/ctl.start" ||
      failed=1
  fi
  if [ -f "$work/expect.ctl-err.txt" ]; then
    match_ctl_err "$work" || failed=1
  elif [ -s "$work/ctl.err" ]; then
    echo "stderr of keyloom-ctl:"; cat "$work/ctl.err"
  fi
  echo "($((SECONDS - started)) s)"
  [ "$failed" -eq 0 ] || fail "scenario $name"
}

# keyloom-ctl's standard error against "expect ctl-err", with the folder of
# the scenario's settings (its Windows name) written <work>; awk reads bytes
# (LC_ALL=C).
match_ctl_err() {
  local work="$1" folder user line
  folder=$(winpath "$(scenario_home "$work")")
  user=$(session_user_folder)
  user="C:${user#"$WINEPREFIX/drive_c"}"
  user="${user//\//\\}"
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line//"$folder"/<work>}"
    printf '%s\n' "${line//"$user"/<user>}"
  done <"$work/ctl.err" >"$work/ctl.err.lines"
  echo "== keyloom-ctl's standard error: expected | printed"
  LC_ALL=C awk -v timed=0 -v what="keyloom-ctl's standard error" -f "$here/match.awk" \
    "$work/expect.ctl-err.txt" "$work/ctl.err.lines"
}

# A scenario without a target: keyloom-ctl must refuse its settings, exit
# with 2 before it installs anything, and say why on standard error.
#   run_refusal WORK STARTED [ENV-COMMAND...]
run_refusal() {
  local work="$1" started="$2" code failed=0
  shift 2
  (cd "$(scenario_home "$work")/bin" && exec "$@" wine ./keyloom-ctl.exe "$(winpath "$(scenario_home "$work")/settings.ini")") </dev/null \
    >"$work/ctl.log" 2>"$work/ctl.err" &
  wait_pid $! 60
  code=$?
  echo "== keyloom-ctl exited with $code"
  cat "$work/ctl.log"
  [ "$code" -eq 2 ] || { echo "keyloom-ctl was to refuse its settings with exit code 2"; failed=1; }
  grep -qxF ready "$work/ctl.log" && { echo "keyloom-ctl installed the hook"; failed=1; }
  match_ctl_err "$work" || failed=1
  echo "($((SECONDS - started)) s)"
  [ "$failed" -eq 0 ] || fail "scenario $(basename "$work")"
}

# Lines in a program's standard error that tell of a crash (Wine's own report
# of an unhandled exception, or its debugger's).
crash_lines() { grep -aiE 'unhandled|backtrace|page fault|stack overflow' "$1" 2>/dev/null; }

# The stress test: keyloom-stress-ctl writes the target's script, installs the
# hook and rewrites the configuration in a loop; keyloom-stress-loader loads
# and frees the library meanwhile; the target types its script. Once the
# target is done both are told "quit"; keyloom-stress-ctl then checks the
# target's record and reports. KEYLOOM_STRESS_ARGS adds its options
# (--seed N, --steps N).
run_stress() {
  local work="$build/wine-work/stress"
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  if [ -f "$work/xkb.txt" ]; then
    setxkbmap -display "$DISPLAY" -layout "$(cat "$work/xkb.txt")" || fail "setxkbmap cannot set $(cat "$work/xkb.txt")"
  fi
  local started=$SECONDS
  mkfifo "$work/ctl.in" "$work/loader.in"
  # shellcheck disable=SC2086
  (cd "$build" && exec wine ./keyloom-stress-ctl.exe --script "$(winpath "$work/target.txt")" \
    --record "$(winpath "$work/target.log")" ${KEYLOOM_STRESS_ARGS:-}) \
    <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  local ctl_pid=$!
  exec {ctl_in}>"$work/ctl.in"
  if ! wait_line "$work/ctl.log" ready 60; then
    cat "$work/ctl.log" "$work/ctl.err"
    fail "keyloom-stress-ctl did not print \"ready\""
  fi
  (cd "$build" && exec wine ./keyloom-stress-loader.exe) <"$work/loader.in" >"$work/loader.log" 2>"$work/loader.err" &
  local loader_pid=$!
  exec {loader_in}>"$work/loader.in"
  (cd "$build" && exec wine ./keyloom-target.exe --title stress "$(winpath "$work/target.txt")") \
    >"$work/target.log" 2>"$work/target.err" &
  local target_pid=$!

  local failed=0 code
  wait_pid "$target_pid" 300
  code=$?
  [ "$code" -eq 0 ] || { echo "keyloom-target exited with $code$([ "$code" -eq 124 ] && echo ' (still running after 300 s)')"; failed=1; }
  echo quit >&"$loader_in" 2>/dev/null
  exec {loader_in}>&-
  wait_pid "$loader_pid" 30
  code=$?
  [ "$code" -eq 0 ] || { echo "keyloom-stress-loader exited with $code"; failed=1; }
  echo quit >&"$ctl_in" 2>/dev/null
  exec {ctl_in}>&-
  wait_pid "$ctl_pid" 60
  code=$?
  [ "$code" -eq 0 ] || { echo "keyloom-stress-ctl exited with $code"; failed=1; }

  echo "== keyloom-stress-ctl"
  cat "$work/ctl.log"
  echo "== keyloom-stress-loader"
  cat "$work/loader.log"
  echo "== keyloom-target: $(grep -c '^[0-9]' "$work/target.log") messages recorded in $work/target.log"
  local program
  for program in ctl loader target; do
    if [ -s "$work/$program.err" ]; then
      echo "stderr of $program:"
      cat "$work/$program.err"
      crash_lines "$work/$program.err" >/dev/null && { echo "$program crashed"; failed=1; }
    fi
  done
  echo "($((SECONDS - started)) s)"
  [ "$failed" -eq 0 ] || fail "stress"
}

# Notepad, a program of the system's own: keyloom-ctl with default.ini (the
# bundled translation and Unicode tables), then keyloom-notepad.exe types
# five gestures into Notepad and reads its text back.
run_notepad() {
  local exe="${1:-C:\windows\system32\notepad.exe}"
  local work="$build/wine-work/notepad"
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  local bin
  bin="$(scenario_home "$work")/bin"
  session_copy_keyloom "$build" "$bin" || fail "cannot copy keyloom-ctl's folder to $bin"
  mkfifo "$work/ctl.in"
  (cd "$bin" && exec wine ./keyloom-ctl.exe) <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  local ctl_pid=$!
  exec {ctl_in}>"$work/ctl.in"
  wait_line "$work/ctl.log" ready 60 || { cat "$work/ctl.log" "$work/ctl.err"; fail "keyloom-ctl did not print \"ready\""; }
  (cd "$build" && exec wine ./keyloom-notepad.exe "$exe" "e9 142 151 2192 2260") >"$work/notepad.log" 2>&1 &
  local pid=$! failed=0 code
  wait_pid "$pid" 120
  code=$?
  cat "$work/notepad.log"
  [ "$code" -eq 0 ] || { echo "keyloom-notepad.exe exited with $code"; failed=1; }
  echo quit >&"$ctl_in" 2>/dev/null
  exec {ctl_in}>&-
  wait_pid "$ctl_pid" 30 || { echo "keyloom-ctl did not stop after \"quit\""; failed=1; }
  [ -s "$work/ctl.err" ] && { echo "stderr of keyloom-ctl:"; cat "$work/ctl.err"; }
  [ "$failed" -eq 0 ] || fail "notepad"
}

# keyloom-ctl, copied under the folder of SESSION_ODD_NAME in WORK, on the
# settings.ini there, its commands from a pipe kept open in the descriptor
# CTL_IN; CTL_PID is its process.
ctl_start() {
  local work="$1" home
  home=$(scenario_home "$work")
  session_copy_keyloom "$build" "$home/bin" || fail "cannot copy keyloom-ctl's folder to $home/bin"
  mkfifo "$work/ctl.in"
  (cd "$home/bin" && exec wine ./keyloom-ctl.exe "$(winpath "$home/settings.ini")") \
    <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  CTL_PID=$!
  exec {CTL_IN}>"$work/ctl.in"
  wait_line "$work/ctl.log" ready 60 || { cat "$work/ctl.log" "$work/ctl.err"; fail "keyloom-ctl did not print \"ready\""; }
}

# Tells keyloom-ctl "quit"; false when it did not stop.
ctl_stop() {
  local work="$1"
  echo quit >&"$CTL_IN" 2>/dev/null
  exec {CTL_IN}>&-
  wait_pid "$CTL_PID" 30 || { echo "keyloom-ctl did not stop after \"quit\""; return 1; }
  [ -s "$work/ctl.err" ] && { echo "stderr of keyloom-ctl:"; cat "$work/ctl.err"; }
  return 0
}

# keyloom-edit-typing.exe with PROGRAM, its window class and the cases file,
# its lines shown; false when a text differs or the program could not be driven.
edit_typing() {
  local work="$1" program="$2" class="$3" cases="$4" code
  (cd "$build" && exec wine ./keyloom-edit-typing.exe "$program" "$class" "$(winpath "$cases")") \
    >"$work/$class.log" 2>&1 &
  wait_pid $! 180
  code=$?
  echo "== $program"
  cat "$work/$class.log"
  [ "$code" -eq 0 ] || { echo "keyloom-edit-typing.exe exited with $code"; return 1; }
}

# The macros of tests/fixtures/macro-order.txt, one table of cases shared with
# the host tests, typed into Notepad and WordPad: each is the macro of its
# pair in keyloom-ctl's settings, played by a Ctrl tap and the pair's keys.
run_macro_order() {
  local work="$build/wine-work/macro-order${1:+-$1}" table="$here/../fixtures/macro-order.txt" failed=0
  local options=""
  [ "${1:-}" = low-level ] && options="LowLevel=all"
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  mkdir -p "$(scenario_home "$work")"
  awk -F ' [|] ' -v options="$options" 'BEGIN { print "[options]"; if (options != "") print options; print "[macros]" }
    !/^#/ && NF == 3 { print $1 "=" $2 }' "$table" >"$(scenario_home "$work")/settings.ini"
  awk -F ' [|] ' '!/^#/ && NF == 3 { print "ctrl " substr($1, 1, 1) " " substr($1, 2, 1) " | " $3 }' \
    "$table" >"$work/cases.txt"
  ctl_start "$work"
  edit_typing "$work" 'C:\windows\system32\notepad.exe' Notepad "$work/cases.txt" || failed=1
  # Through the low-level path, whose typing is the same in every program, Notepad alone.
  [ -z "$options" ] &&
    { edit_typing "$work" '%ProgramFiles%\Windows NT\Accessories\wordpad.exe' WORDPADTOP "$work/cases.txt" || failed=1; }
  ctl_stop "$work" || failed=1
  [ "$failed" -eq 0 ] || fail "macro-order"
}

# With the caret between 12 and 34 in Notepad, the keypad decimal key types
# DecimalChar there, once: ".", "1" and ",", each after a reload of
# keyloom-ctl's settings.
run_decimal_notepad() {
  local work="$build/wine-work/decimal-notepad" failed=0 reloads=0 c
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  mkdir -p "$(scenario_home "$work")"
  for c in . 1 ,; do
    printf '[options]\nDecimalReplace=1\nDecimalChar=%s\n' "$c" >"$(scenario_home "$work")/settings.ini"
    if [ "$reloads" -eq 0 ]; then
      ctl_start "$work"
    else
      echo reload >&"$CTL_IN"
      wait_answers "$work/ctl.log" "$reloads" || fail "keyloom-ctl did not answer the reload"
    fi
    reloads=$((reloads + 1))
    echo "1 2 3 4 left left decimal | 12${c}34" >"$work/cases.txt"
    echo "== DecimalChar=$c"
    edit_typing "$work" 'C:\windows\system32\notepad.exe' Notepad "$work/cases.txt" || failed=1
  done
  grep -qx 'reload failed' "$work/ctl.log" && { echo "keyloom-ctl refused a reload"; failed=1; }
  ctl_stop "$work" || failed=1
  [ "$failed" -eq 0 ] || fail "decimal-notepad"
}

# keyloom-ctl on its bundled settings (default.ini beside it, as a user starts
# it): every sequence of the bundled Unicode table, typed into Notepad as a US
# keyboard types it, gives the character of its own line.
run_sequences_notepad() {
  local work="$build/wine-work/sequences-notepad" failed=0
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  setxkbmap -display "$DISPLAY" -layout us || fail "setxkbmap cannot set us"
  local bin
  bin="$(scenario_home "$work")/bin"
  session_copy_keyloom "$build" "$bin" || fail "cannot copy keyloom-ctl's folder to $bin"
  mkfifo "$work/ctl.in"
  (cd "$bin" && exec wine ./keyloom-ctl.exe) <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
  CTL_PID=$!
  exec {CTL_IN}>"$work/ctl.in"
  wait_line "$work/ctl.log" ready 60 || { cat "$work/ctl.log" "$work/ctl.err"; fail "keyloom-ctl did not print \"ready\""; }
  (cd "$build" && exec wine ./keyloom-type-sequences.exe 'C:\windows\system32\notepad.exe' Notepad \
    "$(winpath "$build/unicode-default.txt")") >"$work/typed.log" 2>&1 &
  local pid=$! code
  wait_pid "$pid" 600
  code=$?
  cat "$work/typed.log"
  [ "$code" -eq 0 ] || { echo "keyloom-type-sequences.exe exited with $code"; failed=1; }
  ctl_stop "$work" || failed=1
  [ "$failed" -eq 0 ] || fail "sequences-notepad"
}

# keyloom-ctl beside a library of the nine exports of old: it says in one line
# that it goes without the Unicode table, installs the hook and stops on quit.
run_older() {
  local work="$build/wine-work/older"
  rm -rf "$work"
  session_start "$build" "$work" || fail "no Wine session"
  local older
  older="$(scenario_home "$work")/older"
  mkdir -p "$older" && cp "$build"/older/* "$older/" || fail "cannot copy the older library's folder to $older"
  (cd "$older" && echo quit | exec wine ./keyloom-ctl.exe) >"$work/ctl.log" 2>"$work/ctl.err" &
  local pid=$! failed=0
  wait_pid "$pid" 60 || { echo "keyloom-ctl did not stop after \"quit\""; failed=1; }
  echo "== stdout"; cat "$work/ctl.log"
  echo "== stderr"; cat "$work/ctl.err"
  grep -qxF ready "$work/ctl.log" && grep -qxF stopped "$work/ctl.log" ||
    { echo "expected \"ready\" and \"stopped\""; failed=1; }
  grep -q '^unicode table' "$work/ctl.log" && { echo "expected no Unicode table line"; failed=1; }
  grep -qE 'Keyloom(32|64)\.dll: an older library without SetUnicodeTable: no Unicode table' "$work/ctl.err" ||
    { echo "expected the line about the older library"; failed=1; }
  [ "$(wc -l <"$work/ctl.err")" -eq 1 ] || { echo "expected one line on standard error"; failed=1; }
  [ "$failed" -eq 0 ] || fail "older"
}

case "$mode" in
  prefix) run_prefix ;;
  smoke) run_smoke ;;
  children) run_children ;;
  stress) run_stress ;;
  scenario) [ $# -eq 3 ] || [ $# -eq 4 ] || usage; run_scenario "$3" "${4:-}" ;;
  notepad) run_notepad "${3:-}" ;;
  older) run_older ;;
  macro-order) run_macro_order "${3:-}" ;;
  decimal-notepad) run_decimal_notepad ;;
  sequences-notepad) run_sequences_notepad ;;
  *) usage ;;
esac
