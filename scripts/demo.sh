#!/usr/bin/env bash
# make demo: types a short session into a real window under Wine, with the real
# Keyloom32.dll and keyloom-ctl on its bundled default settings, prints what
# was typed and what the window received, and saves a screenshot of the window
# to build/demo.png. Then a second, Polish session: Wine in code page 1250
# (LC_ALL=pl_PL.UTF-8), where keyloom-ctl hands the library default-1250.txt,
# typing into a Unicode window (screenshot build/demo-1250.png). Uses the
# display in DISPLAY, or a virtual one of its own when DISPLAY is unset; ends
# everything it started.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"  # the win32 preset's build
work="$build/wine-work/demo"
shot="$root/build/demo.png"
shot_1250="$root/build/demo-1250.png"
transcript="$root/build/demo-transcript.txt"

for program in Keyloom32.dll keyloom-ctl.exe keyloom-target.exe default.ini; do
  if [ ! -f "$build/$program" ]; then
    echo "demo: $build/$program is missing; building the win32 preset" >&2
    (cd "$root" && cmake --preset win32 >/dev/null && cmake --build --preset win32) || exit 1
    break
  fi
done

source "$root/tests/wine/session.sh"
rm -rf "$work"
mkdir -p "$work"
session_start "$build" "$work" reuse-display || exit 1

