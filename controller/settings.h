// The controller's settings file: what it holds, and the reader that turns
// its text into that. Pure logic over bytes; the program hands the reader a
// function that reads files, so host tests can run it on strings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "include/keyloom32.h"

namespace klctl {

inline constexpr std::size_t kTableMax = 1023;   // characters the library keeps of a table
inline constexpr std::size_t kMacroMax = 75;     // macro slots of the library
inline constexpr std::size_t kIniPathMax = 126;  // longest settings path stored with its NUL

struct TMacro {
  std::string Key;   // 1 or 2 characters
  std::string Text;  // encoded: characters and control bytes
};

struct TSettings {
  bool AllowReversed = false;
  bool IgnoreCase = false;
  bool BeepOnUnresolved = false;
  bool BeepOnCancel = false;
  bool SimpleBeep = false;
  bool DecimalReplace = false;
  char DecimalChar = ',';
  std::string CompatibilityFile;  // as resolved against the settings file; empty: none
  std::string Table;              // at most kTableMax characters, no NUL
  std::vector<TMacro> Macros;     // in file order
};

// What is wrong with a settings file, and where.
struct TSettingsError {
  std::string File;
  int Line = 0;  // 1-based; 0 when it concerns the file as a whole
  std::string What;
  std::string Message() const;  // "keyloom-ctl: <file>:<line>: <what>"
};

struct TSettingsResult {
  std::optional<TSettings> Settings;  // empty on error
  TSettingsError Error;
};

// Returns a file's bytes, or nothing when it cannot be read.
using TReadFile = std::function<std::optional<std::string>(const std::string& path)>;

// Reads the settings file at path (and the files it names) through readFile.
TSettingsResult LoadSettings(const std::string& path, const TReadFile& readFile);

// Parses settings text; path names the file in messages and is the base of
// relative paths in it.
TSettingsResult ParseSettings(const std::string& path, std::string_view text, const TReadFile& readFile);

// path as written in the settings file at settingsPath: absolute paths
// (\x, /x, C:...) stay as they are, others are taken from the settings
// file's folder.
std::string ResolvePath(std::string_view settingsPath, std::string_view path);

// The record that SetSomeGlobals takes.
TSomeGlobals ToSomeGlobals(const TSettings& settings);

}  // namespace klctl
