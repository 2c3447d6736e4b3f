// Pair lookup in the translation text.
//
// The text has no entries: a key resolves to the character two positions after
// the key's first occurrence anywhere in the text, and the first of up to ten
// attempts (as typed, reversed, case variants) that finds one ends the lookup.
#pragma once

#include <cstdint>

#include "engine/shared_block.h"

namespace kl {

struct TLookupOptions {
  bool AllowReversed = false;
  bool IgnoreCase = false;
};

inline TLookupOptions LookupOptionsOf(const TSharedBlock& block) {
  return {block.AllowReversed != 0, block.IgnoreCase != 0};
}

// The text is a whole TranslationTable field: it ends at its first NUL, or at
// the field's end when another process left none. pair holds two characters
// and a zero; either character may be 0 (a key that types nothing).
// Returns the result character, 0 when nothing is found.
std::uint8_t LookupPair(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                        TLookupOptions options);

// Where the first occurrence of key (a string of at most two characters, read
// up to its first zero) starts in text, or -1. Exposed for the table checker.
int FindKey(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t key[3]);

// Where the occurrence that decides LookupPair's result starts (the result is
// the character two positions after it), or -1 when no attempt finds one.
// Exposed for the table checker, which explains the results it reports.
int FindPairOccurrence(const std::uint8_t (&text)[kTranslationTableSize], const std::uint8_t pair[3],
                       TLookupOptions options);

}  // namespace kl
