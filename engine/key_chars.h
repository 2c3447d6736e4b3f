// Virtual-key codes to characters.
//
// The shared KeyCharTable comes from the controlling thread's layout, one
// character at a time (VkKeyScanA); what that leaves empty is filled from the
// keys' side, so that a key that types a character never types nothing in a
// sequence (under Xvfb's keymap '(' and ')' have a second key that VkKeyScanA
// picks, and Shift+9 and Shift+0 would). A hooked thread on another layout,
// and AltGr on any layout, use a table of the process's own, made from the
// keys' side: what each key types with and without Shift and AltGr.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// The numeric keypad, VK_NUMPAD0 (0x60) to VK_DIVIDE (0x6F); VK_SEPARATOR types nothing.
inline constexpr std::uint8_t KeypadChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', '*', '+', 0,   '-', '.', '/'};

// The low 32 bits of a layout handle, which name it in both widths.
inline std::uint32_t LayoutId(win::HKL layout) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(layout));
}

// Fills KeyCharTable from the calling thread's keyboard layout, and records
// that layout in KeyLayout.
void BuildKeyCharTable(TSharedBlock& block);

// The character (printable ASCII; 0 for none) that a key of layout types in
// one half, asked without changing the keyboard's state, a dead key's
// included.
std::uint8_t KeySideChar(win::HKL layout, unsigned vk, TKeyHalf half);

// Fills table with what each key of layout types in each half.
void BuildKeyTable(TKeyTable& table, win::HKL layout);

// At the start of a sequence: reads the calling thread's layout (the hooked
// one's) into LayoutInUse, and builds the process's own table when that
// layout is not the shared table's and the table is not already built for
// it. Nothing where the owner answers for the system (TProcess::Prepared):
// it keeps LayoutInUse and Keys itself.
void TakeLayoutInUse(TProcess& process);

// Builds the process's own table for LayoutInUse if it is not built for it:
// AltGr's characters come from it on every layout. Nothing where the owner
// answers for the system.
void EnsureKeyTable(TProcess& process);

// The character virtual key vk types under ShiftDown, AltGr, Caps Lock and
// Num Lock; 0 when it types none. vk comes from a key message and may be any
// value.
std::uint8_t KeyToChar(const TProcess& process, std::uint32_t vk);

}  // namespace kl
