// Pair lookup in the Unicode table: the same keys as the translation table's
// lookup, in the same order, each found by a binary search over the sorted
// entries of its first character, so that a lookup costs a few dozen reads
// whatever the block holds.
#pragma once

#include <cstdint>

#include "engine/lookup.h"
#include "engine/unicode_block.h"

namespace kl {

// The code point that the table gives the pair (two characters and a zero),
// 0 when it gives none. block is null where the second block could not be
// opened. A pair with a zero character (a key that types nothing) finds
// nothing, and neither does an entry whose code point cannot be typed.
std::uint32_t LookupUnicode(const TUnicodeBlock* block, const std::uint8_t pair[3], TLookupOptions options);

// The code point of the first entry for the key first, second among the
// block's entries in use, or 0 when there is none or it cannot be typed.
std::uint32_t FindUnicodeEntry(const TUnicodeBlock& block, std::uint8_t first, std::uint8_t second);

}  // namespace kl
