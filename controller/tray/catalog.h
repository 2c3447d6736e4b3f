// The translations of the strings a user sees: gettext catalogs, compiled
// from po/<domain>/<language>.po by msgfmt at build time (po/README.md), read
// here from their bytes. One catalog is in use in a process, as with
// gettext itself; without one, or for a string it lacks, the English text
// written in the code is shown.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "controller/config/marked_text.h"

namespace klctl {

struct TCatalog {
  std::unordered_map<std::string, std::string> Strings;  // msgid -> msgstr, UTF-8
};

// A compiled catalog (the .mo format, either byte order) from its bytes;
// empty when they are no catalog, whatever they hold.
TCatalog ReadCatalog(std::string_view bytes);

// Makes catalog the one in use.
void UseCatalog(TCatalog catalog);

// The translation of an English text (UTF-8) in the catalog in use, or the
// text itself. xgettext finds the texts by this name (po/keyloom/POTFILES).
const char* Tr(const char* text);

// text with its %s replaced by the arguments in order, and %1$s, %2$s... by
// the argument of that number, which lets a translation reorder them; %% is
// a percent sign.
std::string Format(std::string_view text, std::initializer_list<std::string_view> arguments);

}  // namespace klctl
