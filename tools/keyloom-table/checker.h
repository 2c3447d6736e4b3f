// What a translation table does once the library holds it: the checker looks
// every pair up with the library's own lookup and reports what a reader of the
// table cannot see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/code_page.h"
#include "engine/lookup.h"

namespace kl::table {

// SetTranslationTable keeps this many characters; the rest is cut off.
inline constexpr int kTextMax = static_cast<int>(kTranslationTableSize) - 1;
// What a writer means by an entry: first key, second key, result.
inline constexpr int kEntrySize = 3;

// A character that a key of a US layout types and that can stand in a pair:
// printable ASCII, but not space, since the space bar's virtual-key code 0x20
// lies at or below 0x2F and cancels a sequence.
constexpr bool IsPairKeyChar(std::uint8_t c) { return c > ' ' && c < 0x7F; }

// The built-in command that the pair runs when the table gives it nothing
// ("D D", "H H", "I I", "M M"; the letters in either case), or nullptr.
const char* CommandOf(std::uint8_t x, std::uint8_t y);

// What the command does, for reports.
const char* CommandPurpose(const char* command);

// The text as the library holds it: at most kTextMax characters, ending at the
// first NUL, in a field of kTranslationTableSize.
struct TTableField {
  std::uint8_t Bytes[kTranslationTableSize] = {};
  int Length = 0;
};
TTableField FieldOf(std::string_view text);

struct TFinding {
  bool Problem = true;  // false: a note, which leaves the table clean
  int Offset = 0;       // the byte of the file the finding is about
  std::string Message;
};

struct TCheckReport {
  std::vector<TFinding> Findings;  // in the order of their offsets
  int Entries = 0;
  int Problems = 0;
  int Notes = 0;
};

// Checks the bytes of a table as the library gets them (text of the ANSI
// code page codePage, one line; line ends at its end are not part of the
// text) for a library running with options.
TCheckReport CheckTable(std::string_view file, TLookupOptions options,
                        unsigned codePage = klctl::kDefaultCodePage);

}  // namespace kl::table
