// Characters and key presses posted to the window that has the focus.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/process.h"
#include "output/output.h"

namespace kl {

inline constexpr win::LPARAM kKeyDownFlags = 1;           // repeat 1, key previously up
inline constexpr win::LPARAM kKeyUpFlags = 0xC0000001u;  // repeat 1, previously down, released

// The flags of a key message that the library posted: repeat count 1 and no
// scan code, which no keyboard's key carries. Where the program's loop takes
// such a message, the hook lets it pass and the machine does not move.
constexpr bool IsPostedKey(std::uint32_t flags) {
  return flags == static_cast<std::uint32_t>(kKeyDownFlags) || flags == static_cast<std::uint32_t>(kKeyUpFlags);
}

// True for a key whose press edits the text, moves the caret or types a
// character, in every layout or in the one the key table holds
// (keyCharTable: its 512 bytes), and for the keypad decimal key.
bool KeyActsOnText(std::uint8_t vk, const std::uint8_t* keyCharTable);

// One character through the process's output: the character, or a key press
// for a control character when the program has cfControlsAsKeys.
void SendChar(const TProcess& process, std::uint8_t c);

// One key press through the process's output.
void SendKey(const TProcess& process, std::uint8_t vk);

// The library's own output: WM_CHAR, and WM_KEYDOWN then WM_KEYUP, posted to
// the focused window.
void PostChar(std::uint8_t c);
void PostKey(std::uint8_t vk);

// The library's own keypad decimal replacement, which types c once: a
// WM_KEYDOWN whose code is c's, unless that code is a key that acts on the
// text (it would then act as well), then the character through SendChar.
void PostDecimal(const TProcess& process, std::uint8_t c);

// Types "<program file name>=<CompatFlags>" into the focused window.
void PrintTargetName(const TProcess& process);

// The part of path after its last colon or backslash, at most 255 characters.
std::string_view ExtractName(std::string_view path);

}  // namespace kl
