// What the hint while composing shows: after the first key of a sequence,
// what each next key can give, taken from the list of sequences (the
// library's own lookup, the Unicode table, the commands and the macros),
// the first way to a pair winning as it does in the library. Pure logic
// over the list's rows.
#pragma once

#include <string>
#include <vector>

#include "controller/tray/sequence_list.h"

namespace klctl {

struct THintEntry {
  std::string Key;    // the next key, as typed (UTF-8)
  std::string Gives;  // a character, a macro's text (cut to kHintTextMax characters), a command's work, or
                      // "…" where a longer sequence goes on
  TRowKind Kind = TRowKind::rkCharacter;
};

// The longest macro text a hint shows whole; a longer one ends in "…".
inline constexpr std::size_t kHintTextMax = 24;

// first: the character the first key typed (a byte of the code page, as the
// library reports it), shown in rows as page converts it. The commands are
// offered for their letters in either case, as the library runs them.
std::vector<THintEntry> HintFor(const std::vector<TSequenceRow>& rows, char first);

}  // namespace klctl
