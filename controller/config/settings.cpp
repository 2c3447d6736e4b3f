#include "controller/config/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "controller/config/ascii_case.h"
#include "controller/config/language.h"
#include "controller/config/macro_text.h"
#include "controller/config/keysyms.h"
#include "controller/config/unicode_table.h"

namespace klctl {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// [window] is where an older keyloom.exe kept its Sequences window's size
// (SequencesSize=, which keyloom.exe now moves into a file of its own:
// controller/tray/window_size.h); that line is understood and passed over,
// any other is an error, as everywhere.
enum class TSection { sNone, sOptions, sTable, sMacros, sUnicode, sWindow };

// One pass over the lines of a settings file. Each handler returns false
// after setting Error.
class TParser {
 public:
  TParser(const std::string& path, const TSettingsContext& context)
      : Path(path),
        ReadFile(context.ReadFile),
        Exists(context.Exists),
        Page(context.CodePage),
        BundledFolder(context.BundledFolder),
        Context(context) {}

  TSettingsResult Run(std::string_view text) {
    Encoding = EncodingOf(text);
    text = WithoutMark(text);
    if (TTextFault fault; Encoding == TEncoding::eUtf8 && !IsValidUtf8(text, fault))
      return Fail(fault.Line, fault.Column, fault.What);
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++Line;
      RawLine = text.substr(start, end - start);
      if (!HandleLine(Trim(RawLine))) return {std::nullopt, Error};
      start = end + 1;
    }
    if (!FirstLine.count("table") && !BundledFolder.empty() && !TakeBundledTable()) return {std::nullopt, Error};
    if (!FirstLine.count("unicode") && !BundledFolder.empty()) TakeBundledUnicodeTable();
    Line = 0;
    if (!TakeUserSequences()) return {std::nullopt, Error};
    return {std::move(Settings), {}};
  }

 private:
  TSettingsResult Fail(int line, int column, std::string what) {
    Error = {Path, line, column, std::move(what)};
    return {std::nullopt, Error};
  }
  bool Fault(std::string what) {
    Error = {Path, Line, 0, std::move(what)};
    return false;
  }

  // A part of the current line in the system's code page: as it is in an
  // ANSI file, converted from UTF-8 otherwise.
  std::optional<std::string> InPage(std::string_view part) {
    if (Encoding == TEncoding::eAnsi) return std::string(part);
    std::size_t failedAt = 0;
    std::optional<std::string> bytes = Utf8ToPage(part, Page, failedAt);
    if (bytes) return bytes;
    std::size_t offset = static_cast<std::size_t>(part.data() - RawLine.data()) + failedAt;
    Error = {Path, Line, static_cast<int>(Utf8Length(RawLine.substr(0, offset))) + 1,
             NotInPage(RawLine, offset, Page)};
    return std::nullopt;
  }

  // The settings whose value is a path: a file the system opens, whose name
  // may hold characters that the ANSI code page lacks (a folder named after
  // the user).
  static bool IsPathSetting(TSection section, const std::string& name) {
    return (section == TSection::sOptions && name == "compatibilityfile") ||
           ((section == TSection::sTable || section == TSection::sUnicode) && name == "file");
  }

