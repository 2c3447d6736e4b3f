// A user's own sequences: read from Compose files (compose_file.h), in the
// syntax users already keep for X, and laid over the Unicode table's
// entries. The user's win: a sequence of theirs replaces the table's entry
// of the same keys, a table entry that one of theirs begins (^ _ over ^ _ a)
// or that begins one of theirs (^ _ under ^ _ a), so that what the user
// wrote is what the keys type; each such shadowing is reported with the
// user's file and line. A sequence turned off (a line with the result "",
// or its keys in Disabled=) leaves no entry of those keys at all.
// Pure logic: the program hands over the files' bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/config/compose_file.h"
#include "controller/config/unicode_table.h"

namespace klctl {

// The UTF-16 units a result of several characters may have: a word, a
// character with its variation selector or its combining marks.
inline constexpr std::size_t kUserResultMax = 64;

struct TUserSequence {
  std::string Keys;  // two to four key characters, printable ASCII but space
  std::string Utf8;  // what the keys type; empty: the sequence is turned off
  std::string File;
  int Line = 0;
};

struct TUserSequences {
  std::vector<TUserSequence> Sequences;  // in force, pairs first, each in reading order
  // Sequences the library cannot hold, one line per reason and file:
  // "<file>: 3 sequences left out: a key that types no ASCII character (the first at line 7)".
  std::vector<std::string> Notes;
};

// The sequences of a Compose file as read; false with the file's first
// diagnostic in error ("<file>:<line>: <reason>") when it has any.
bool UserSequencesOf(const TComposeFile& file, const TComposeSystem& system, TUserSequences& out,
                     std::string& error);

// What the Unicode table becomes with the user's sequences over it.
struct TMergedUnicode {
  std::vector<TUnicodeEntry> Records;  // as SetUnicodeTable takes them (UnicodeRecords)
  std::vector<std::string> Notes;      // each shadowing and turning off, in the user's reading order
  std::size_t Entries = 0;             // sequences among Records
  std::size_t Own = 0;                 // of them, the user's
};

// table: the Unicode table's entries (none without one) from the file
// tableName; disabled: keys written in Disabled=, each turned off.
TMergedUnicode MergeUserSequences(const std::vector<TUnicodeLine>& table, const std::string& tableName,
                                  const std::vector<TUserSequence>& user, const std::vector<std::string>& disabled);

// The translation table comes before the Unicode table: an entry of it
// (three bytes, at a multiple of three in an entry-aligned table) whose
// keys are a user's pair as typed gives way to that pair, and leaves table;
// a user's sequence whose first two keys the table still takes as typed
// (an occurrence across entries, or a longer sequence's first two keys) is
// never reached. Each is reported in notes, with the user's file and line.
// tableName names the table in the notes; page is the one it is written in.
void TakeOverTable(std::string& table, const std::string& tableName, const std::vector<TUserSequence>& user,
                   const TCodePage& page, std::vector<std::string>& notes);

// Disabled='s value: sequences of two to four key characters, separated by
// spaces ("co !s ^_a"); false with what is wrong in error.
bool ParseDisabled(std::string_view value, std::vector<std::string>& keys, std::string& error);

}  // namespace klctl
