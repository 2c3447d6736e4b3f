// What keyloom.exe's About says, in plain words and in the language in use:
// what is installed and which library serves which programs, which tables
// are in use, where the settings are. Pure logic over the facts the program
// gathers.
#pragma once

#include <string>

#include "controller/config/settings.h"
#include "controller/config/widths.h"

namespace klctl {

struct TAboutFacts {
  std::string Version;       // the program's: "2.01"
  std::string Ident;         // the library's identification line (IdentLine)
  std::string OlderNote;     // an older library's lack of the Unicode table; empty for ours
  std::string SettingsPath;  // the settings file, in UTF-8
  TWidths Choice = TWidths::wBoth;  // Widths= of the settings applied first
  TWidthFacts Widths;
  const TSettings* Settings = nullptr;  // those in force; null when none could be read
  unsigned CodePage = 1252;             // the system's ANSI code page
};

struct TAbout {
  std::string Heading;  // "Keyloom 2.01"
  std::string Body;     // paragraphs between blank lines
  std::string Details;  // the library's own lines, for who wants them
};

TAbout AboutOf(const TAboutFacts& facts);

// Which programs the libraries serve for the choice, in a sentence.
std::string ServedPrograms(TWidths choice, const TWidthFacts& facts);

// The menu's line that names a compose key other than Ctrl ("Compose key:
// Caps Lock"); empty for the Ctrl tap, which the menu does not name.
std::string ComposeKeyLine(const TSettings& settings);

// The code page's script in words: "Central European" for 1250.
std::string ScriptOf(unsigned codePage);

}  // namespace klctl
