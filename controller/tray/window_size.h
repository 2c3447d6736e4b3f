// The Sequences window's size in the user's own settings file: keyloom.exe
// keeps it there in a section of its own,
//
//   [window]
//   SequencesSize=640x480
//
// at 96 DPI, so that it means the same on every monitor, and the settings
// reader passes the section over. Pure logic over the file's bytes: every
// byte outside that section stays as the user wrote it (the section is
// ASCII, so an ANSI or UTF-8 file, with or without its mark, stays what it
// was). Section and key names are case-insensitive, as the reader's are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klctl {

struct TWindowSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowSize&) const = default;
};

// Whether a size is one that is kept: 200 to 9999 wide, 150 to 9999 high.
bool IsKeptSize(TWindowSize size);

// The size the first SequencesSize line of a [window] section gives;
// nothing when there is none, or it is no kept size.
std::optional<TWindowSize> SequencesSizeIn(std::string_view text);

// text with the size set: the value of the first SequencesSize line of a
// [window] section replaced, else the line added under the first [window]
// header, else the section appended at the end, with a comment that says
// what it is. Lines added end as the file's do (CRLF when any line does).
std::string WithSequencesSize(std::string_view text, TWindowSize size);

// text without its [window] sections (with the comments and blank lines
// right above their headers) and without line ends at its end: what a
// reload compares, so that keeping the size reads as no change.
std::string WithoutWindowSection(std::string_view text);

}  // namespace klctl
