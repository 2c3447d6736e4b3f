#!/usr/bin/env bash
# Writes the template of a domain from the sources that mark its strings:
#
#   update-template.sh DOMAIN [OUT]     (OUT: po/DOMAIN/DOMAIN.pot)
#
# xgettext reads the files of po/DOMAIN/POTFILES (paths from the tree's
# root) for Tr("..."), TrW("...") and N_("..."); then msgmerge --update po/DOMAIN/*.po
# brings a catalog up to the new template for its translator.
set -euo pipefail

po=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
domain="$1"
out="${2:-$po/$domain/$domain.pot}"
cd "$(dirname "$po")"
grep -v '^#' "$po/$domain/POTFILES" | grep . >"${out}.files"
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrW --keyword=N_ --add-comments=TRANSLATORS: \
  --package-name=Keyloom --msgid-bugs-address="The Keyloom developers" --add-location=file --sort-by-file \
  --files-from="${out}.files" --output="$out"
rm -f "${out}.files"
# The template's own words in place of xgettext's placeholders.
sed -i -e '1,4c\# The texts that '"$domain"' shows, for its translators (po/README.md).\n# This file is distributed under the same license as Keyloom (MIT).' "$out"
