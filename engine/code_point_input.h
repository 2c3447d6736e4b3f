// Typing any character by its code point: after the Ctrl tap, the start pair
// 0 x (the x in either case), then one to six hex digits, then Space or
// Enter. The start is taken only when nothing else resolves the pair (the
// translation table, the commands, the macros, the Unicode table), and no
// bundled table gives it anything under any option (the table checker
// proves it), so that a pair that resolved before resolves as before.
#pragma once

#include <cstdint>

namespace kl {

inline constexpr std::uint8_t kCodePointStart[2] = {'0', 'x'};
inline constexpr int kMaxCodePointDigits = 6;

constexpr bool IsCodePointStart(std::uint8_t first, std::uint8_t second) {
  return first == kCodePointStart[0] && (second | 0x20) == kCodePointStart[1];
}

// The value of a hex digit character (0-9, a-f, A-F), or -1. Always inlined:
// the controller's settings reader reads escapes with it too, and a copy of
// it out of line there would clash, at the programs' link, with the one in
// the library's link-time-optimised objects that they link beside it.
[[gnu::always_inline]] constexpr int HexDigitValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kl
