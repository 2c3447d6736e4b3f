#!/usr/bin/env bash
# The catalogs of a domain, checked with gettext's own tools:
#
#   check-catalogs.sh DOMAIN
#
# - po/DOMAIN/DOMAIN.pot holds exactly the strings that the files of
#   po/DOMAIN/POTFILES mark (xgettext over them again, compared both ways by
#   msgcmp): no string the program shows is missing from the template, and
#   none is left there that the program no longer shows;
# - every catalog of po/LINGUAS translates every string of the template,
#   none fuzzy, and its format directives match the English ones (msgcmp,
#   msgfmt --check).
set -uo pipefail

po=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
domain="$1"
root=$(dirname "$po")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

template="$po/$domain/$domain.pot"
bash "$po/update-template.sh" "$domain" "$work/fresh.pot" || exit 1
# Both ways: the template has every marked string, and only those.
msgcmp --use-untranslated "$template" "$work/fresh.pot" 2>"$work/missing" ||
  fail "the template lacks strings of the sources (run po/update-template.sh $domain): $(cat "$work/missing")"
msgcmp --use-untranslated "$work/fresh.pot" "$template" 2>"$work/stale" ||
  fail "the template holds strings the sources no longer mark: $(cat "$work/stale")"

for language in $(grep -v '^#' "$po/LINGUAS"); do
  catalog="$po/$domain/$language.po"
  [ -f "$catalog" ] || { fail "no catalog $catalog"; continue; }
  msgfmt --check --output-file=/dev/null "$catalog" 2>"$work/check" || fail "$language: $(cat "$work/check")"
  # Untranslated and fuzzy entries count as missing.
  msgcmp "$catalog" "$template" 2>"$work/cmp" || fail "$language lacks translations: $(cat "$work/cmp")"
  counts=$(msgfmt --statistics --output-file=/dev/null "$catalog" 2>&1)
  echo "ok: $language: $counts"
done
exit "$failed"
