#!/usr/bin/env bash
# The release's files: the checksums, the zip's entries, the read-me's line
# ends, the licence, and no link time in any image.
#   contents.sh DIST WORK
dist=$(realpath "$1"); work="$2"
source "$(dirname "$0")/common.sh"

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS should name the zip and the installer"

expected="
Keyloom32.dll
Keyloom64.dll
LICENSE.txt
README.txt
$(for page in 874 1250 1251 1252 1253 1254 1255 1256 1257 1258 latin1; do echo "default-$page.txt"; done)
compat.ini
default.ini
keyloom-ctl.exe
keyloom-helper64.exe
keyloom.exe
sdk/include/keyloom32.h
sdk/lib/Keyloom32.lib
sdk/lib/Keyloom64.lib
sdk/lib/cmake/Keyloom/KeyloomConfig.cmake
sdk/lib/cmake/Keyloom/KeyloomConfigVersion.cmake
sdk/lib/libKeyloom32.dll.a
sdk/lib/libKeyloom64.dll.a
unicode-default.txt"
actual=$(zipinfo -1 "$(zip_file)" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
diff <(echo "$expected" | sed '/^$/d' | LC_ALL=C sort) <(echo "$actual") ||
  fail "the zip's files differ from the expected ones (< expected, > in the zip)"
[ "$(zipinfo -1 "$(zip_file)" | cut -d/ -f1 | sort -u)" = "$(basename "$(zip_file)" -windows.zip)" ] ||
  fail "the zip's entries are not all in one folder named after the release"

top=$(unpack "$work")
# CRLF on every line, ASCII only, the version filled in.
python3 - "$top/README.txt" <<'PY' || fail "README.txt"
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\r\n")
problems = [n for n, line in enumerate(lines, 1) if b"\n" in line or b"\r" in line]
if problems or lines[-1] != b"" or max(data) > 127 or b"@VERSION@" in data:
    sys.exit("README.txt: a line without CRLF (%s), a non-ASCII byte or a placeholder" % problems[:5])
PY
# The settings file names only files that ship, and those it tells the user
# to make (keyloom.ini is the copy keyloom.exe makes of it).
named=$(grep -oiE '[a-z0-9_.-]+\.(txt|exe|ini|dll)' "$top/default.ini" | sort -u)
for name in $named; do
  case "$name" in
    keyloom.ini | compose.txt | my-table.txt | my-unicode.txt | WRITER.EXE | GAME.EXE) ;;
    *) [ -f "$top/$name" ] || fail "default.ini names $name, which is not in the zip" ;;
  esac
done
cmp -s "$top/LICENSE.txt" "$tree/LICENSE" || fail "LICENSE.txt is not the tree's LICENSE"
grep -q "^MIT License" "$top/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"

for image in "$top"/*.dll "$top"/*.exe; do
  llvm-readobj --file-headers "$image" | grep -q 'TimeDateStamp: .*(0x0)$' ||
    fail "$(basename "$image") carries a link time: $(llvm-readobj --file-headers "$image" | grep TimeDateStamp)"
done
echo "ok: $(echo "$actual" | wc -l) files in $(basename "$(zip_file)")"