  // A part of the current line in UTF-8: as it is in a UTF-8 file, each
  // byte's character of the system's code page in an ANSI one.
  std::optional<std::string> InUtf8(std::string_view part) {
    if (Encoding == TEncoding::eUtf8) return std::string(part);
    std::string utf8;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(part[i]);
      const std::string character = byte < 0x80 ? std::string(1, part[i]) : Page.ToUtf8(byte);
      if (character.empty()) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", byte);
        Error = {Path, Line, static_cast<int>(part.data() - RawLine.data() + i) + 1,
                 std::string("the byte ") + code + " is no character of code page " + std::to_string(Page.Number) +
                     " (" + CodePageName(Page.Number) + ")"};
        return std::nullopt;
      }
      utf8 += character;
    }
    return utf8;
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
      else if (name == "unicode") Section = TSection::sUnicode;
      else if (name == "window") Section = TSection::sWindow;
      else return Fault("unknown section [" + std::string(written) + "]: the sections are [options], [table], [macros] and [unicode]");
      return true;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fault("expected name=value, found " + Quoted(line));
    // Every section holds the library's bytes: names and values in the
    // system's code page; but a path is the system's, kept in UTF-8.
    std::optional<std::string> nameBytes = InPage(Trim(line.substr(0, equals)));
    if (!nameBytes) return false;
    const std::string_view rawValue = Trim(line.substr(equals + 1));
    std::optional<std::string> valueBytes =
        IsPathSetting(Section, Lower(*nameBytes)) ? InUtf8(rawValue) : InPage(rawValue);
    if (!valueBytes) return false;
    std::string_view name = *nameBytes, value = *valueBytes;
    switch (Section) {
      case TSection::sNone:
        return Fault(Quoted(name) + " stands before any section: start with [options], [table], [macros] or [unicode]");
      case TSection::sOptions:
        return SeenOnce(Lower(name), "option " + std::string(name)) && HandleOption(name, value);
      case TSection::sTable:
        return HandleTable(Lower(name), value);
      case TSection::sMacros:
        return HandleMacro(name, value);
      case TSection::sUnicode:
        return HandleUnicode(Lower(name), value);
      case TSection::sWindow:
        if (Lower(name) == "sequencessize") return true;
        return Fault(Quoted(line) + " stands in [window], which holds only the SequencesSize of an older keyloom.exe "
                     "(keyloom.exe moves it into window-size.txt): give the line a section of its own, such as [macros]");
    }
    return true;
  }

  // A name given twice is a mistake: the second would silently win.
  bool SeenOnce(const std::string& key, const std::string& shown) {
    auto [it, fresh] = FirstLine.emplace(key, Line);
    if (fresh) return true;
    return Fault(shown + " is given twice (first on line " + std::to_string(it->second) + ")");
  }

  bool HandleOption(std::string_view written, std::string_view value) {
    const std::string name = Lower(written);
    for (const TOption& option : kOptions) {
      if (name != Lower(option.Name)) continue;
      if (option.Handle != nullptr) return (this->*option.Handle)(value);
      if (value != "0" && value != "1") return Fault("option " + std::string(written) + " takes 0 or 1, not " + Quoted(value));
      Settings.*option.Flag = value == "1";
      return true;
    }
    return Fault("unknown option " + Quoted(written) + ": the options are " + OptionNames() +
                 "; write one of them, or remove the line");
  }

  bool TakeDecimalChar(std::string_view value) {
    std::string error;
    std::optional<std::string> c = DecodeEscapes(value, error);
    if (!c) return Fault("DecimalChar: " + error);
    if (c->size() != 1) return Fault("DecimalChar takes one character or \\xNN, not " + Quoted(value));
    // The keypad decimal key types it as a character: a control character,
    // or a byte that the code page leaves undefined, types nothing there.
    const auto b = static_cast<std::uint8_t>((*c)[0]);
    if (b < 0x20 || b == 0x7F || !IsCharOf(Page, b))
      return Fault("DecimalChar " + Quoted(value) + " cannot be typed: give a printable character of code page " +
                   std::to_string(Page.Number));
    Settings.DecimalChar = (*c)[0];
    return true;
  }

  bool TakeCodePage(std::string_view value) {
    std::size_t digits = value.find_first_not_of("0123456789");
    if (value.empty() || value.size() > 5 || digits != std::string_view::npos)
      return Fault("CodePage takes the number of an ANSI code page, such as 1250, not " + Quoted(value));
    Settings.CodePage = static_cast<unsigned>(std::stoul(std::string(value)));
    if (Settings.CodePage == Page.Number) return true;
    return Fault("the settings are for code page " + std::to_string(Settings.CodePage) + " (" +
                 CodePageName(Settings.CodePage) + "), but the system's ANSI code page is " +
                 std::to_string(Page.Number) + " (" + CodePageName(Page.Number) +
                 "): their tables would type other characters");
  }

  bool TakeWidths(std::string_view value) {
    std::optional<TWidths> widths = ParseWidths(Lower(value));
    if (!widths) return Fault("Widths takes both, 32 or 64, not " + Quoted(value));
    Settings.Widths = *widths;
    return true;
  }

  bool TakeLanguage(std::string_view value) {
    if (!IsLanguageSetting(value)) return Fault("Language takes auto, en, de, es, fr or pl, not " + Quoted(value));
    Settings.Language = Lower(value);
    return true;
  }

  bool TakeLowLevel(std::string_view value) {
    std::optional<TLowLevelMode> mode = ParseLowLevelMode(Lower(value));
    if (!mode) return Fault("LowLevel takes auto, off or all, not " + Quoted(value));
    Settings.LowLevel = *mode;
    return true;
  }

  bool TakeComposeKey(std::string_view value) {
    std::optional<kl::TComposeKey> key = ParseComposeKey(Lower(value));
    if (!key)
      return Fault("ComposeKey takes ctrl, rightalt, rightctrl, menu, capslock, scrolllock, pause, insert or "
                   "doubleshift, not " + Quoted(value));
    Settings.ComposeKey = *key;
    return true;
  }

  bool TakeSequenceTimeout(std::string_view value) {
    const bool digits = !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == value.npos;
    if (!digits || std::stoul(std::string(value)) > kSequenceTimeoutMax)
      return Fault("SequenceTimeout takes the seconds a sequence waits for its next key, 0 (no limit) to " +
                   std::to_string(kSequenceTimeoutMax) + ", not " + Quoted(value));
    Settings.SequenceTimeout = static_cast<unsigned>(std::stoul(std::string(value)));
    return true;
  }

  bool TakeCompatibilityFile(std::string_view value) {
    if (value.empty()) {
      Settings.CompatibilityFile.clear();
      return true;
    }
    std::string path = ResolvePath(Path, value);
    if (Utf16OfUtf8(path).size() > kl::kWideIniPathMax)
      return Fault("the compatibility file's path " + Quoted(path) + " is longer than " +
                   std::to_string(kl::kWideIniPathMax) + " characters: the library would take it as no file");
    if (!ReadFile(path)) {
      // The file that a user names before writing it: it may be made now.
      if (Exists && !Exists(path))
        return Fault("the compatibility file " + Quoted(path) +
                     " does not exist yet: create it with a line [Compatibility] and under it one line "
                     "PROGRAM.EXE=value for each program (Ctrl, i, i in a program types its line), or leave "
                     "CompatibilityFile empty");
      return Fault("cannot read the compatibility file " + Quoted(path) +
                   ": make it a file you may read, or leave CompatibilityFile empty");
    }
    Settings.CompatibilityFile = path;
    return true;
  }

  // One option of [options]: a 0-or-1 flag of TSettings, or a value that a
  // handler of its own reads. The unknown-option error lists these names, so
  // an option added here is named there too.
  struct TOption {
    const char* Name;  // as the documentation writes it; matched in any case
    bool TSettings::*Flag;
    bool (TParser::*Handle)(std::string_view value);
  };
  static constexpr TOption kOptions[] = {
      {"AllowReversed", &TSettings::AllowReversed, nullptr},
      {"IgnoreCase", &TSettings::IgnoreCase, nullptr},
      {"BeepOnUnresolved", &TSettings::BeepOnUnresolved, nullptr},
      {"BeepOnCancel", &TSettings::BeepOnCancel, nullptr},
      {"SimpleBeep", &TSettings::SimpleBeep, nullptr},
      {"DecimalReplace", &TSettings::DecimalReplace, nullptr},
      {"DecimalChar", nullptr, &TParser::TakeDecimalChar},
      {"CompatibilityFile", nullptr, &TParser::TakeCompatibilityFile},
      {"CodePage", nullptr, &TParser::TakeCodePage},
      {"Widths", nullptr, &TParser::TakeWidths},
      {"ComposeHint", &TSettings::ComposeHint, nullptr},
      {"PauseInFullScreen", &TSettings::PauseInFullScreen, nullptr},
      {"Language", nullptr, &TParser::TakeLanguage},
      {"LowLevel", nullptr, &TParser::TakeLowLevel},
      {"ComposeKey", nullptr, &TParser::TakeComposeKey},
      {"SequenceTimeout", nullptr, &TParser::TakeSequenceTimeout},
  };

  // "A, B and C": the names of every option, for the unknown-option error.
  static std::string OptionNames() {
    std::string names;
    const std::size_t count = std::size(kOptions);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) names += i + 1 == count ? " and " : ", ";
      names += kOptions[i].Name;
    }
    return names;
  }

  bool HandleTable(const std::string& name, std::string_view value) {
    if (name != "file" && name != "text")
      return Fault("unknown table setting " + Quoted(name) + ": write file=<path> or text=<characters>");
    if (!SeenOnce("table", "the table")) return false;
    std::string table;
    if (name == "file") {
      std::string path = ResolvePath(Path, value);
      if (!ReadTableFile(path, "the table file", table)) return false;
      Settings.TableFile = path;
    } else {
      std::string error;
      std::optional<std::string> decoded = DecodeEscapes(value, error);
      if (!decoded) return Fault("table text: " + error);
      table = std::move(*decoded);
    }
    return TakeTable(std::move(table));
  }

  // A table file's one line in the system's code page; errors in the file's
  // text name the file itself.
  bool ReadTableFile(const std::string& path, const std::string& what, std::string& table) {
    std::optional<std::string> content = ReadFile(path);
    if (!content) return Fault("cannot read " + what + " " + Quoted(path));
    TTextFault fault;
    std::optional<std::string> text = FileTextInPage(*content, Page, fault);
    if (!text) {
      Error = {path, fault.Line, fault.Column, fault.What};
      return false;
    }
    table = std::move(*text);
    while (!table.empty() && (table.back() == '\n' || table.back() == '\r')) table.pop_back();
    if (table.find_first_of("\r\n") != std::string::npos)
      return Fault(what + " " + Quoted(path) + " holds more than one line");
    return true;
  }

  bool TakeTable(std::string table) {
    if (table.find('\0') != std::string::npos) return Fault("the table holds a NUL byte, which would end it");
    if (table.size() > kTableMax)
      return Fault("the table is " + std::to_string(table.size()) + " characters, longer than " +
                   std::to_string(kTableMax));
    Settings.Table = std::move(table);
    return true;
  }

  bool HandleUnicode(const std::string& name, std::string_view value) {
    if (name == "xcompose") {
      if (!SeenOnce("unicode xcompose", "xcompose")) return false;
      const std::string v = Lower(value);
      if (v != "yes" && v != "no" && v != "1" && v != "0") return Fault("xcompose takes yes or no");
      Settings.ReadXCompose = v == "yes" || v == "1";
      return true;
    }
    if (name == "disabled") {
      if (!SeenOnce("unicode disabled", "disabled")) return false;
      std::string error;
      if (!ParseDisabled(value, Settings.Disabled, error)) return Fault(error);
      return true;
    }
    if (name != "file")
      return Fault("unknown unicode setting " + Quoted(name) +
                   ": write file=<path> or file=none, xcompose=yes or no, disabled=<keys> ...");
    if (!SeenOnce("unicode", "the Unicode table")) return false;
    if (Lower(value) == "none") return true;
    std::string path = ResolvePath(Path, value);
    std::string error;
    if (!ReadUnicodeTableLines(path, ReadFile, TableLines, error)) return Fault(error);
    Settings.UnicodeFile = path;
    return true;
  }

  // No [unicode] section: the bundled Unicode table. It is an extension, so
  // a bundled one that cannot be read leaves none, with a note, and no error.
  void TakeBundledUnicodeTable() {
    const std::string path = BundledFolder + kBundledUnicodeTable;
    std::string error;
    if (ReadUnicodeTableLines(path, ReadFile, TableLines, error)) {
      Settings.UnicodeFile = path;
      Settings.UnicodeBundled = true;
    } else {
      TableLines.clear();
      Settings.UnicodeNote = "keyloom-ctl: no Unicode table: " + error;
    }
  }

  // The user's Compose files, read as one: the profile's .XCompose first
  // (with xcompose=yes), then compose.txt, so that a later line replaces an
  // earlier one across them as within one. A file that is not there is none;
  // a line that does not read is an error, as one of the settings is.
  bool TakeUserSequences() {
    std::vector<std::string> files;
    if (Settings.ReadXCompose && !Context.Profile.empty()) files.push_back(Context.Profile + kXComposeFile);
    if (!Context.UserFolder.empty()) {
      Settings.OwnComposeFile = Context.UserFolder + kUserComposeFile;
      files.push_back(Settings.OwnComposeFile);
    }
    for (const std::string& f : files)
      if (ReadFile(f)) Settings.ComposeFiles.push_back(f);
    TUserSequences user;
    if (!Settings.ComposeFiles.empty()) {
      const TComposeSystem system = ComposeSystem();
      const std::string root = Settings.ComposeFiles.size() == 1 ? Settings.ComposeFiles[0] : kBothComposeFiles;
      const TComposeFile file = ReadComposeFile(root, system);
      // A line that does not read is the error of its own file and line.
      if (!file.Diagnostics.empty()) {
        const TDiagnostic& d = file.Diagnostics.front();
        Error = {d.File, d.Line, 0, d.Reason};
        return false;
      }
      std::string error;
      if (!UserSequencesOf(file, system, user, error)) return Fault(error);
    }
    Settings.OwnSequences = user.Sequences;
    Settings.UnicodeNotes = user.Notes;
    const std::string tableName = Settings.UnicodeFile.substr(Settings.UnicodeFile.find_last_of("\\/") + 1);
    TMergedUnicode merged = MergeUserSequences(TableLines, tableName, user.Sequences, Settings.Disabled);
    Settings.UnicodeTableLines = std::move(TableLines);
    Settings.Unicode = std::move(merged.Records);
    Settings.UnicodeEntries = merged.Entries;
    Settings.UnicodeNotes.insert(Settings.UnicodeNotes.end(), merged.Notes.begin(), merged.Notes.end());
    // The translation table's entries give way to the user's pairs, but for
    // those turned off.
    std::vector<TUserSequence> inForce;
    for (const TUserSequence& s : user.Sequences)
      if (std::find(Settings.Disabled.begin(), Settings.Disabled.end(), s.Keys) == Settings.Disabled.end())
        inForce.push_back(s);
    const std::string table = Settings.TableFile.empty()
                                  ? std::string("the settings' table")
                                  : Settings.TableFile.substr(Settings.TableFile.find_last_of("\\/") + 1);
    TakeOverTable(Settings.Table, table, inForce, Page, Settings.UnicodeNotes);
    return true;
  }

  // The name under which both user files are read as one, including each.
  static constexpr const char* kBothComposeFiles = "<compose files>";

  TComposeSystem ComposeSystem() const {
    TComposeSystem system;
    const std::vector<std::string> files = Settings.ComposeFiles;
    system.ReadFile = [this, files](const std::string& path, std::string& error) -> std::optional<std::string> {
      if (path == kBothComposeFiles) {
        std::string text;
        for (const std::string& f : files) {
          std::string escaped;
          for (char c : f) escaped += c == '%' ? std::string("%%") : std::string(1, c);
          text += "include \"" + escaped + "\"\n";
        }
        return text;
      }
      std::optional<std::string> text = ReadFile(path);
      if (!text) error = "it cannot be read";
      return text;
    };
    system.KeysymFromName = KeysymFromName;
    system.KeysymToUtf32 = KeysymToUtf32;
    if (!Context.Profile.empty()) system.Home = Context.Profile.substr(0, Context.Profile.size() - 1);
    system.Separator = '\\';
    system.IsAbsolute = IsAbsolutePath;
    return system;
  }

  // No table in the file: the bundled one of the system's code page.
  bool TakeBundledTable() {
    Line = 0;
    if (!HasBundledTable(Page.Number))
      return Fault("the system's ANSI code page is " + std::to_string(Page.Number) +
                   ", for which no table is bundled: name one in [table] (an empty text= gives none)");
    std::string path = BundledFolder + BundledTableName(Page.Number), table;
    if (!ReadTableFile(path, "the bundled table", table) || !TakeTable(std::move(table))) return false;
    Settings.TableFile = path;
    Settings.TableBundled = true;
    return true;
  }

  bool HandleMacro(std::string_view name, std::string_view value) {
    std::string error;
    std::optional<std::string> key = DecodeEscapes(name, error);
    if (!key) return Fault("macro key: " + error);
    if (key->empty() || key->size() > 2)
      return Fault("macro key " + Quoted(name) + " has " + std::to_string(key->size()) +
                   " characters; a key has 1 or 2");
    if (!SeenOnce("macro " + *key, "macro " + Quoted(name))) return false;
    if (Settings.Macros.size() == kMacroMax)
      return Fault("more than " + std::to_string(kMacroMax) + " macros");
    std::optional<std::string> text = EncodeMacroText(value, error);
    if (!text) return Fault("macro " + Quoted(name) + ": " + error);
    Settings.Macros.push_back({std::move(*key), std::move(*text)});
    return true;
  }

  const std::string& Path;
  const TReadFile& ReadFile;
  const TPathExists& Exists;
  const TCodePage& Page;
  const std::string& BundledFolder;
  const TSettingsContext& Context;
  std::vector<TUnicodeLine> TableLines;  // the Unicode table's entries, before the user's sequences
  TEncoding Encoding = TEncoding::eAnsi;
  std::string_view RawLine;  // the line being read, untrimmed, as the file holds it
  TSettings Settings;
  TSettingsError Error;
  TSection Section = TSection::sNone;
  int Line = 0;
  std::map<std::string, int> FirstLine;  // lower-case option name, "table" or "macro <key>": its line
};

}  // namespace

