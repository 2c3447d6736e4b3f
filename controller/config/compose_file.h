// Reading X11 Compose files: the syntax of their lines, their include lines,
// and which sequences stay in force when later lines redefine earlier ones.
// Both the table tool (which makes the bundled tables from the system's
// Compose file) and the controlling programs (which read a user's own file)
// read them here; what differs between them is the system they run on, which
// they describe in a TComposeSystem.
//
// A sequence that is defined again replaces the earlier definition; a
// sequence whose keys begin a longer one read later is replaced by it, and
// one read after a longer sequence it begins is dropped: the rules of
// libxkbcommon's own Compose tables. A line whose result is the empty string
// ("") turns its sequence off: it stays in force as a sequence without a
// result (Disables), replacing as any other does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace klctl {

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
  bool Disables = false;        // the result is the empty string: the sequence is turned off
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

// What the reader needs of the system it runs on.
struct TComposeSystem {
  // The file's bytes, or none with the reason in error.
  std::function<std::optional<std::string>(const std::string& path, std::string& error)> ReadFile;
  // A keysym's value by its name (the part between < and >, or a result
  // keysym); 0 when the name is no keysym, which makes the line an error.
  std::function<std::uint32_t(const std::string& name)> KeysymFromName;
  // The character a keysym types; 0 when it types none.
  std::function<std::uint32_t(std::uint32_t keysym)> KeysymToUtf32;
  std::optional<std::string> Home;       // %H; none: an include that uses it is an error
  std::optional<std::string> SystemDir;  // %S; none: as above
  // %L, the Compose file of the locale the tables are made for. None where
  // the bundled sequences stand for it (the controlling programs read a
  // user's file on top of them): an include of "%L" alone then reads nothing.
  std::optional<std::string> LocaleFile;
  char Separator = '/';  // between a folder and a name
  // Whether a path stands on its own; others are taken from the including
  // file's folder.
  std::function<bool(const std::string& path)> IsAbsolute;
};

// Reads path and what it includes. Include paths expand %H, %S, %L (above)
// and %%.
TComposeFile ReadComposeFile(const std::string& path, const TComposeSystem& system);

}  // namespace klctl
