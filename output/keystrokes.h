// Characters and key presses posted to the window that has the focus.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/process.h"
#include "output/output.h"

namespace kl {

inline constexpr win::LPARAM kKeyDownFlags = 1;           // repeat 1, key previously up
inline constexpr win::LPARAM kKeyUpFlags = 0xC0000001u;  // repeat 1, previously down, released

// One character through the process's output: the character, or a key press
// for a control character when the program has cfControlsAsKeys.
void SendChar(const TProcess& process, std::uint8_t c);

// One key press through the process's output.
void SendKey(const TProcess& process, std::uint8_t vk);

// The library's own output: WM_CHAR, and WM_KEYDOWN then WM_KEYUP, posted to
// the focused window.
void PostChar(std::uint8_t c);
void PostKey(std::uint8_t vk);

// Types "<program file name>=<CompatFlags>" into the focused window.
void PrintTargetName(const TProcess& process);

// The part of path after its last colon or backslash, at most 255 characters.
std::string_view ExtractName(std::string_view path);

}  // namespace kl
