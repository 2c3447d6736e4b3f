// The compose key in words, in the language in use, and the sentences that
// name a gesture with it: About, the menu's line and the Sequences window
// all take the key's name from here.
#pragma once

#include <string>

#include "controller/tray/sequence_list.h"
#include "engine/unicode_block.h"

namespace klctl {

// "Caps Lock", "Shift twice"; "Ctrl" for the Ctrl tap (a catalog may call it
// otherwise: "Strg").
std::string ComposeKeyName(kl::TComposeKey key);

// The Sequences window's details of a row: how it is typed after the
// compose key and what it does ("Caps Lock, then e ' types é"; a macro's
// "... plays the macro ..."; a command's work, the rule for a code point in
// full). A name that begins the sentence in small letters ("zweimal
// Umschalt") begins it with a capital.
std::string SequenceGesture(kl::TComposeKey key, const TSequenceRow& row);

// The window's line above the list: how to type any character by its code
// point with this compose key.
std::string CodePointLine(kl::TComposeKey key);

}  // namespace klctl
