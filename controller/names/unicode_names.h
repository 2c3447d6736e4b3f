// Character names from the Unicode Character Database, as the tray program's
// list and the table tool show them: "EURO SIGN", "LATIN SMALL LETTER A WITH
// DIAERESIS". The names are compiled into the program (unicode_names_data.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klctl {

// The character's name; empty for a code point without one (unassigned,
// private use, a surrogate, a control without a Unicode 1.0 name).
std::string CharacterName(std::uint32_t cp);

// How many code points the compiled names list one by one (the ranges of
// ideographs and the Hangul syllables, named by rule, not counted), and the
// compiled form's size in bytes.
std::size_t NamedCharacters();
std::size_t CompiledNamesSize();

// The words of a name for a search: split at spaces and hyphens, ASCII
// letters small ("hyphen-minus" gives "hyphen" and "minus").
std::vector<std::string> NameWords(std::string_view name);

}  // namespace klctl