fail() {
  echo "demo: $*" >&2
  for log in "$work"/*.ctl.err "$work"/*.target.err; do [ -s "$log" ] && cat "$log" >&2; done
  exit 1
}

# Each "echo" line names the keys of one step; the transcript pairs it with
# the characters that arrived after it. TranslateMessage is on, as in any
# application, so plain keys type their characters too.
cat >"$work/session.txt" <<'EOF'
translate on
focus
gap 40
echo Shift+C a f
down shift
tap c
up shift
tap a f
idle 400
echo Ctrl, e, '
ctrl
tap e quote
idle 400
echo Space d
tap space d
idle 400
echo Ctrl, e, '
ctrl
tap e quote
idle 400
echo j
tap j
idle 400
echo Ctrl, a, `
ctrl
tap a grave
idle 400
echo Space v u Enter
tap space v u enter
idle 400
echo G r
down shift
tap g
up shift
tap r
idle 400
echo Ctrl, u, Shift+'
ctrl
tap u
down shift
tap quote
up shift
idle 400
echo Ctrl, s, s
ctrl
tap s s
idle 400
echo e Enter
tap e enter
idle 400
echo Ctrl, s, g (the macro sg)
ctrl
tap s g
idle 600
signal shot
await shot-taken
EOF

# The Polish session: Ł ó d ź, the pairs of default-1250.txt.
cat >"$work/session-1250.txt" <<'EOF'
translate on
focus
gap 40
echo Ctrl, Shift+L, /
ctrl
down shift
tap l
up shift
tap slash
idle 400
echo Ctrl, o, '
ctrl
tap o quote
idle 400
echo d
tap d
idle 400
echo Ctrl, z, '
ctrl
tap z quote
idle 600
signal shot
await shot-taken
EOF

# One session: keyloom-ctl on its default settings and a target window typing
# a script, both in the locale given, and a screenshot of the window.
#   run_session NAME SCRIPT SCREENSHOT TITLE LOCALE [TARGET-OPTION...]
run_session() {
  local name="$1" script="$2" screenshot="$3" title="$4" locale="$5" i
  shift 5
  rm -f "$work/go" "$work/shot" "$work/shot-taken"
  mkfifo "$work/$name.ctl.in"
  (cd "$build" && LC_ALL="$locale" exec wine ./keyloom-ctl.exe) <"$work/$name.ctl.in" \
    >"$work/$name.ctl.log" 2>"$work/$name.ctl.err" &
  local ctl_pid=$! ctl_in
  exec {ctl_in}>"$work/$name.ctl.in"
  for ((i = 0; i < 1200; i++)); do grep -qx ready "$work/$name.ctl.log" && break; sleep 0.05; done
  grep -qx ready "$work/$name.ctl.log" || fail "keyloom-ctl did not start"
  echo "keyloom-ctl ($locale): $(head -n 1 "$work/$name.ctl.log"), default settings $build/default.ini," \
    "$(sed -n 2p "$work/$name.ctl.log")"

  (cd "$build" && LC_ALL="$locale" exec wine ./keyloom-target.exe --pos 0,0 --size 1000,330 --title "$title" "$@" \
    --signals "$(winpath "$work")" --start-after go "$(winpath "$script")") \
    >"$work/$name.target.log" 2>"$work/$name.target.err" &
  local target_pid=$!
  for ((i = 0; i < 1200; i++)); do grep -qx "# window" "$work/$name.target.log" && break; sleep 0.05; done
  : >"$work/go"

  for ((i = 0; i < 1200; i++)); do
    [ -e "$work/shot" ] && break
    kill -0 "$target_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -e "$work/shot" ] || fail "the session did not run to its end"
  # The target window by its name; on Xvfb, which has no window manager to
  # move it, the corner of the screen where it was placed.
  if ! import -window "$title" "$screenshot" 2>/dev/null; then
    import -window root -crop 1000x330+0+0 +repage "$screenshot" || fail "no screenshot"
  fi
  : >"$work/shot-taken"
  wait "$target_pid" || fail "the target window's session failed"
  echo quit >&"$ctl_in"
  exec {ctl_in}>&-
  wait "$ctl_pid" || fail "keyloom-ctl did not stop cleanly"
}

# The transcript of one session: the keys of each step, then what the window
# received as characters, shown in UTF-8 (Enter as ⏎): an ANSI window's codes
# are bytes of the code page given, a Unicode window's are Unicode.
#   transcript NAME CP1252|unicode
transcript() {
  local name="$1" codes_are="$2" steps all="" keys codes text
  steps=$(awk -v unicode="$([ "$codes_are" = unicode ] && echo 1)" '
    function code(hex) { return unicode ? "\\u" substr("0000" hex, length(hex) + 1) : "\\x" hex }
    /^-- / { if (n) print keys "\037" text; keys = substr($0, 4); text = ""; n = 1; next }
    $2 == "WM_CHAR" { text = text code($3); all = all code($3) }
    END { if (n) print keys "\037" text; print "\037" all }
  ' "$work/$name.target.log")
  printf '%-28s   %s\n' "keys typed" "what the window received"
  printf '%-28s   %s\n' "----------" "------------------------"
  while IFS=$'\037' read -r keys codes; do
    if [ -z "$keys" ]; then all="$codes"; continue; fi
    text=$(chars_of "$codes" "$codes_are")
    printf '%-28s → "%s"\n' "$keys" "${text//$'\r'/⏎}"
  done <<<"$steps"
  echo
  echo "The window shows:"
  chars_of "$all" "$codes_are" | tr '\r' '\n' | sed 's/^/    /'
  echo
  echo "keyloom-ctl printed:"
  sed -n 2p "$work/$name.ctl.log" | sed 's/^/    /'
  awk 'on && $0 == "stopped" { exit } on { print } $0 == "ready" { on = 1 }' "$work/$name.ctl.log" |
    awk '!($0 in n) { order[++k] = $0 } { n[$0]++ } END { for (i = 1; i <= k; i++) printf "    %-16s x %d\n", order[i], n[order[i]] }'
}

# Escaped codes as UTF-8 text: chars_of CODES CP1252|unicode
chars_of() {
  if [ "$2" = unicode ]; then printf '%b' "$1"; else printf '%b' "$1" | iconv -f "$2" -t UTF-8; fi
}

run_session main "$work/session.txt" "$shot" "Keyloom demo" en_US.UTF-8
run_session pl "$work/session-1250.txt" "$shot_1250" "Keyloom demo, code page 1250" pl_PL.UTF-8 --unicode
{
  transcript main CP1252
  echo
  echo "Under code page 1250 (Polish, LC_ALL=pl_PL.UTF-8), into a Unicode window:"
  echo
  transcript pl unicode
} >"$transcript"
cat "$transcript"
echo
echo "Screenshots: $shot $shot_1250"
echo "Transcript: $transcript"
session_stop
exit 0
