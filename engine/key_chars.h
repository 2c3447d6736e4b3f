// Virtual-key codes to characters.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// The numeric keypad, VK_NUMPAD0 (0x60) to VK_DIVIDE (0x6F); VK_SEPARATOR types nothing.
inline constexpr std::uint8_t KeypadChars[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', '*', '+', 0,   '-', '.', '/'};

// Fills KeyCharTable from the calling thread's keyboard layout.
void BuildKeyCharTable(TSharedBlock& block);

// The character virtual key vk types under ShiftDown, Caps Lock and Num Lock;
// 0 when it types none. vk comes from a key message and may be any value.
std::uint8_t KeyToChar(const TProcess& process, std::uint32_t vk);

}  // namespace kl
