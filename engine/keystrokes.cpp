#include "engine/keystrokes.h"

#include <algorithm>
#include <initializer_list>

#include "engine/number_text.h"

namespace kl {
void SendKey(const TProcess& process, std::uint8_t vk) { OutputOf(process).Key(process, vk); }

void SendChar(const TProcess& process, std::uint8_t c) {
  if ((process.CompatFlags & cfControlsAsKeys) && c < 32) {
    SendKey(process, c);  // the control character's code doubles as its key's code
  } else {
    OutputOf(process).Char(process, c);
  }
}

bool KeyActsOnText(std::uint8_t vk, const std::uint8_t* keyCharTable) {
  if (keyCharTable[vk] != 0 || keyCharTable[256 + vk] != 0) return true;  // types a character in this layout
  switch (vk) {
    case 0x08: case 0x09: case 0x0D: case 0x1B:  // Backspace, Tab, Enter, Esc
    case 0x2D: case 0x2E:                        // Insert, Delete
    case 0xE2: case 0xE7:                        // the key beside the left Shift, a packet of a character
      return true;
    default:
      return (vk >= 0x20 && vk <= 0x28)      // Space, the page, line end and arrow keys
             || (vk >= 0x30 && vk <= 0x39)   // digits
             || (vk >= 0x41 && vk <= 0x5A)   // letters
             || (vk >= 0x60 && vk <= 0x6F)   // the keypad's digits and operators, its decimal key included
             || (vk >= 0xBA && vk <= 0xC0)   // the layout's punctuation keys
             || (vk >= 0xDB && vk <= 0xDF);
  }
}

std::string_view ExtractName(std::string_view path) {
  // remove_prefix and the constructor cannot throw, unlike substr: the hook
  // path must not pull the runtime's exception machinery in.
  std::size_t sep = path.find_last_of(":\\");
  if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
  return {path.data(), std::min<std::size_t>(path.size(), 255)};
}

void PrintTargetName(const TProcess& process) {
  char number[kDecimalMax];
  std::string_view value(number, FormatDecimal(process.CompatFlags, number));
  for (std::string_view part : {ExtractName(process.TargetExePath), std::string_view("="), value})
    for (char c : part) SendChar(process, static_cast<std::uint8_t>(c));
}

}  // namespace kl