std::string TSettingsError::Text() const {
  std::string where = File;
  if (Line > 0) where += ":" + std::to_string(Line);
  if (Line > 0 && Column > 0) where += ":" + std::to_string(Column);
  return where + ": " + What;
}

std::string TSettingsError::Message() const { return "keyloom-ctl: " + Text(); }

TSettingsResult LoadSettings(const std::string& path, const TSettingsContext& context) {
  std::optional<std::string> text = context.ReadFile(path);
  if (!text) return {std::nullopt, {path, 0, 0, "cannot read the settings file"}};
  return ParseSettings(path, *text, context);
}

TSettingsResult ParseSettings(const std::string& path, std::string_view text, const TSettingsContext& context) {
  return TParser(path, context).Run(text);
}

std::string TableLine(const TSettings& settings, const TCodePage& page) {
  std::string table = "from the settings file";
  if (settings.TableBundled) {
    table = settings.TableFile.substr(settings.TableFile.find_last_of("\\/") + 1) + " (bundled)";
  } else if (!settings.TableFile.empty()) {
    table = settings.TableFile;
  } else if (settings.Table.empty()) {
    table = "none";
  }
  return "table " + table + ", code page " + std::to_string(page.Number) + " (" + CodePageName(page.Number) + ")";
}

std::string UnicodeLine(const TSettings& settings) {
  if (settings.UnicodeFile.empty()) return "unicode table none";
  const std::string name = settings.UnicodeBundled
                               ? settings.UnicodeFile.substr(settings.UnicodeFile.find_last_of("\\/") + 1) + " (bundled)"
                               : settings.UnicodeFile;
  const std::size_t n = settings.UnicodeEntries;
  return "unicode table " + name + ", " + std::to_string(n) + (n == 1 ? " entry" : " entries");
}

