// The controller's settings file: what it holds, and the reader that turns
// its text into that. Pure logic over bytes; the program hands the reader a
// function that reads files and the system's code page, so host tests can
// run it on strings.
//
// A settings file or a table file is read in the system's ANSI code page, or
// in UTF-8 (with or without its byte order mark; code_page.h says how it is
// told apart), whose characters are converted to the ANSI code page: the
// library's tables and macros are bytes of that page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/config/compose_key.h"
#include "controller/config/low_level_mode.h"
#include "controller/config/read_file.h"
#include "controller/config/user_compose.h"
#include "controller/config/widths.h"
#include "engine/shared_block.h"
#include "engine/unicode_block.h"
#include "include/keyloom32.h"

namespace klctl {

// The library's limits, as its shared block sets them (engine/shared_block.h).
inline constexpr std::size_t kTableMax = kl::kTranslationTableSize - 1;  // characters kept of a table, before its NUL
inline constexpr std::size_t kMacroMax = kl::kMacroSlots;                 // macro slots
// The longest settings path the library stores in the system's code page:
// SetIniFilePath stores one that would not fit in the block with its NUL as
// the empty path, no file at all. In UTF-16 it takes kl::kWideIniPathMax units.
inline constexpr std::size_t kStoredIniPathMax = kl::kIniPathMax - 1;
inline constexpr const char* kBundledUnicodeTable = "unicode-default.txt";  // next to the program
inline constexpr const char* kUserComposeFile = "compose.txt";  // the user's own sequences, in the user's folder
inline constexpr const char* kXComposeFile = ".XCompose";       // in the user's profile, read with xcompose=yes

struct TMacro {
  std::string Key;   // 1 or 2 characters
  std::string Text;  // encoded: characters and control bytes
};

// A macro as AddMacro takes it: key and text as length-prefixed strings, the
// reader having kept both short enough for one length byte.
struct TMacroStrings {
  unsigned char Key[1 + 2];
  unsigned char Text[1 + 127];
};
TMacroStrings MacroStrings(const TMacro& macro);

struct TSettings {
  bool AllowReversed = false;
  bool IgnoreCase = false;
  bool BeepOnUnresolved = false;
  bool BeepOnCancel = false;
  bool SimpleBeep = false;
  bool DecimalReplace = false;
  char DecimalChar = ',';
  TWidths Widths = TWidths::wBoth;  // the programs served; read at start only
  // keyloom.exe's own: the hint while composing, the pause while a
  // full-screen program is in front, its language (auto: Windows').
  bool ComposeHint = true;
  bool PauseInFullScreen = true;
  std::string Language = "auto";
  TLowLevelMode LowLevel = TLowLevelMode::mAuto;  // who types where; read at start only
  // The key whose tap starts a sequence, and the seconds a sequence waits
  // for its next key (0: however long it takes).
  kl::TComposeKey ComposeKey = kl::ckCtrl;
  unsigned SequenceTimeout = 0;
  // Paths are UTF-8, whatever the file's encoding, and resolved against the
  // settings file's folder.
  std::string CompatibilityFile;  // empty: none
  unsigned CodePage = 0;          // the page the file says its tables are for; 0: not said
  std::string Table;              // at most kTableMax characters, no NUL, in the system's code page
  std::string TableFile;          // the file the table was read from; empty: written in the settings
  bool TableBundled = false;      // the table is the bundled one of the system's code page
  std::vector<TMacro> Macros;     // in file order
  // The Unicode table: the one [unicode] names, none with file=none, and
  // without the section the bundled one (kBundledUnicodeTable in the
  // context's BundledFolder), or none with UnicodeNote saying why.
  std::string UnicodeFile;             // the table's path; empty: none
  bool UnicodeBundled = false;         // the table is the bundled one
  std::vector<TUnicodeEntry> Unicode;  // the records SetUnicodeTable takes: its entries in file order, the user's after them
  std::string UnicodeNote;             // why the bundled table could not be had; empty: it could
  // The user's own sequences (user_compose.h), laid over the Unicode table:
  // compose.txt in the context's UserFolder, after the profile's .XCompose
  // with [unicode] xcompose=yes; and the sequences [unicode] disabled= turns off.
  bool ReadXCompose = false;
  std::vector<std::string> Disabled;
  std::string OwnComposeFile;               // compose.txt's path, where the user's sequences are written; empty: no user folder
  std::vector<std::string> ComposeFiles;    // the user's Compose files read, in order
  std::vector<TUserSequence> OwnSequences;  // the user's sequences in force, turned-off ones included
  std::vector<std::string> UnicodeNotes;    // what they shadow, turn off and leave out, with their files and lines
  std::vector<TUnicodeLine> UnicodeTableLines;  // the Unicode table's entries, before the user's sequences
  std::size_t UnicodeEntries = 0;           // the sequences among Unicode
};

// What is wrong with a settings file, and where.
struct TSettingsError {
  std::string File;
  int Line = 0;    // 1-based; 0 when it concerns the file as a whole
  int Column = 0;  // 1-based, in characters; 0 when no character is concerned
  std::string What;
  std::string Text() const;     // "<file>:<line>[:<column>]: <what>"
  std::string Message() const;  // "keyloom-ctl: " and the text
};

struct TSettingsResult {
  std::optional<TSettings> Settings;  // empty on error
  TSettingsError Error;
};

// Whether anything (a file, a folder) is at a path.
using TPathExists = std::function<bool(const std::string& path)>;

// What the reader needs of the system it runs on.
struct TSettingsContext {
  TReadFile ReadFile;
  TCodePage CodePage;         // the system's ANSI code page
  std::string BundledFolder;  // where default-<page>.txt lie (with its separator); empty: no bundled tables
  std::string UserFolder{};   // where compose.txt lies (with its separator); empty: no sequences of the user's own
  std::string Profile{};      // the user's profile (with its separator): .XCompose, and %H in includes; empty: none
  // Tells a file that is not there yet from one that cannot be read, for
  // the error; empty: every file that cannot be read is taken to be there.
  TPathExists Exists{};
};

// Reads the settings file at path and the files it names. Without a table
// in the file (file= or text=), the table is the bundled one of the system's
// code page, BundledTableName in context.BundledFolder; a system page with
// none is an error then.
TSettingsResult LoadSettings(const std::string& path, const TSettingsContext& context);

// Parses settings text as LoadSettings does; path names the file in
// messages and is the base of relative paths in it.
TSettingsResult ParseSettings(const std::string& path, std::string_view text, const TSettingsContext& context);

// The start-up line that says which table the library gets and for which
// code page: "table default-1250.txt (bundled), code page 1250 (Windows-1250)".
std::string TableLine(const TSettings& settings, const TCodePage& page);

// The start-up line that says which Unicode table the library gets:
// "unicode table unicode-default.txt (bundled), 934 entries", or "unicode table none".
std::string UnicodeLine(const TSettings& settings);

// The start-up line that says which key starts a sequence: "compose key Caps
// Lock (ComposeKey=capslock)"; for the Ctrl tap "compose key Ctrl
// (ComposeKey=ctrl)".
std::string ComposeKeyUseLine(kl::TComposeKey key);

// The one line that says the library cannot honour the compose key because
// the session's Unicode mapping has no extension (hasExtension false: a
// library older than it made the mapping, and keeps the Ctrl tap), or empty:
// for the Ctrl tap, and where there is an extension. library: the file's
// path, for the message.
std::string OlderComposeKeyNote(kl::TComposeKey key, bool hasExtension, const std::string& library);

// path as written in the settings file at settingsPath: absolute paths
// (\x, /x, C:...) stay as they are, others are taken from the settings
// file's folder.
std::string ResolvePath(std::string_view settingsPath, std::string_view path);
bool IsAbsolutePath(std::string_view path);

// The record that SetSomeGlobals takes.
TSomeGlobals ToSomeGlobals(const TSettings& settings);

}  // namespace klctl
