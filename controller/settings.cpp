#include "settings.h"

#include <map>

#include "macro_text.h"

namespace klctl {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The \r is stripped at the end alone, which lets files with CRLF line ends parse like those with
// LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  // The result is still a view into the caller's characters, even when nothing is left of it.
  // InPage depends on that to work out a column from the distance to RawLine.
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

enum class TSection { sNone, sOptions, sTable, sMacros };

// One pass over the lines of a settings file. Each handler returns false
// after setting Error.
class TParser {
 public:
  TParser(const std::string& path, const TReadFile& readFile) : Path(path), ReadFile(readFile) {}

  TSettingsResult Run(std::string_view text) {
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark)
      return Fail(1, "the file is saved as UTF-8 (it starts with a byte order mark); save it in Windows-1252");
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++Line;
      if (!HandleLine(Trim(text.substr(start, end - start)))) return {std::nullopt, Error};
      start = end + 1;
    }
    return {std::move(Settings), {}};
  }

 private:
  TSettingsResult Fail(int line, std::string what) {
    Error = {Path, line, std::move(what)};
    return {std::nullopt, Error};
  }
  bool Fault(std::string what) {
    Error = {Path, Line, std::move(what)};
    return false;
  }

  bool HandleLine(std::string_view line) {
    if (line.empty() || line.front() == ';' || line.front() == '#') return true;
    if (line.front() == '[') {
      if (line.back() != ']') return Fault("a section header must end with ]");
      std::string_view written = Trim(line.substr(1, line.size() - 2));
      std::string name = Lower(written);
      if (name == "options") Section = TSection::sOptions;
      else if (name == "table") Section = TSection::sTable;
      else if (name == "macros") Section = TSection::sMacros;
      else return Fault("unknown section [" + std::string(written) + "]: the sections are [options], [table] and [macros]");
      return true;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fault("expected name=value, found " + Quoted(line));
    std::string_view name = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    switch (Section) {
      case TSection::sNone:
        return Fault(Quoted(name) + " stands before any section: start with [options], [table] or [macros]");
      case TSection::sOptions:
        return SeenOnce(Lower(name), "option " + std::string(name)) && HandleOption(name, value);
      case TSection::sTable:
        return HandleTable(Lower(name), value);
      case TSection::sMacros:
        return HandleMacro(name, value);
    }
    return true;
  }

  // A name given twice is a mistake: the second would silently win.
  bool SeenOnce(const std::string& key, const std::string& shown) {
    // emplace leaves an existing entry alone, so it->second is the line of the first use, which
    // the message needs.
    auto [it, fresh] = FirstLine.emplace(key, Line);
    if (fresh) return true;
    return Fault(shown + " is given twice (first on line " + std::to_string(it->second) + ")");
  }

  bool HandleOption(std::string_view written, std::string_view value) {
    std::string name = Lower(written);
    struct TFlag {
      const char* Name;
      bool TSettings::*Field;
    };
    static constexpr TFlag kFlags[] = {
        {"allowreversed", &TSettings::AllowReversed}, {"ignorecase", &TSettings::IgnoreCase},
        {"beeponunresolved", &TSettings::BeepOnUnresolved}, {"beeponcancel", &TSettings::BeepOnCancel},
        {"simplebeep", &TSettings::SimpleBeep}, {"decimalreplace", &TSettings::DecimalReplace},
    };
    for (const TFlag& flag : kFlags) {
      if (name != flag.Name) continue;
      if (value != "0" && value != "1") return Fault("option " + std::string(written) + " takes 0 or 1, not " + Quoted(value));
      Settings.*flag.Field = value == "1";
      return true;
    }
    if (name == "decimalchar") {
      std::string error;
      std::optional<std::string> c = DecodeEscapes(value, error);
      if (!c) return Fault("DecimalChar: " + error);
      if (c->size() != 1) return Fault("DecimalChar takes one character or \\xNN, not " + Quoted(value));
      Settings.DecimalChar = (*c)[0];
      return true;
    }
    if (name == "compatibilityfile") {
      if (value.empty()) {
        Settings.CompatibilityFile.clear();
        return true;
      }
      std::string path = ResolvePath(Path, value);
      if (path.size() > kIniPathMax)
        return Fault("the compatibility file's path " + Quoted(path) + " is longer than " +
                     std::to_string(kIniPathMax) + " characters");
      if (!ReadFile(path)) return Fault("cannot read the compatibility file " + Quoted(path));
      Settings.CompatibilityFile = path;
      return true;
    }
    return Fault("unknown option " + Quoted(written) +
                 ": the options are AllowReversed, IgnoreCase, BeepOnUnresolved, BeepOnCancel, SimpleBeep, "
                 "DecimalReplace, DecimalChar and CompatibilityFile");
  }

  bool HandleTable(const std::string& name, std::string_view value) {
    if (name != "file" && name != "text")
      return Fault("unknown table setting " + Quoted(name) + ": write file=<path> or text=<characters>");
    if (!SeenOnce("table", "the table")) return false;
    std::string table;
    if (name == "file") {
      std::string path = ResolvePath(Path, value);
      std::optional<std::string> content = ReadFile(path);
      if (!content) return Fault("cannot read the table file " + Quoted(path));
      table = std::move(*content);
      if (std::string_view(table).substr(0, kUtf8Mark.size()) == kUtf8Mark)
        return Fault("the table file " + Quoted(path) + " is saved as UTF-8; save it in Windows-1252");
      while (!table.empty() && (table.back() == '\n' || table.back() == '\r')) table.pop_back();
      if (table.find_first_of("\r\n") != std::string::npos)
        return Fault("the table file " + Quoted(path) + " holds more than one line");
    } else {
      std::string error;
      std::optional<std::string> decoded = DecodeEscapes(value, error);
      if (!decoded) return Fault("table text: " + error);
      table = std::move(*decoded);
    }
    if (table.find('\0') != std::string::npos) return Fault("the table holds a NUL byte, which would end it");
    if (table.size() > kTableMax)
      return Fault("the table is " + std::to_string(table.size()) + " characters, longer than " +
                   std::to_string(kTableMax));
    Settings.Table = std::move(table);
    return true;
  }

  bool HandleMacro(std::string_view name, std::string_view value) {
    std::string error;
    std::optional<std::string> key = DecodeEscapes(name, error);
    if (!key) return Fault("macro key: " + error);
    // Counted after the escapes are decoded, so an escape such as \x61 is one character of the
    // two.
    if (key->empty() || key->size() > 2)
      return Fault("macro key " + Quoted(name) + " has " + std::to_string(key->size()) +
                   " characters; a key has 1 or 2");
    // The decoded key is compared, so a and \x61 are the same macro given twice, while a and A are
    // two macros.
    if (!SeenOnce("macro " + *key, "macro " + Quoted(name))) return false;
    // Tested before the macro is added: the 75th still fits and the 76th is an error.
    if (Settings.Macros.size() == kMacroMax)
      return Fault("more than " + std::to_string(kMacroMax) + " macros");
    std::optional<std::string> text = EncodeMacroText(value, error);
    if (!text) return Fault("macro " + Quoted(name) + ": " + error);
    Settings.Macros.push_back({std::move(*key), std::move(*text)});
    return true;
  }

  const std::string& Path;
  const TReadFile& ReadFile;
  TSettings Settings;
  TSettingsError Error;
  TSection Section = TSection::sNone;
  int Line = 0;
  // Run also looks up "table" and "unicode" here to decide on the bundled ones. Option names carry
  // no prefix, but one that equals another kind of key is unknown to HandleOption, so the load
  // fails in any case.
  std::map<std::string, int> FirstLine;  // lower-case option name, "table" or "macro <key>": its line
};

}  // namespace

