#include "controller/config/typed_pairs.h"

#include <algorithm>
#include <cstring>

#include "engine/code_point_input.h"
#include "engine/letter_case.h"

namespace kl::table {

const char* CommandOf(std::uint8_t x, std::uint8_t y) {
  if (IsCodePointStart(x, y)) return "0 x";
  if (Capital(x) != Capital(y)) return nullptr;
  switch (Capital(x)) {
    case 'D': return "D D";
    case 'H': return "H H";
    case 'I': return "I I";
    case 'M': return "M M";
    default: return nullptr;
  }
}

const char* CommandPurpose(const char* command) {
  switch (command[0]) {
    case 'D': return "switches the keypad decimal replacement";
    case 'H': return "notifies the controlling program";
    case 'I': return "types the program's name for the settings file";
    case '0': return "starts a character typed by its code point";
    default: return "notifies the controlling program";
  }
}

TTableField FieldOf(std::string_view text) {
  TTableField field;
  std::size_t length = std::min(text.size(), static_cast<std::size_t>(kTextMax));
  length = std::min(length, text.find('\0'));
  std::memcpy(field.Bytes, text.data(), length);
  field.Length = static_cast<int>(length);
  return field;
}

std::vector<TTypedPair> TypedPairs(const TTableField& field, TLookupOptions options) {
  std::vector<TTypedPair> pairs;
  for (int x = 0x21; x < 0x7F; ++x) {
    for (int y = 0x21; y < 0x7F; ++y) {
      const std::uint8_t pair[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
      int found = FindPairOccurrence(field.Bytes, pair, options);
      if (found < 0) continue;
      pairs.push_back({{pair[0], pair[1]}, found, LookupPair(field.Bytes, pair, options)});
    }
  }
  return pairs;
}

}  // namespace kl::table
