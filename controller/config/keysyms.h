// The keysyms a user's Compose file names, for a system without X's keysym
// tables: the names of the keys that type printable ASCII on a US layout
// (the letters and digits, apostrophe, parenleft and the rest, and those of
// the keypad), <Multi_key>, and the forms U20AC and 0x20ac of any
// character. Those are all the keys a sequence of the library can hold; any
// other name (dead_acute, eacute, Greek_alpha) is taken for a key that types
// no ASCII character, so that a file written for X reads, its other
// sequences left out, instead of failing at every such line.
#pragma once

#include <cstdint>
#include <string>

namespace klctl {

inline constexpr std::uint32_t kOtherKeysym = 0xFFFFFF;  // VoidSymbol: a key that types nothing here

// The keysym of a name; kOtherKeysym for a name of the keysym syntax (a
// letter or underscore, then letters, digits and underscores) that is not
// among those above; 0 for anything else.
std::uint32_t KeysymFromName(const std::string& name);

// The character a keysym of KeysymFromName types; 0 for none.
std::uint32_t KeysymToUtf32(std::uint32_t keysym);

}  // namespace klctl
