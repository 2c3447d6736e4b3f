#!/usr/bin/env bash
# make demo: types short sessions into real windows under Wine, with the real
# Keyloom32.dll and Keyloom64.dll and keyloom-ctl on its bundled default
# settings, prints what was typed and what each window received, and saves
# screenshots. First keyloom-ctl runs from a folder with both widths' files,
# as on 64-bit Windows: it installs Keyloom32.dll's hook and starts
# keyloom-helper64.exe, which installs Keyloom64.dll's; a 64-bit window and a
# 32-bit one type (screenshot build/demo.png). Then a Polish session: Wine in
# code page 1250 (LC_ALL=pl_PL.UTF-8), where keyloom-ctl hands the library
# default-1250.txt, typing into a Unicode window (screenshot
# build/demo-1250.png). Uses the display in DISPLAY, or a virtual one of its
# own when DISPLAY is unset; ends everything it started.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"      # the win32 preset's build
build64="${KEYLOOM_BUILD64_DIR:-$root/build/win64}"  # the win64 preset's build
work="$build/wine-work/demo"
shot="$root/build/demo.png"
shot_1250="$root/build/demo-1250.png"
transcript="$root/build/demo-transcript.txt"

for preset in win32 win64; do
  dir=$([ "$preset" = win32 ] && echo "$build" || echo "$build64")
  for program in Keyloom${preset#win}.dll keyloom-ctl.exe keyloom-target.exe default.ini \
    $([ "$preset" = win64 ] && echo keyloom-helper64.exe); do
    if [ ! -f "$dir/$program" ]; then
      echo "demo: $dir/$program is missing; building the $preset preset" >&2
      (cd "$root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset") || exit 1
      break
    fi
  done
done

source "$root/tests/wine/session.sh"
rm -rf "$work"
mkdir -p "$work"
session_start "$build" "$work" reuse-display || exit 1
session_both_widths "$build" "$build64" "$work/bin" || { echo "demo: cannot put keyloom-ctl's folder together" >&2; exit 1; }

fail() {
  echo "demo: $*" >&2
  for log in "$work"/*.ctl.err "$work"/*.target.err; do [ -s "$log" ] && cat "$log" >&2; done
  exit 1
}

# Each "echo" line names the keys of one step; the transcript pairs it with
# the characters that arrived after it. TranslateMessage is on, as in any
# application, so plain keys type their characters too. The 64-bit window
# types first; Wine serves only the width of the hook installed last
# (tests/wine/README.md), so its session ends by closing the helper, and the
# 32-bit window types once Keyloom32.dll's hook is served again. Windows
# serves both at once. The 64-bit window is a Unicode one, so that the
# characters of the Unicode table (→ ≠ ∞, which Windows-1252 lacks) arrive
# whole.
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
echo Ctrl, -, Shift+.
ctrl
tap minus
down shift
tap period
up shift
idle 400
echo Space
tap space
idle 400
echo Ctrl, =, /
ctrl
tap equals slash
idle 400
echo Space
tap space
idle 400
echo Ctrl, 8, 8
ctrl
tap 8 8
idle 400
echo Enter
tap enter
idle 400
echo Ctrl, s, g (the macro sg)
ctrl
tap s g
idle 600
signal shot0
await shot0-taken
close KeyloomHelperWindow
gone KeyloomHelperWindow
signal wide-done
EOF
cat >"$work/session32.txt" <<'EOF'
translate on
await wide-done
focus
gap 40
echo Shift+N a
down shift
tap n
up shift
tap a
idle 400
echo Ctrl, i, "
ctrl
tap i
down shift
tap quote
up shift
idle 400
echo v e Space f a
tap v e space f a
idle 400
echo Ctrl, c, ,
ctrl
tap c comma
idle 400
echo a d e
tap a d e
idle 600
signal shot1
await shot1-taken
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
signal shot0
await shot0-taken
EOF

# One session: keyloom-ctl from CTL_DIR on its default settings and target
# windows, one above the other, each typing a script, all in the locale given,
# and a screenshot of the windows (one below the other) once each script has
# signalled shot<N> for its window N (from 0).
#   run_session NAME CTL_DIR LOCALE SCREENSHOT WINDOW...
#     WINDOW is BUILD_DIR|TITLE|SCRIPT[|TARGET-OPTION]: the window's keyloom-target.exe and its script
run_session() {
  local name="$1" ctl_dir="$2" locale="$3" screenshot="$4" i n
  shift 4
  rm -f "$work"/go "$work"/shot*
  mkfifo "$work/$name.ctl.in"
  (cd "$ctl_dir" && LC_ALL="$locale" exec wine ./keyloom-ctl.exe) <"$work/$name.ctl.in" \
    >"$work/$name.ctl.log" 2>"$work/$name.ctl.err" &
  local ctl_pid=$! ctl_in
  exec {ctl_in}>"$work/$name.ctl.in"
  for ((i = 0; i < 1200; i++)); do grep -qx ready "$work/$name.ctl.log" && break; sleep 0.05; done
  grep -qx ready "$work/$name.ctl.log" || fail "keyloom-ctl did not start"
  echo "keyloom-ctl ($locale): $(head -n 1 "$work/$name.ctl.log"), default settings $ctl_dir/default.ini"
  sed -n '2,/^ready$/p' "$work/$name.ctl.log" | grep -vx ready | sed 's/^/    /'

  local -a pids titles
  local dir title script option
  for ((n = 0; n < $#; n++)); do
    IFS='|' read -r dir title script option <<<"${@:n+1:1}"
    titles[$n]=$title
    (cd "$dir" && LC_ALL="$locale" exec wine ./keyloom-target.exe --pos "0,$((n * 340))" --size 1000,330 \
      --title "$title" ${option:+"$option"} --signals "$(winpath "$work")" --start-after go "$(winpath "$script")") \
      >"$work/$name.$n.target.log" 2>"$work/$name.$n.target.err" &
    pids[$n]=$!
    for ((i = 0; i < 1200; i++)); do grep -qx "# window" "$work/$name.$n.target.log" && break; sleep 0.05; done
  done
  : >"$work/go"

  local -a shots
  for n in "${!pids[@]}"; do
    for ((i = 0; i < 1200; i++)); do
      [ -e "$work/shot$n" ] && break
      kill -0 "${pids[$n]}" 2>/dev/null || break
      sleep 0.05
    done
    [ -e "$work/shot$n" ] || fail "the session of the window \"${titles[$n]}\" did not run to its end"
    # The target window by its name; on Xvfb, which has no window manager to
    # move it, where it was placed.
    shots[$n]="$work/$name.shot$n.png"
    if ! import -window "${titles[$n]}" "${shots[$n]}" 2>/dev/null; then
      import -window root -crop "1000x330+0+$((n * 340))" +repage "${shots[$n]}" || fail "no screenshot"
    fi
    : >"$work/shot$n-taken"
  done
  convert "${shots[@]}" -append "$screenshot" || fail "cannot put the screenshots together"
  for n in "${!pids[@]}"; do wait "${pids[$n]}" || fail "the session of the window \"${titles[$n]}\" failed"; done
  echo quit >&"$ctl_in"
  exec {ctl_in}>&-
  wait "$ctl_pid" || fail "keyloom-ctl did not stop cleanly"
}

# The transcript of one window: the keys of each step, then what the window
# received as characters, shown in UTF-8 (Enter as ⏎): an ANSI window's codes
# are bytes of the code page given, a Unicode window's are Unicode.
#   transcript NAME WINDOW CP1252|unicode
transcript() {
  local name="$1" window="$2" codes_are="$3" steps all="" keys codes text
  steps=$(awk -v unicode="$([ "$codes_are" = unicode ] && echo 1)" '
    function code(hex) { return unicode ? "\\u" substr("0000" hex, length(hex) + 1) : "\\x" hex }
    /^-- / { if (n) print keys "\037" text; keys = substr($0, 4); text = ""; n = 1; next }
    $2 == "WM_CHAR" { text = text code($3); all = all code($3) }
    END { if (n) print keys "\037" text; print "\037" all }
  ' "$work/$name.$window.target.log")
  printf '%-28s   %s\n' "keys typed" "what the window received"
  printf '%-28s   %s\n' "----------" "------------------------"
  while IFS=$'\037' read -r keys codes; do
    if [ -z "$keys" ]; then all="$codes"; continue; fi
    text=$(chars_of "$codes" "$codes_are")
    printf '%-28s → "%s"\n' "$keys" "${text//$'\r'/⏎}"
  done <<<"$steps"
  echo
  echo "The window shows:"
  { chars_of "$all" "$codes_are"; echo; } | tr '\r' '\n' | sed 's/^/    /'
  echo
}

# What keyloom-ctl printed in a session: its lines before "ready" after the
# identification, and how often each notification came.
ctl_transcript() {
  local name="$1"
  sed -n '2,/^ready$/p' "$work/$name.ctl.log" | grep -vx ready | sed 's/^/    /'
  awk 'on && $0 == "stopped" { exit } on { print } $0 == "ready" { on = 1 }' "$work/$name.ctl.log" |
    awk '!($0 in n) { order[++k] = $0 } { n[$0]++ } END { for (i = 1; i <= k; i++) printf "    %-16s x %d\n", order[i], n[order[i]] }'
}

# Escaped codes as UTF-8 text: chars_of CODES CP1252|unicode
chars_of() {
  if [ "$2" = unicode ]; then printf '%b' "$1"; else printf '%b' "$1" | iconv -f "$2" -t UTF-8; fi
}

run_session main "$work/bin" en_US.UTF-8 "$shot" \
  "$build64|Keyloom demo, 64-bit|$work/session.txt|--unicode" "$build|Keyloom demo, 32-bit|$work/session32.txt"
run_session pl "$build" pl_PL.UTF-8 "$shot_1250" "$build|Keyloom demo, code page 1250|$work/session-1250.txt|--unicode"
{
  echo "A 64-bit Unicode window (keyloom-target.exe of build/win64): Keyloom64.dll, hooked by keyloom-helper64.exe"
  echo
  transcript main 0 unicode
  echo "A 32-bit window (keyloom-target.exe of build/win32): Keyloom32.dll, hooked by keyloom-ctl.exe"
  echo
  transcript main 1 CP1252
  echo "keyloom-ctl printed, for both windows:"
  ctl_transcript main
  echo
  echo "Under code page 1250 (Polish, LC_ALL=pl_PL.UTF-8), into a 32-bit Unicode window, keyloom-ctl alone"
  echo "in build/win32:"
  echo
  transcript pl 0 unicode
  echo "keyloom-ctl printed:"
  ctl_transcript pl
} >"$transcript"
cat "$transcript"
echo
echo "Screenshots: $shot $shot_1250"
echo "Transcript: $transcript"
session_stop
exit 0
