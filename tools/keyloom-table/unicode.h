// Unicode tables (controller/config/unicode_table.h has the file format): made from
// the two-key sequences of a Compose file, and checked against what the
// library resolves before it consults them.
//
// The library looks a pair up in the Unicode table only when the translation
// table, the built-in commands and the macros have found nothing for it, so
// an entry never resolves when one of them takes its pair: the translation
// table's pair as typed (keys that the Unicode table gives as typed are
// looked up as typed alone), a command, or a macro in any of its variants. A
// translation table that gives the same character leaves the user nothing
// missing: that is a note. Another character, a command or a macro is a
// problem. Where a reversed or case-changed form of one entry shadows
// another for keys that no entry has as typed, a note says so.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "engine/lookup.h"
#include "tools/keyloom-table/checker.h"
#include "tools/keyloom-table/compose_file.h"

namespace kl::table {

// A translation table that the library may hold beside the Unicode table.
struct TAnsiTable {
  std::string Name;   // for reports
  std::string Bytes;  // the table as the library holds it, in its page
  klctl::TCodePage Page;
};

struct TUnicodeCandidate {
  std::string Keys;  // two to four characters
  std::uint32_t CodePoint = 0;
};

struct TUnicodeQualified {
  std::vector<TUnicodeCandidate> Entries;  // reading order
  std::map<std::string, int> Rejected;     // why a two-key sequence did not qualify: how many
};

// Every sequence of two to four keys that a US layout types, whose result is
// one character the library can type, pairs first in reading order, then
// the longer ones in reading order; each sequence once. A pair that is a
// built-in command's, or with tables one that one of them resolves under
// options, is left out (a longer sequence that such a pair begins is kept:
// the checker reports it).
TUnicodeQualified QualifyUnicode(const TComposeFile& file, const std::vector<TAnsiTable>& tables,
                                 TLookupOptions options);

// A code point for reports: "U+00E9 'é' LATIN SMALL LETTER E WITH ACUTE".
std::string CodePointText(std::uint32_t cp);

// The file: a comment line, then one line per entry.
std::string FormatUnicodeTable(const std::vector<TUnicodeCandidate>& entries);

// Checks a Unicode table file against each translation table (none: against
// the commands and macros alone), the macro keys (two characters each) and
// the options: what takes an entry's pair, or a longer entry's first two
// keys (then also a shorter entry that ends the sequence first), and what
// takes the start of a character typed by its code point. Offsets are those
// of the lines' first bytes.
TCheckReport CheckUnicodeTable(std::string_view file, const std::vector<TAnsiTable>& tables,
                               const std::vector<std::string>& macroKeys, TLookupOptions options);

}  // namespace kl::table
