# What the release tests share. Source it after setting dist (build/dist).
set -euo pipefail
tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
zip_file() { local z=("$dist"/keyloom-*-windows.zip); [ -f "${z[0]}" ] || fail "no zip in $dist (make dist)"; echo "${z[0]}"; }
# Unpacks the zip into a fresh folder; prints the release folder inside it.
unpack() {
  local into="$1"
  rm -rf "$into" && mkdir -p "$into"
  unzip -q "$(zip_file)" -d "$into"
  local top=("$into"/keyloom-*)
  echo "${top[0]}"
}
# The widths the release has an SDK for (sdk/lib/Keyloom<N>.lib).
sdk_widths() { local f; for f in "$1"/sdk/lib/Keyloom*.lib; do f=${f##*/Keyloom}; echo "${f%.lib}"; done; }
# The mingw-w64 toolchain file of a width.
toolchain() { case "$1" in 32) echo "$tree/cmake/mingw-i686.cmake" ;; 64) echo "$tree/cmake/mingw-x86_64.cmake" ;; esac; }
