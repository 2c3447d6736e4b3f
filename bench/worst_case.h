// The worst cases of the hook path, shared by the host benchmark and the one
// that runs the real DLL under Wine, so that both measure the same texts.
//
// A lookup of the pair e q with AllowReversed and IgnoreCase tries ten keys
// (e q, E q, e Q, E Q, and the reversed forms), none present. The texts:
//   frequent first  a full table in which e starts every entry but is never
//                   followed by q or Q, and no q occurs at all;
//   repeated        a full table of one repeated e;
//   absent          a full table of a character of neither pair, the best
//                   case of the same scan.
// The macros: all 75 slots, keys that share the pair's first character, so
// that each comparison reads past the first byte, and none matches any form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kl::bench {

inline constexpr std::size_t kFullTable = 1023;  // characters a translation table keeps
inline constexpr std::size_t kAllMacros = 75;    // slots of the macro table
inline constexpr char kWorstX = 'e', kWorstY = 'q';

inline std::string FrequentFirstTable() {
  const std::string seconds = "abcdfghijklmnoprstuvwxyz0123456789'`^\",.;-/";
  std::string text;
  for (std::size_t i = 0; text.size() + 3 <= kFullTable; ++i) {
    text += kWorstX;
    text += seconds[i % seconds.size()];
    text += static_cast<char>(0xC0 + i % 64);
  }
  text.resize(kFullTable, kWorstX);
  return text;
}

inline std::string RepeatedTable() { return std::string(kFullTable, kWorstX); }
inline std::string AbsentTable() { return std::string(kFullTable, 'z'); }

inline std::vector<std::string> UnmatchedMacroKeys() {
  std::vector<std::string> keys;
  for (int c = '!'; keys.size() < kAllMacros; ++c)
    if (c != kWorstY && c != (kWorstY & ~0x20)) keys.push_back({kWorstX, static_cast<char>(c)});
  return keys;
}

}  // namespace kl::bench
