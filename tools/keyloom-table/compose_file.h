// Reading X11 Compose files: the syntax of their lines, their include lines,
// and which sequences stay in force when later lines redefine earlier ones.
//
// Keysym names are resolved by libxkbcommon. A sequence that is defined again
// replaces the earlier definition; a sequence whose keys begin a longer one
// read later is replaced by it, and one read after a longer sequence it
// begins is dropped: the rules of libxkbcommon's own Compose tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kl::table {

// A line that could not be read, or an include that could not be followed.
struct TDiagnostic {
  std::string File;
  int Line = 0;
  std::string Reason;
};

// A sequence of the compose key (<Multi_key>) and two to four more keys.
struct TComposePair {
  std::uint32_t Keys[4] = {};   // keysyms of the keys after the compose key
  int Length = 2;               // how many
  bool Modifiers = false;       // an event carried a modifier list
  std::string Utf8;             // the result string; empty when the line gives none
  std::uint32_t ResultKeysym = 0;  // the result keysym; 0 when the line gives none
  std::string File;
  int Line = 0;
};

struct TComposeFile {
  bool Readable = true;           // false: the file named could not be read at all
  int Files = 0;                  // files read, includes counted
  int SequencesRead = 0;          // well-formed sequences of every kind
  int Replaced = 0;               // two-key sequences of the compose key that later lines replaced
  int LongerRead = 0;             // sequences of the compose key and three or four more keys
  int LongerReplaced = 0;         // of those, the ones that later lines replaced
  std::vector<TComposePair> Pairs;  // the two-key sequences of the compose key still in force, in reading order
  std::vector<TComposePair> Longer;  // the three- and four-key ones still in force, in reading order
  std::vector<TDiagnostic> Diagnostics;  // in reading order
};

// Reads path and what it includes. Include paths expand %H ($HOME), %S (the
// system's Compose directory: $XLOCALEDIR, or /usr/share/X11/locale), %L
// (%S/en_US.UTF-8/Compose, the Compose file of the US locale the tables are
// made for) and %%; a relative path is taken from the including file's folder.
TComposeFile ReadComposeFile(const std::string& path);

// The Compose file that the system's Compose directory names for a locale
// (pl_PL.UTF-8 -> %S/en_US.UTF-8/Compose, cs_CZ.UTF-8 -> its own), from its
// compose.dir; none, with the reason in error, when it names none.
std::optional<std::string> LocaleComposeFile(const std::string& locale, std::string& error);

}  // namespace kl::table
