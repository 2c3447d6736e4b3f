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

#include "controller/config/settings.h"
#include "controller/tray/catalog.h"

namespace klctl {

enum class TRowKind { rkCharacter, rkCommand, rkMacro };

struct TSequenceRow {
  TRowKind Kind = TRowKind::rkCharacter;
  std::string Keys;   // the keys after the compose key, a space between: "e '", "( 1 )"
  std::string Types;  // UTF-8: a character; a macro's readable text; for a command, empty
  std::string What;   // UTF-8: what a command does, or a note on the row; empty for most characters
  std::uint8_t Byte = 0;  // a character's byte in the code page
  std::uint32_t CodePoint = 0;  // a character's; 0 for other rows
  std::string Name{};   // a character's name in the Unicode Character Database; empty when it has none
  std::vector<std::string> NameWords{};  // the name's words for the search (NameWords)
  bool Own = false;     // one of the user's own sequences (the settings' OwnSequences)
  int OwnLine = 0;      // its line in the user's compose.txt, where the editor changes it; 0: none there
};

// The rule for typing any character by its code point: what its row in the
// list says in its column and what the details say after its keys 0 x
// (the window's line above the list is CodePointLine's).
inline constexpr const char* kCodePointWhat = N_("any character by its code point, in hex");
inline constexpr const char* kCodePointRule =
    N_("then one to six hex digits and Space or Enter: any character by its code point (0 x 2 0 a c Space types "
       "\u20AC)");

// Characters in the order of their keys, those of the Unicode table after
// the translation table's (its longer sequences after its pairs), then the
// commands and the rule for a character by its code point, then the macros in
// file order. A command or macro whose pair the table takes is shown with a
// note saying so; a longer Unicode sequence is listed where typing it
// reaches it. The user's own sequences are marked (Own) and say so; one that
// is not reached, or turned off, is listed after the Unicode table's with
// why, so that it can be mended.
// page: the system's code page, the one the library types in.
std::vector<TSequenceRow> SequenceRows(const TSettings& settings, const TCodePage& page);

// The indexes of the rows a search keeps: all for an empty query; else the
// rows whose keys hold the query (UTF-8) with its spaces left out, whose
// character or macro text holds the query, whose character's code point the
// query is (U+20AC, u+20ac, or two to six hex digits alone: 20ac), or whose
// name has every word of the query, in any order ("arrow right"): a word of
// one or two letters as a whole word of the name, a longer one as the start
// of one. ASCII letters match in either case.
// With ownOnly, the user's own sequences alone.
std::vector<std::size_t> SearchRows(const std::vector<TSequenceRow>& rows, std::string_view query, bool ownOnly = false);

// Whether row is the rule for a character by its code point (its keys 0 x).
bool IsCodePointRule(const TSequenceRow& row);

// Where the macros start in rows (rows.size() when there are none).
std::size_t FirstMacroRow(const std::vector<TSequenceRow>& rows);

}  // namespace klctl