std::string ComposeKeyUseLine(kl::TComposeKey key) {
  const TComposeKeyName& name = ComposeKeyNameOf(key);
  return std::string("compose key ") + name.Display + " (ComposeKey=" + name.Name + ")";
}

std::string OlderComposeKeyNote(kl::TComposeKey key, bool hasExtension, const std::string& library) {
  if (hasExtension || ComposeKeyNameOf(key).Key == kl::ckCtrl) return {};
  return library + ": an older library without the compose key's page: it keeps the Ctrl tap, not " +
         ComposeKeyNameOf(key).Display;
}

bool IsAbsolutePath(std::string_view path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
}

std::string ResolvePath(std::string_view settingsPath, std::string_view path) {
  if (IsAbsolutePath(path)) return std::string(path);
  std::size_t slash = settingsPath.find_last_of("\\/");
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
  globals.DecimalChar = static_cast<std::uint8_t>(settings.DecimalChar);
  return globals;
}

TMacroStrings MacroStrings(const TMacro& macro) {
  static_assert(sizeof(TMacroStrings::Text) == 1 + kl::kMacroTextMax);
  TMacroStrings out{};
  out.Key[0] = static_cast<unsigned char>(std::min<std::size_t>(macro.Key.size(), 2));
  std::memcpy(out.Key + 1, macro.Key.data(), out.Key[0]);
  out.Text[0] = static_cast<unsigned char>(std::min(macro.Text.size(), kl::kMacroTextMax));
  std::memcpy(out.Text + 1, macro.Text.data(), out.Text[0]);
  return out;
}

}  // namespace klctl
