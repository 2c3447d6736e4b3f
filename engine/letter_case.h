// Case changes that never depend on the locale: only the ASCII letters change,
// by setting or clearing bit 0x20.
#pragma once

#include <cstdint>

namespace kl {

constexpr bool IsSmallLetter(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsCapitalLetter(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
constexpr std::uint8_t Small(std::uint8_t c) { return IsCapitalLetter(c) ? c | 0x20 : c; }
constexpr std::uint8_t Capital(std::uint8_t c) { return IsSmallLetter(c) ? c & ~0x20 : c; }

}  // namespace kl
