#include "engine/key_chars.h"

#include <cstring>
#include <initializer_list>

#include "engine/letter_case.h"

namespace kl {
namespace {

// The keys that can be keys of a sequence and type through a table: above
// 0x2F, and not the keypad's, which has its own characters.
constexpr bool IsTableKey(unsigned vk) { return vk > 0x2F && vk < 0xFF && !(vk >= 0x60 && vk <= 0x6F); }

// The process's own table serves its keys when it was built for the thread's
// layout and that layout is known to differ from the shared table's.
bool OwnTableInUse(const TProcess& process) {
  const std::uint32_t shared = process.Block->KeyLayout, inUse = process.LayoutInUse;
  return shared != 0 && inUse != 0 && inUse != shared && process.Keys != nullptr && process.Keys->Layout == inUse;
}

// Caps Lock's or Num Lock's light: the owner's answer where it answers for
// the system.
inline bool Toggled(const TProcess& process, std::uint32_t vk) {
  if (process.Prepared != nullptr) [[unlikely]] return process.Prepared->Toggled(process, vk);
  return (win::GetKeyState(static_cast<int>(vk)) & 1) != 0;
}

}  // namespace

std::uint8_t KeySideChar(win::HKL layout, unsigned vk, TKeyHalf half) {
  std::uint8_t state[256] = {};
  if (half == khShift || half == khShiftAltGr) state[win::VK_SHIFT] = 0x80;
  if (half == khAltGr || half == khShiftAltGr) state[win::VK_CONTROL] = state[win::VK_MENU] = 0x80;
  wchar_t out[4] = {};
  const unsigned scan = win::MapVirtualKeyExA(vk, win::MAPVK_VK_TO_VSC, layout);
  const int n = win::ToUnicodeEx(vk, scan, state, out, 4, win::kToUnicodeKeepState, layout);
  // A dead key reports -1. Where Windows ignores the flag (before Windows 10
  // 1607) it has also set the dead key's state; a second call clears it.
  if (n < 0) {
    wchar_t again[4];
    win::ToUnicodeEx(vk, scan, state, again, 4, win::kToUnicodeKeepState, layout);
  }
  if (n != 1 && n != -1) return 0;
  return out[0] >= 0x20 && out[0] < 0x7F ? static_cast<std::uint8_t>(out[0]) : 0;
}

void BuildKeyTable(TKeyTable& table, win::HKL layout) {
  std::memset(table.Chars, 0, sizeof table.Chars);
  for (unsigned vk = 0; vk < 256; ++vk)
    if (IsTableKey(vk))
      for (TKeyHalf half : {khPlain, khShift, khAltGr, khShiftAltGr}) table.Chars[half][vk] = KeySideChar(layout, vk, half);
  table.Layout = LayoutId(layout);
}

void BuildKeyCharTable(TSharedBlock& block) {
  std::memset(block.KeyCharTable, 0, sizeof block.KeyCharTable);
  for (int c = 32; c <= 126; ++c) {
    auto scan = static_cast<std::uint16_t>(win::VkKeyScanA(static_cast<char>(c)));
    unsigned vk = scan & 0xFF;
    bool shift = (scan >> 8) & 1;  // only Shift is looked at; -1 lands in entry 511
    block.KeyCharTable[(shift ? 256 : 0) + vk] = static_cast<std::uint8_t>(c);
  }
  const win::HKL layout = win::GetKeyboardLayout(0);
  for (unsigned vk = 0; vk < 256; ++vk) {
    if (!IsTableKey(vk)) continue;
    for (TKeyHalf half : {khPlain, khShift}) {
      std::uint8_t& entry = block.KeyCharTable[(half == khShift ? 256 : 0) + vk];
      if (entry == 0) entry = KeySideChar(layout, vk, half);
    }
  }
  block.KeyLayout = LayoutId(layout);
}

void EnsureKeyTable(TProcess& process) {
  if (process.Prepared != nullptr) return;  // the owner keeps the table
  TKeyTable* keys = KeyTableOf(process);
  if (keys == nullptr || (process.LayoutInUse != 0 && keys->Layout == process.LayoutInUse)) return;
  const win::HKL layout = win::GetKeyboardLayout(0);
  process.LayoutInUse = LayoutId(layout);
  if (process.LayoutInUse != 0 && keys->Layout != process.LayoutInUse) BuildKeyTable(*keys, layout);
}

void TakeLayoutInUse(TProcess& process) {
  if (process.Prepared != nullptr) return;  // the owner keeps the layout and the table
  const win::HKL layout = win::GetKeyboardLayout(0);
  process.LayoutInUse = LayoutId(layout);
  const std::uint32_t shared = process.Block->KeyLayout;
  if (shared == 0 || process.LayoutInUse == 0 || process.LayoutInUse == shared) return;
  TKeyTable* keys = KeyTableOf(process);
  if (keys != nullptr && keys->Layout != process.LayoutInUse) BuildKeyTable(*keys, layout);
}

std::uint8_t KeyToChar(const TProcess& process, std::uint32_t vk) {
  if (vk >= 0x60 && vk <= 0x6F) {
    return Toggled(process, win::VK_NUMLOCK) ? KeypadChars[vk - 0x60] : 0;
  }
  if (vk > 0xFF) return 0;  // a posted message may carry any code; no key has one this high
  const int shift = process.ShiftDown ? 1 : 0;
  std::uint8_t c;
  if (process.Modifiers.Alt) {
    const TKeyTable* keys = process.Keys;
    c = keys != nullptr && keys->Layout != 0 && keys->Layout == process.LayoutInUse ? keys->Chars[khAltGr + shift][vk] : 0;
  } else if (OwnTableInUse(process)) {
    c = process.Keys->Chars[shift][vk];
  } else {
    c = process.Block->KeyCharTable[shift * 256 + vk];
  }
  if (Toggled(process, win::VK_CAPITAL)) {
    if (IsSmallLetter(c)) return Capital(c);
    if (IsCapitalLetter(c)) return Small(c);
  }
  return c;
}

}  // namespace kl
