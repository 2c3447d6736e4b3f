// Characters and key presses through the process's output, and the rules
// of which keys act on the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/output.h"
#include "engine/process.h"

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

// Types "<program file name>=<CompatFlags>" into the focused window.
void PrintTargetName(const TProcess& process);

// The part of path after its last colon or backslash, at most 255 characters.
std::string_view ExtractName(std::string_view path);

}  // namespace kl
