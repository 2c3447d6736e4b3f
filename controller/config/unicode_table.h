// Unicode table files: what keyloom-ctl hands to SetUnicodeTable and what
// keyloom-table writes and checks. UTF-8 text, one entry a line:
//
//   # a comment ("#" alone, or "#" and a space, at the start of a line)
//   l/ U+0142 ł
//   (1) U+2460 ①
//
// Two to four key characters (printable ASCII other than space, as a US
// layout's keys type them), one space, the code point as U+ and four to six
// hex digits, then, after a space, anything: the character itself, for the
// reader. The code point decides; blank lines are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/read_file.h"
#include "include/keyloom32.h"

namespace klctl {

struct TUnicodeLine {
  std::string Keys;    // two to four characters
  std::uint32_t CodePoint = 0;
  int Line = 0;        // 1-based
  std::size_t Offset = 0;  // of the line's first byte in the text
};

struct TUnicodeLineError {
  int Line = 0;
  std::size_t Offset = 0;
  std::string What;
};

struct TUnicodeTable {
  std::vector<TUnicodeLine> Entries;       // in file order
  std::vector<TUnicodeLineError> Errors;   // lines that are no entry, in file order
};

TUnicodeTable ParseUnicodeTable(std::string_view text);

// Reads and parses the file at path into its lines; false with what is
// wrong in error ("cannot read the Unicode table file ..." or
// "<path>:<line>: ...").
bool ReadUnicodeTableLines(const std::string& path, const TReadFile& readFile, std::vector<TUnicodeLine>& lines,
                           std::string& error);

// The entries as SetUnicodeTable takes them: a sequence of three or four keys
// with its code point marked (KEYLOOM_LONGER_SEQUENCE).
std::vector<TUnicodeEntry> ToUnicodeEntries(const std::vector<TUnicodeLine>& lines);

// The UTF-8 form of a code point up to U+10FFFF.
std::string Utf8Of(std::uint32_t cp);

// The record SetUnicodeTable takes for keys (two to four characters) and cp.
TUnicodeEntry UnicodeRecord(std::string_view keys, std::uint32_t cp);

// The records SetUnicodeTable takes for keys and a result of any length in
// UTF-8 (at most KEYLOOM_TEXT_RESULT_MAX UTF-16 units of characters that
// IsTypableCodePoint accepts): one character's record, or a text result's
// record and the records of its units.
std::vector<TUnicodeEntry> UnicodeRecords(std::string_view keys, std::string_view utf8);

// Whether a record carries a text result's units (First 0).
inline bool IsTextRecord(const TUnicodeEntry& record) { return record.First == 0; }

// The sequences among records, text records not counted.
std::size_t SequenceCount(const std::vector<TUnicodeEntry>& records);

// The keys of a record, two to four characters.
std::string RecordKeys(const TUnicodeEntry& record);

// One entry's line, without its line end: "l/ U+0142 " and the character in UTF-8.
std::string UnicodeLineText(std::string_view keys, std::uint32_t cp);

// "U+0142", "U+1F600".
std::string CodePointName(std::uint32_t cp);

}  // namespace klctl
