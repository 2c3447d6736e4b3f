#include "controller/config/compose_file.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>

namespace klctl {
namespace {

constexpr std::uint32_t kMultiKey = 0xFF20;  // the keysym <Multi_key>, the compose key

constexpr int kMaxIncludeDepth = 5;

// Where the first UTF-8 fault in s lies, described; empty when s is valid.
std::string Utf8Fault(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<std::uint8_t>(s[i]);
    int n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return "a byte that begins no UTF-8 character";
    for (int k = 1; k < n; ++k) {
      if (i + k >= s.size()) return "a UTF-8 character truncated at its end";
      if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return "a truncated UTF-8 character";
    }
    i += n;
  }
  return {};
}

// The error that ends the reading of one line.
struct LineError {
  std::string Reason;
};

class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : Text(line) {}

  void SkipSpace() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == '\r')) ++Pos;
  }
  bool AtEnd() {
    SkipSpace();
    return Pos >= Text.size() || Text[Pos] == '#';
  }
  bool Take(char c) {
    SkipSpace();
    if (Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool PeekIdent() {
    SkipSpace();
    return Pos < Text.size() && (std::isalpha(static_cast<unsigned char>(Text[Pos])) || Text[Pos] == '_');
  }
  std::string Ident() {
    SkipSpace();
    std::size_t start = Pos;
    while (Pos < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[Pos])) || Text[Pos] == '_')) ++Pos;
    return std::string(Text.substr(start, Pos - start));
  }
  // <name>, the opening bracket already taken.
  std::string Keysym() {
    std::size_t close = Text.find('>', Pos);
    if (close == std::string_view::npos) throw LineError{"a keysym name without its closing '>'"};
    std::string name(Text.substr(Pos, close - Pos));
    Pos = close + 1;
    return name;
  }
  // "...", the opening quote already taken; escapes \\ \" \ooo \xhh.
  std::string String() {
    std::string out;
    while (Pos < Text.size() && Text[Pos] != '"') {
      char c = Text[Pos++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (Pos >= Text.size()) break;
      char e = Text[Pos];
      if (e == '\\' || e == '"') {
        out += e;
        ++Pos;
      } else if (e == 'x' || e == 'X') {
        ++Pos;
        int value = 0, digits = 0;
        while (digits < 2 && Pos < Text.size() && std::isxdigit(static_cast<unsigned char>(Text[Pos]))) {
          char d = static_cast<char>(std::tolower(static_cast<unsigned char>(Text[Pos++])));
          value = value * 16 + (d <= '9' ? d - '0' : d - 'a' + 10);
          ++digits;
        }
        if (digits == 0) throw LineError{"a \\x escape without hexadecimal digits in a string"};
        out += static_cast<char>(value);
      } else if (e >= '0' && e <= '7') {
        int value = 0, digits = 0;
        while (digits < 3 && Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '7') {
          value = value * 8 + (Text[Pos++] - '0');
          ++digits;
        }
        out += static_cast<char>(value & 0xFF);
      } else {
        throw LineError{std::string("an unknown escape \\") + e + " in a string"};
      }
    }
    if (Pos >= Text.size()) throw LineError{"a string without its closing quote"};
    ++Pos;
    return out;
  }
  // The path of an include line, with its % expansions; the quote taken.
  std::string_view RawUntilQuote() {
    std::size_t close = Text.find('"', Pos);
    if (close == std::string_view::npos) throw LineError{"an include path without its closing quote"};
    std::string_view raw = Text.substr(Pos, close - Pos);
    Pos = close + 1;
    return raw;
  }

 private:
  std::string_view Text;
  std::size_t Pos = 0;
};

