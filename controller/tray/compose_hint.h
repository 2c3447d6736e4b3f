// What the hint while composing shows: after each key of a sequence, what
// each next key can give from the keys typed so far, taken from the list of
// sequences (the library's own lookup, the Unicode table, the commands and
// the macros), the first way to a sequence winning as it does in the
// library; after the start 0 x, the code point typed so far. Pure logic over
// the list's rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/tray/sequence_list.h"

namespace klctl {

struct THintEntry {
  std::string Key;    // the next key, as typed (UTF-8); after 0 x, the digits typed
  std::string Gives;  // a character, a macro's text (cut to kHintTextMax characters), a command's work, or
                      // "…" where a longer sequence goes on
  TRowKind Kind = TRowKind::rkCharacter;
  // Gives is a character, drawn large; a text (a command's work, a macro's
  // text, "…") is drawn at the text's size.
  bool Large = true;
};

struct THint {
  std::vector<THintEntry> Entries;
  std::string Line;  // a sentence above the entries: after 0 x, the code point so far or that no digit is typed yet
  bool Empty() const { return Entries.empty() && Line.empty(); }
};

// The longest macro text a hint shows whole; a longer one ends in "…".
inline constexpr std::size_t kHintTextMax = 24;

// The keys typed so far, as the library tells them (include/keyloom32.h):
// the first key's notification starts them with its character, each next
// key's adds one (8, Backspace after 0 x, takes the last back), the start and
// the end of a sequence clear them. key: the notification's lParam. Any
// program may post to the tray's window: no more keys are kept than a
// sequence has (0 x and six digits).
inline constexpr std::size_t kMostKeysFollowed = 8;
void FollowKeys(std::string& typed, std::uintptr_t code, std::uintptr_t key);

// typed: the keys so far (bytes of the code page, as the library reports
// them); page converts them for showing, as the rows' characters. The
// commands are offered for their letters in either case, as the library
// runs them.
THint HintFor(const std::vector<TSequenceRow>& rows, std::string_view typed, const TCodePage& page);

}  // namespace klctl
