// The Sequences window's editor of the user's own sequences: the line a
// sequence is written as in compose.txt, the file's text with a line added,
// replaced or removed in place (every other byte kept), the keys typed into
// the key field, and what a sequence about to be saved would conflict with.
// Pure logic over the settings and the file's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/settings.h"

namespace klctl {

// "<Multi_key> <c> <o> : \"\xC2\xA9\"": keys of printable ASCII but space by
// their keysym names, the result in quotes with " and \ escaped.
std::string ComposeLine(std::string_view keys, std::string_view utf8);

// The keys of the key field: two to four characters that a US layout's keys
// type, spaces between them passed over ("c o", "co"); none, with why in
// error, for anything else.
std::optional<std::string> KeysOfField(std::string_view typed, std::string& error);

// The file with line added at its end, after a line end of the file's own
// kind (CRLF when its first line ends so) where its last line has none.
std::string WithLineAdded(std::string_view text, std::string_view line);

// The file with its line number (1-based) replaced by line, or removed with
// its line end; none when the file has no such line.
std::optional<std::string> WithLineReplaced(std::string_view text, int number, std::string_view line);
std::optional<std::string> WithoutLine(std::string_view text, int number);

// What saving a sequence of keys would conflict with, one readable line each, in
// the words the window shows: a sequence of the user's own with the same
// keys, or that the keys begin or that begins them (other than the one at
// line editedLine of OwnComposeFile, 0 for a new one), the Unicode table's
// entries it replaces or shadows, the translation table, a command, a macro
// or the code point's start that takes its first two keys first, and
// Disabled= turning it off. Empty: nothing. page: the system's code page,
// which the translation table's characters are in.
std::vector<std::string> ConflictsOf(const TSettings& settings, const TCodePage& page, std::string_view keys,
                                     int editedLine);

}  // namespace klctl
