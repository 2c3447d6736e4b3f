// SetUnicodeTable, the tenth export: what it does, over explicit state.
#pragma once

#include <cstdint>

#include "engine/unicode_block.h"

namespace kl {

// Stores the entries that can be typed (both characters nonzero, a code
// point that IsTypableCodePoint accepts), at most kUnicodeCapacity of them in
// the order given, sorted by pair, the first given of each pair kept, with
// the index of where each first character's entries start.
// Returns how many were stored; 0 without a block (null), which it leaves
// alone. A count of 0 or below empties the table.
std::int32_t SetUnicodeTable(TUnicodeBlock* block, const TUnicodeEntry* entries, std::int32_t count);

}  // namespace kl
