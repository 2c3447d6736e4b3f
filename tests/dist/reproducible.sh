#!/usr/bin/env bash
# Two make dist runs give the same bytes: the tree is copied to another path
# (its tracked and new files as they are now, no build outputs), make dist
# runs there from nothing, and its zip, installer, SHA256SUMS and package
# managers' manifests must equal those in DIST. A path, a time or an order that reached the outputs shows
# as a difference.
#   reproducible.sh DIST WORK
dist=$(realpath "$1"); work="$2"
source "$(dirname "$0")/common.sh"

copy="$work/tree"
rm -rf "$copy" && mkdir -p "$copy"
(cd "$tree" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$copy"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$tree" log -1 --format=%ct)}"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
# A make of its own, not a part of the one that may be running the tests.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$copy" dist >"$work/make.log" 2>&1 || { tail -n 40 "$work/make.log"; fail "make dist in the copy"; }

different=0
for file in "$dist"/keyloom-*-windows.zip "$dist"/keyloom-*-setup.exe "$dist/SHA256SUMS"; do
  name=$(basename "$file")
  if cmp "$file" "$copy/build/dist/$name"; then
    echo "same: $name ($(stat -c %s "$file") bytes)"
  else
    different=1
  fi
done
for folder in winget scoop; do
  if diff -r "$dist/$folder" "$copy/build/dist/$folder"; then
    echo "same: $folder/ ($(find "$dist/$folder" -type f | wc -l) files)"
  else
    different=1
  fi
done
if [ "$different" -ne 0 ]; then
  # Which files of the release differ, for the report.
  rm -rf "$work/a" "$work/b" && mkdir -p "$work/a" "$work/b"
  unzip -q "$(zip_file)" -d "$work/a"
  unzip -q "$copy/build/dist/$(basename "$(zip_file)")" -d "$work/b"
  diff -r "$work/a" "$work/b" || true
  # Same files with other dates: DIST was made at another commit or SOURCE_DATE_EPOCH.
  zipinfo "$(zip_file)" | sed -n 3p
  zipinfo "$copy/build/dist/$(basename "$(zip_file)")" | sed -n 3p
  fail "the two builds differ"
fi
