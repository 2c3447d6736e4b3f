#!/usr/bin/env bash
# The installer's and the uninstaller's pages under Wine, in a prefix of
# their own, at one DPI (96, 144...) and in each of their languages (English and
# those of po/installer/): the installer, the same installer again as an
# update, then the uninstaller, clicked through page by page as a user does, and
# on each page every text must fit its control (keyloom-dialog.exe fit: the
# static texts, check boxes, buttons and the components' tree items, at the
# page's font and DPI). Wine takes its display language from LC_ALL, and the
# installer picks its language from that.
#   pages.sh DIST WIN32_BUILD WORK DPI
dist=$(realpath "$1"); build32=$(realpath -m "$2"); work=$(realpath -m "$3"); dpi="$4"
source "$(dirname "$0")/wine_common.sh"

dist_session "pages-$dpi"
installer=$(ls "$dist"/keyloom-*-setup.exe)
# Its arguments read as UTF-8, whatever language the installer runs in.
dialog() { (cd "$build32" && LC_ALL=C.UTF-8 wine ./keyloom-dialog.exe "$@") 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# The installer's and the uninstaller's window titles in a language.
title() {
  python3 - "$dist/gen" "$1" "$2" <<'PY'
import gettext, os, sys
gen, language, text = sys.argv[1:]
mo = os.path.join(gen, language + ".mo")
print(gettext.GNUTranslations(open(mo, "rb")).gettext(text) if os.path.exists(mo) else text)
PY
}
failed=0
# Walks the window's pages to the last, checking each, and TEXTS in the
# controls they name.   walk WHAT TITLE [ID=TEXT...]
walk() {
  local out
  out=$(dialog walk "${@:2}")
  if [ $? -ne 0 ]; then
    echo "FAIL: the $1 $where:"
    grep -av '^page' <<<"$out" | sed 's/^/    /'
    failed=1
  fi
  summary="$summary, $1: $(tail -n 1 <<<"$out" | sed 's/, [0-9]* do not fit//')"
}

declare -A locales=([en]=C.UTF-8 [de]=de_DE.UTF-8 [es]=es_ES.UTF-8 [fr]=fr_FR.UTF-8 [pl]=pl_PL.UTF-8)
languages="en $(cd "$tree/po/installer" && ls *.po | sed 's/\.po$//' | tr '\n' ' ')"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
for language in $languages; do
  where="$language at $dpi DPI"
  setup=$(title "$language" "Keyloom Setup")
  remove=$(title "$language" "Uninstall Keyloom")
  session_locale "${locales[$language]}" || fail "no locale ${locales[$language]}"
  env "${LOCALE_ENV[@]}" wine "$installer" >"$session/setup-$language-$dpi.log" 2>&1 &
  summary=""
  # The description box (1043) shows each component's description when it is pointed at.
  walk installer "$setup" "1043=$(title "$language" "Adds Keyloom to the Start menu.")" \
    "1043=$(title "$language" "Starts Keyloom each time you sign in. You can change this later in Keyloom's menu.")"
  session_user_folders
  inst="$LOCAL/Programs/Keyloom"
  [ -f "$inst/uninstall.exe" ] || { echo "FAIL: $where: not installed"; failed=1; }
  # The same installer again is an update, whose first and last pages have
  # texts of their own.
  env "${LOCALE_ENV[@]}" wine "$installer" >"$session/update-$language-$dpi.log" 2>&1 &
  walk update "$setup"
  env "${LOCALE_ENV[@]}" wine "$inst/uninstall.exe" >"$session/uninstall-$language-$dpi.log" 2>&1 &
  walk uninstaller "$remove" "1043=$(title "$language" "Also removes your settings file and the other files in %APPDATA%\\Keyloom.")"
  # The uninstaller runs on from a copy in Temp after its window closes.
  for ((i = 0; i < 100; i++)); do [ -d "$inst" ] || break; sleep 0.1; done
  echo "$where${summary#,}"
done
[ "$failed" -eq 0 ] || fail "texts that do not fit (above)"
echo "ok: every text of every page fits, in $(echo $languages | wc -w) languages at $dpi DPI"
