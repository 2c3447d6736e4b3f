// Numbers as text without the C library's printf, whose statically linked
// implementation would be the largest part of the DLL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kl {

inline constexpr std::size_t kDecimalMax = 11;  // "-2147483648"

// Signed decimal: no leading zeros, a minus sign only when negative.
// Writes no terminator; returns the number of characters.
inline std::size_t FormatDecimal(std::int32_t value, char (&out)[kDecimalMax]) {
  char reversed[kDecimalMax];
  std::size_t n = 0;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = reversed[--n];
  return length;
}

// Every hex digit of value, upper case, no prefix: 8 digits on 32-bit Windows.
inline constexpr std::size_t kHexDigits = 2 * sizeof(std::uintptr_t);
inline void FormatHex(std::uintptr_t value, char (&out)[kHexDigits]) {
  for (std::size_t i = kHexDigits; i-- > 0; value >>= 4) out[i] = "0123456789ABCDEF"[value & 0xF];
}

}  // namespace kl
