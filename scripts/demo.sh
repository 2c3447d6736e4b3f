#!/usr/bin/env bash
# make demo: types a short session into a real window under Wine, with the real
# Keyloom32.dll and keyloom-ctl on its bundled default settings, prints what
# was typed and what the window received, and saves a screenshot of the window
# to build/demo.png. Uses the display in DISPLAY, or a virtual one of its own
# when DISPLAY is unset; ends everything it started.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KEYLOOM_BUILD_DIR:-$root/build/win32}"  # the win32 preset's build
work="$build/wine-work/demo"
shot="$root/build/demo.png"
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
  for log in "$work"/ctl.err "$work"/target.err; do [ -s "$log" ] && cat "$log" >&2; done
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

mkfifo "$work/ctl.in"
(cd "$build" && exec wine ./keyloom-ctl.exe) <"$work/ctl.in" >"$work/ctl.log" 2>"$work/ctl.err" &
ctl_pid=$!
exec {ctl_in}>"$work/ctl.in"
for ((i = 0; i < 1200; i++)); do grep -qx ready "$work/ctl.log" && break; sleep 0.05; done
grep -qx ready "$work/ctl.log" || fail "keyloom-ctl did not start"
echo "keyloom-ctl: $(head -n 1 "$work/ctl.log"), default settings $build/default.ini"

(cd "$build" && exec wine ./keyloom-target.exe --pos 0,0 --size 1000,330 --title "Keyloom demo" \
  --signals "$(winpath "$work")" --start-after go "$(winpath "$work/session.txt")") \
  >"$work/target.log" 2>"$work/target.err" &
target_pid=$!
for ((i = 0; i < 1200; i++)); do grep -qx "# window" "$work/target.log" && break; sleep 0.05; done
: >"$work/go"

for ((i = 0; i < 1200; i++)); do [ -e "$work/shot" ] && break; kill -0 "$target_pid" 2>/dev/null || break; sleep 0.05; done
[ -e "$work/shot" ] || fail "the session did not run to its end"
# The target window by its name; on Xvfb, which has no window manager to move
# it, the corner of the screen where it was placed.
if ! import -window "Keyloom demo" "$shot" 2>/dev/null; then
  import -window root -crop 1000x330+0+0 +repage "$shot" || fail "no screenshot"
fi
: >"$work/shot-taken"
wait "$target_pid" || fail "the target window's session failed"
echo quit >&"$ctl_in"
exec {ctl_in}>&-
wait "$ctl_pid" || fail "keyloom-ctl did not stop cleanly"

# The transcript: the keys of each step, then what the window received as
# characters (Windows-1252, shown in UTF-8; Enter as ⏎).
chars_of() { printf '%b' "$1" | iconv -f CP1252 -t UTF-8; }
steps=$(awk '
  /^-- / { if (n) print keys "\037" text; keys = substr($0, 4); text = ""; n = 1; next }
  $2 == "WM_CHAR" { text = text "\\x" $3; all = all "\\x" $3 }
  END { if (n) print keys "\037" text; print "\037" all }
' "$work/target.log")
{
  printf '%-28s   %s\n' "keys typed" "what the window received"
  printf '%-28s   %s\n' "----------" "------------------------"
  all=""
  while IFS=$'\037' read -r keys codes; do
    if [ -z "$keys" ]; then all="$codes"; continue; fi
    text=$(chars_of "$codes")
    printf '%-28s → "%s"\n' "$keys" "${text//$'\r'/⏎}"
  done <<<"$steps"
  echo
  echo "The window shows:"
  chars_of "$all" | tr '\r' '\n' | sed 's/^/    /'
  echo
  echo "keyloom-ctl printed:"
  awk 'on && $0 == "stopped" { exit } on { print } $0 == "ready" { on = 1 }' "$work/ctl.log" |
    awk '!($0 in n) { order[++k] = $0 } { n[$0]++ } END { for (i = 1; i <= k; i++) printf "    %-16s x %d\n", order[i], n[order[i]] }'
} >"$transcript"
cat "$transcript"
echo
echo "Screenshot: $shot"
echo "Transcript: $transcript"
session_stop
exit 0
