// SetUnicodeTable, the tenth export: what it does, over explicit state.
#pragma once

#include <cstdint>

#include "engine/unicode_block.h"

namespace kl {

// Stores the records that can be typed, at most kUnicodeCapacity of them in
// the order given: pairs (both characters nonzero, Third and Fourth zero, a
// code point that IsTypableCodePoint accepts) and, their code point marked
// with kLongerSequenceMark, sequences of three or four keys (none of them
// zero but a three-key sequence's Fourth). Each kind is sorted, the first
// given of each sequence kept, the pairs with the index of where each first
// character's entries start and the longer entries behind them. A record
// whose code point is KEYLOOM_TEXT_RESULT | n takes its n UTF-16 units from
// the records behind it (include/keyloom32.h), which go behind the entries;
// one whose units are not all there is left out, and so is a record for
// which the block has no room left.
// Where the extension behind the block is given (null where the mapping
// has none), the index of the longer entries' first pairs is written there
// too, before the counts.
// Returns how many were stored; 0 without a block (null), which it leaves
// alone. A count of 0 or below empties the table.
std::int32_t SetUnicodeTable(TUnicodeBlock* block, const TUnicodeEntry* entries, std::int32_t count,
                             TUnicodeExtension* extension = nullptr);

// The index of the longer entries [first, end) of the block, which lie
// sorted there (TLongerIndex, engine/unicode_block.h), written whole: every
// slot emptied, then each pair in the first free slot of its probes, where
// it has one. Entries beyond the block's capacity are left out.
void WriteLongerIndex(TLongerIndex& index, const TUnicodeBlock& block, std::uint32_t first, std::uint32_t end);

}  // namespace kl
