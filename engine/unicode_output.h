// Characters of the Unicode table, typed through the process's output.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// The UTF-16 code units of cp, a code point that IsTypableCodePoint accepts:
// one, or beyond U+FFFF two, the high surrogate first. Returns their number.
int Utf16Of(std::uint32_t cp, std::uint16_t (&units)[2]);

// Looks PendingPair up in this process's Unicode table, under the shared
// block's options, and types what it finds through the process's output; false when it finds nothing.
bool TryUnicode(const TProcess& process);

}  // namespace kl
