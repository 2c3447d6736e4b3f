// A key event as a low-level keyboard hook (WH_KEYBOARD_LL) reports it, and
// the same event as the compose machine takes it from a keyboard hook.
//
// The low-level hook names each Shift, Ctrl and Alt key apart and gives no
// key flags word: the word is made here from the scan code, the extended and
// Alt bits and the transition, with the previous-state bit (30) from the keys
// seen down before, so that a held key's repeats differ from its press
// exactly as they do in a keyboard hook's flags.
#pragma once

#include <cstdint>

namespace kl {

// KBDLLHOOKSTRUCT's flags.
inline constexpr std::uint32_t kLlExtended = 0x01;
inline constexpr std::uint32_t kLlInjected = 0x10;
inline constexpr std::uint32_t kLlAltDown = 0x20;
inline constexpr std::uint32_t kLlUp = 0x80;

struct TLowLevelEvent {
  std::uint32_t Vk = 0;
  std::uint32_t Scan = 0;
  std::uint32_t Flags = 0;     // kLl* bits
  std::uintptr_t Extra = 0;    // dwExtraInfo, as the program that injected the event set it
};

// The keys down now, as the events seen so far say.
struct TKeysDown {
  std::uint32_t Bits[8] = {};
  bool Has(std::uint32_t vk) const { return (Bits[(vk >> 5) & 7] >> (vk & 31)) & 1; }
};

struct TMachineEvent {
  std::uint32_t Vk;
  std::uint32_t Flags;  // a keyboard hook's key flags word
};

// The machine's view of the event: VK_SHIFT for either Shift, VK_CONTROL for
// either Ctrl, VK_MENU for either Alt, and the flags word. Records the key as
// down or up in keys.
TMachineEvent MachineEventOf(TKeysDown& keys, const TLowLevelEvent& event);

}  // namespace kl