std::string TSettingsError::Message() const {
  std::string where = Line > 0 ? File + ":" + std::to_string(Line) : File;
  return "keyloom-ctl: " + where + ": " + What;
}

TSettingsResult LoadSettings(const std::string& path, const TReadFile& readFile) {
  std::optional<std::string> text = readFile(path);
  if (!text) return {std::nullopt, {path, 0, "cannot read the settings file"}};
  return ParseSettings(path, *text, readFile);
}

TSettingsResult ParseSettings(const std::string& path, std::string_view text, const TReadFile& readFile) {
  return TParser(path, readFile).Run(text);
}

std::string ResolvePath(std::string_view settingsPath, std::string_view path) {
  // A drive letter with a colon is enough: C:x counts as absolute and is left as it is.
  bool absolute = (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
  if (absolute) return std::string(path);
  std::size_t slash = settingsPath.find_last_of("\\/");
  // The separator stays with the folder: C:\k\a.ini and t.txt give C:\k\t.txt. A settings path
  // without a folder leaves the path relative to the current directory.
  std::string folder = slash == std::string_view::npos ? std::string() : std::string(settingsPath.substr(0, slash + 1));
  return folder + std::string(path);
}

TSomeGlobals ToSomeGlobals(const TSettings& settings) {
  TSomeGlobals globals{};
  globals.AllowReversed = settings.AllowReversed;
  globals.IgnoreCase = settings.IgnoreCase;
  globals.BeepFlags = (settings.BeepOnUnresolved ? KEYLOOM_BF_BEEP_ON_UNRESOLVED : 0u) |
                      (settings.BeepOnCancel ? KEYLOOM_BF_BEEP_ON_CANCEL : 0u);
  globals.SimpleBeep = settings.SimpleBeep;
  globals.DecimalReplace = settings.DecimalReplace;
  // Through std::uint8_t a character above 0x7F keeps its byte value instead of being widened as a
  // negative number.
  globals.DecimalChar = static_cast<std::uint8_t>(settings.DecimalChar);
  return globals;
}

}  // namespace klctl
