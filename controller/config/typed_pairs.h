// The pairs a user can type and what the library does with each, found with
// the library's own lookup: shared by the table checker and the tray
// program's list of sequences, so that both show what the hook will do.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/lookup.h"

namespace kl::table {

// SetTranslationTable keeps this many characters; the rest is cut off.
inline constexpr int kTextMax = static_cast<int>(kTranslationTableSize) - 1;

// A character that a key of a US layout types and that can stand in a pair:
// printable ASCII, but not space, since the space bar's virtual-key code 0x20
// lies at or below 0x2F and cancels a sequence.
constexpr bool IsPairKeyChar(std::uint8_t c) { return c > ' ' && c < 0x7F; }

// The built-in command that the pair runs when the table gives it nothing
// ("D D", "H H", "I I", "M M"; the letters in either case), or nullptr. The
// start of a character typed by its code point ("0 x", the x in either case)
// counts as one: it is taken only when nothing else resolves its pair, and
// whatever gives that pair anything hides it.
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

// A typed pair for which the lookup finds an occurrence in the text.
struct TTypedPair {
  std::uint8_t Keys[2] = {};
  int Occurrence = 0;       // where the deciding occurrence starts
  std::uint8_t Result = 0;  // the character typed; 0 when the occurrence ends the text
};

// Every pair of two IsPairKeyChar keys that the lookup finds, in the order
// of their first key, then their second.
std::vector<TTypedPair> TypedPairs(const TTableField& field, TLookupOptions options);

}  // namespace kl::table
