// Characters of the Unicode table, typed through the process's output.
#pragma once

#include <cstdint>

#include "engine/lookup.h"
#include "engine/process.h"

namespace kl {

// The UTF-16 code units of cp, a code point that IsTypableCodePoint accepts:
// one, or beyond U+FFFF two, the high surrogate first. Returns their number.
int Utf16Of(std::uint32_t cp, std::uint16_t (&units)[2]);

// Types a result the Unicode table gave (a code point, or a text result's
// characters) through the process's output.
void TypeUnicodeResult(const TProcess& process, std::uint32_t result);

// Looks PendingPair up in this process's Unicode table under options (the
// pair's, engine/unicode_lookup.h's PairOptions) and types what it finds
// through the process's output; false when it finds nothing. typedDone as
// for LookupUnicode: the keys as typed were looked up already.
bool TryUnicode(const TProcess& process, TLookupOptions options, bool typedDone);

}  // namespace kl
