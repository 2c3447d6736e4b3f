#include "engine/key_chars.h"

#include <cstring>

#include "engine/letter_case.h"

namespace kl {

void BuildKeyCharTable(TSharedBlock& block) {
  std::memset(block.KeyCharTable, 0, sizeof block.KeyCharTable);
  for (int c = 32; c <= 126; ++c) {
    auto scan = static_cast<std::uint16_t>(win::VkKeyScanA(static_cast<char>(c)));
    unsigned vk = scan & 0xFF;
    bool shift = (scan >> 8) & 1;  // only Shift is looked at; -1 lands in entry 511
    block.KeyCharTable[(shift ? 256 : 0) + vk] = static_cast<std::uint8_t>(c);
  }
}

std::uint8_t KeyToChar(const TProcess& process, std::uint32_t vk) {
  if (vk >= 0x60 && vk <= 0x6F) {
    return (win::GetKeyState(win::VK_NUMLOCK) & 1) ? KeypadChars[vk - 0x60] : 0;
  }
  if (vk > 0xFF) return 0;  // a posted message may carry any code; no key has one this high
  std::uint8_t c = process.Block->KeyCharTable[(process.ShiftDown ? 256 : 0) + vk];
  if (win::GetKeyState(win::VK_CAPITAL) & 1) {
    if (IsSmallLetter(c)) return Capital(c);
    if (IsCapitalLetter(c)) return Small(c);
  }
  return c;
}

}  // namespace kl
