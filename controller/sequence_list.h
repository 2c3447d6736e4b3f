// What the list of sequences shows: every pair that types a character under
// the current options (found with the library's own lookup), the built-in
// commands, and the macros with their readable text; and which rows a search
// keeps. Pure logic over the settings; their characters, bytes of the
// system's code page, become UTF-8 through the page's conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/settings.h"

namespace klctl {

enum class TRowKind { rkCharacter, rkCommand, rkMacro };

struct TSequenceRow {
  TRowKind Kind = TRowKind::rkCharacter;
  std::string Keys;   // the keys after the Ctrl tap, a space between: "e '"
  std::string Types;  // UTF-8: a character; a macro's readable text; for a command, empty
  std::string What;   // UTF-8: what a command does, or a note on the row; empty for most characters
  std::uint8_t Byte = 0;  // a character's byte in the code page
};

// Characters in the order of their keys, those of the Unicode table after
// the translation table's, then the commands, then the macros in file order.
// A command or macro whose pair the table takes is shown with a note saying so.
// page: the system's code page, the one the library types in.
std::vector<TSequenceRow> SequenceRows(const TSettings& settings, const TCodePage& page);

// The indexes of the rows a search keeps: all for an empty query; else the
// rows whose keys hold the query (UTF-8) with its spaces left out, or whose
// character or macro text holds the query. ASCII letters match in either case.
std::vector<std::size_t> SearchRows(const std::vector<TSequenceRow>& rows, std::string_view query);

// Where the macros start in rows (rows.size() when there are none).
std::size_t FirstMacroRow(const std::vector<TSequenceRow>& rows);

}  // namespace klctl
