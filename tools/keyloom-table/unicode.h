// Unicode tables (controller/unicode_table.h has the file format): made from
// the two-key sequences of a Compose file, and checked against what the
// library resolves before it consults them.
//
// The library looks a pair up in the Unicode table only when the translation
// table, the built-in commands and the macros have found nothing for it, so
// an entry never resolves when one of them takes its pair. A translation
// table that gives the same character leaves the user nothing missing: that
// is a note. Another character, a command or a macro is a problem.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "controller/code_page.h"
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
  std::uint8_t First = 0, Second = 0;
  std::uint32_t CodePoint = 0;
};

struct TUnicodeQualified {
  std::vector<TUnicodeCandidate> Entries;  // reading order
  std::map<std::string, int> Rejected;     // why a two-key sequence did not qualify: how many
};

// Every two-key sequence that a US layout types, whose result is one
// character the library can type and whose pair is no built-in command,
// each pair once; with tables, without the pairs that one of them resolves
// under options.
TUnicodeQualified QualifyUnicode(const TComposeFile& file, const std::vector<TAnsiTable>& tables,
                                 TLookupOptions options);

// The file: a comment line, then one line per entry.
std::string FormatUnicodeTable(const std::vector<TUnicodeCandidate>& entries);

// Checks a Unicode table file against each translation table (none: against
// the commands and macros alone), the macro keys (two characters each) and
// the options. Offsets are those of the lines' first bytes.
TCheckReport CheckUnicodeTable(std::string_view file, const std::vector<TAnsiTable>& tables,
                               const std::vector<std::string>& macroKeys, TLookupOptions options);

}  // namespace kl::table
