// The macro table: storage under two-character keys and the search that
// finds the slot a completed pair plays. Plain functions over the block, with
// no call into Windows, so that programs which list what can be typed use the
// library's own search.
#pragma once

#include <cstdint>

#include "engine/shared_block.h"

namespace kl {

void ClearMacros(TSharedBlock& block);

// key and text are length-prefixed strings (the address of their length byte);
// a null key or text adds no macro.
void AddMacro(TSharedBlock& block, const std::uint8_t* key, const std::uint8_t* text);

// The slot that the pair c1 c2 plays under the block's IgnoreCase and
// AllowReversed, or -1: the first slot holding the pair as typed, else the
// first holding its next variant, and so on.
int FindMacroSlot(const TSharedBlock& block, std::uint8_t c1, std::uint8_t c2);

}  // namespace kl