// The including file's folder; Windows takes / as a separator too.
std::string FolderOf(const std::string& path, const TComposeSystem& system) {
  const std::size_t slash = path.find_last_of(std::string{'/', system.Separator});
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The path an include line names, its % expansions made; empty when it names
// what the bundled sequences stand for ("%L" where there is no such file).
std::string ExpandInclude(std::string_view raw, const std::string& includer, const TComposeSystem& system) {
  if (raw == "%L" && !system.LocaleFile) return {};
  std::string path;
  auto expand = [&](const std::optional<std::string>& value, const char* what) {
    if (!value) throw LineError{std::string("the include path uses ") + what + ", which stands for nothing here"};
    path += *value;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    char what = i + 1 < raw.size() ? raw[++i] : '\0';
    switch (what) {
      case '%': path += '%'; break;
      case 'H': expand(system.Home, "%H"); break;
      case 'S': expand(system.SystemDir, "%S"); break;
      case 'L': expand(system.LocaleFile, "%L"); break;
      default: throw LineError{std::string("the include path uses %") + what + ", which stands for nothing"};
    }
  }
  if (path.empty()) throw LineError{"an empty include path"};
  if (!system.IsAbsolute(path)) path = FolderOf(includer, system) + system.Separator + path;
  return path;
}

class Reader {
 public:
  explicit Reader(const TComposeSystem& system) : System(system) {}

  TComposeFile Result;

  void ReadFile(const std::string& path, int depth, const std::string& includer, int includerLine) {
    std::string error;
    auto text = System.ReadFile(path, error);
    if (!text) {
      if (depth == 0)
        Result.Readable = false;
      Result.Diagnostics.push_back({depth == 0 ? path : includer, depth == 0 ? 0 : includerLine,
                                    "cannot read " + (depth == 0 ? std::string("the file") : "\"" + path + "\"") +
                                        ": " + error});
      return;
    }
    ++Result.Files;
    std::string_view all = *text;
    int number = 0;
    for (std::size_t start = 0; start < all.size();) {
      std::size_t end = all.find('\n', start);
      if (end == std::string_view::npos) end = all.size();
      ++number;
      std::string_view line = all.substr(start, end - start);
      start = end + 1;
      try {
        ReadLine(line, path, number, depth);
      } catch (const LineError& e) {
        Result.Diagnostics.push_back({path, number, e.Reason});
      }
    }
  }

 private:
  struct Slot {
    int Index = -1;         // in Pairs or Longer (by the length), the sequence in force
    bool Longer = false;    // a longer sequence begins with these keys
  };
  using TKeys = std::vector<std::uint32_t>;

  void ReadLine(std::string_view line, const std::string& path, int number, int depth) {
    for (char c : line) {
      if (c == '\0') throw LineError{"a NUL byte: this is no text"};
      if (static_cast<std::uint8_t>(c) < ' ' && c != '\t' && c != '\r') {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
        throw LineError{std::string("the control character ") + code + ": this is no text"};
      }
    }
    LineScanner s(line);
    if (s.AtEnd()) return;
    if (s.PeekIdent()) {
      LineScanner probe = s;
      if (probe.Ident() == "include") {
        s.Ident();
        if (!s.Take('"')) throw LineError{"include is not followed by a quoted path"};
        std::string target = ExpandInclude(s.RawUntilQuote(), path, System);
        if (target.empty()) {
          if (!s.AtEnd()) throw LineError{"more after the include path"};
          return;  // the bundled sequences, beneath the file already
        }
        if (!s.AtEnd()) throw LineError{"more after the include path"};
        if (depth + 1 > kMaxIncludeDepth)
          throw LineError{"includes nested more than " + std::to_string(kMaxIncludeDepth) +
                          " deep (an include loop?); \"" + target + "\" is not read"};
        ReadFile(target, depth + 1, path, number);
        return;
      }
    }

    std::vector<std::uint32_t> keys;
    bool modifiers = false;
    while (!s.Take(':')) {
      if (s.AtEnd()) throw LineError{keys.empty() ? "no '<keysym>' and no ':'" : "no ':' after the keys"};
      if (s.Take('!')) modifiers = true;
      while (s.PeekIdent() || s.Take('~')) {
        std::string name = s.Ident();
        static const char* const kModifiers[] = {"None", "Ctrl", "Lock", "Caps", "Shift", "Alt", "Meta"};
        bool known = false;
        for (const char* m : kModifiers) known = known || name == m;
        if (!known) throw LineError{"\"" + name + "\" is no modifier name"};
        modifiers = true;
      }
      if (!s.Take('<')) throw LineError{"expected '<keysym>' or ':'"};
      std::string name = s.Keysym();
      const std::uint32_t keysym = System.KeysymFromName(name);
      if (keysym == 0) throw LineError{"unknown keysym name \"" + name + "\""};
      keys.push_back(keysym);
    }
    if (keys.empty()) throw LineError{"no keys before ':'"};

    TComposePair pair;
    bool hasString = false;
    if (s.Take('"')) {
      pair.Utf8 = s.String();
      pair.Disables = pair.Utf8.empty();
      if (std::string fault = Utf8Fault(pair.Utf8); !fault.empty())
        throw LineError{"the result string is not UTF-8: " + fault};
      hasString = true;
    }
    if (s.PeekIdent()) {
      std::string name = s.Ident();
      pair.ResultKeysym = System.KeysymFromName(name);
      pair.Disables = false;
      if (pair.ResultKeysym == 0) throw LineError{"unknown keysym name \"" + name + "\" as the result"};
    }
    if (!s.AtEnd()) throw LineError{hasString || pair.ResultKeysym ? "more after the result" : "expected a result"};
    if (!hasString && !pair.ResultKeysym) throw LineError{"no result after ':'"};

    ++Result.SequencesRead;
    if (keys[0] != kMultiKey || keys.size() < 3) return;
    const TKeys after(keys.begin() + 1, keys.end());
    const bool kept = after.size() <= kMaxKeys;
    if (after.size() > 2 && kept) ++Result.LongerRead;
    Slot& slot = Slots[after];
    if (slot.Longer) {  // begins a sequence read earlier: dropped
      Replaced(after.size());
      return;
    }
    // The longer sequence replaces every one it begins with.
    for (std::size_t n = 2; n < after.size(); ++n) {
      Slot& prefix = Slots[TKeys(after.begin(), after.begin() + n)];
      if (prefix.Index >= 0) Drop(prefix, n);
      prefix.Longer = true;
    }
    if (slot.Index >= 0) Drop(slot, after.size());
    if (!kept) return;
    for (std::size_t i = 0; i < after.size(); ++i) pair.Keys[i] = after[i];
    pair.Length = static_cast<int>(after.size());
    pair.Modifiers = modifiers;
    pair.File = path;
    pair.Line = number;
    std::vector<TComposePair>& list = after.size() == 2 ? Result.Pairs : Result.Longer;
    std::vector<bool>& live = after.size() == 2 ? Live : LiveLonger;
    slot.Index = static_cast<int>(list.size());
    list.push_back(std::move(pair));
    live.push_back(true);
  }

  void Replaced(std::size_t length) {
    if (length == 2) ++Result.Replaced;
    else if (length <= kMaxKeys) ++Result.LongerReplaced;
  }

  void Drop(Slot& slot, std::size_t length) {
    (length == 2 ? Live : LiveLonger)[slot.Index] = false;
    slot.Index = -1;
    Replaced(length);
  }

 public:
  void Compact() {
    Keep(Result.Pairs, Live);
    Keep(Result.Longer, LiveLonger);
  }

 private:
  static constexpr std::size_t kMaxKeys = 4;

  static void Keep(std::vector<TComposePair>& list, const std::vector<bool>& live) {
    std::vector<TComposePair> kept;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (live[i]) kept.push_back(std::move(list[i]));
    list = std::move(kept);
  }

  const TComposeSystem& System;
  std::map<TKeys, Slot> Slots;
  std::vector<bool> Live, LiveLonger;
};

}  // namespace

TComposeFile ReadComposeFile(const std::string& path, const TComposeSystem& system) {
  Reader reader(system);
  reader.ReadFile(path, 0, path, 0);
  reader.Compact();
  return std::move(reader.Result);
}

}  // namespace klctl
