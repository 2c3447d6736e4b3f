#include "controller/config/unicode_table.h"

#include <cstdio>

#include "engine/unicode_block.h"

namespace klctl {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsKeyChar(char c) { return c > ' ' && c < 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The entry of one line without its line end, or the reason it is none.
std::string ParseLine(std::string_view line, TUnicodeLine& entry) {
  std::size_t keys = 0;
  while (keys < line.size() && IsKeyChar(line[keys])) ++keys;
  if (keys < 2 || keys > static_cast<std::size_t>(kl::kMaxSequenceKeys))
    return "expected two to four key characters (printable ASCII, no space) at the start of the line";
  const std::size_t u = keys + 1;
  if (line.size() < u + 2 || line[keys] != ' ' || line[u] != 'U' || line[u + 1] != '+')
    return "expected one space and U+ after the key characters";
  std::size_t end = u + 2;
  std::uint32_t cp = 0;
  while (end < line.size() && end < u + 9 && HexDigit(line[end]) >= 0) cp = cp * 16 + HexDigit(line[end++]);
  const std::size_t digits = end - u - 2;
  if (digits < 4 || digits > 6) return "expected four to six hex digits after U+";
  if (end < line.size() && line[end] != ' ') return "expected a space or the line's end after the code point";
  if (!kl::IsTypableCodePoint(cp))
    return "U+" + std::string(line.substr(u + 2, digits)) +
           " cannot be typed: a control character, a surrogate or beyond U+10FFFF";
  entry.Keys = std::string(line.substr(0, keys));
  entry.CodePoint = cp;
  return {};
}

}  // namespace

std::string Utf8Of(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TUnicodeTable ParseUnicodeTable(std::string_view text) {
  TUnicodeTable table;
  std::size_t start = text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? kUtf8Mark.size() : 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool comment = line == "#" || line.substr(0, 2) == "# ";
    if (!comment && !line.empty()) {
      TUnicodeLine entry;
      entry.Line = number;
      entry.Offset = start;
      if (std::string why = ParseLine(line, entry); why.empty())
        table.Entries.push_back(entry);
      else
        table.Errors.push_back({number, start, why});
    }
    start = end + 1;
  }
  return table;
}

bool ReadUnicodeTableFile(const std::string& path, const TReadFile& readFile, std::vector<TUnicodeEntry>& entries,
                          std::string& error) {
  std::optional<std::string> text = readFile(path);
  if (!text) {
    error = "cannot read the Unicode table file \"" + path + "\"";
    return false;
  }
  TUnicodeTable table = ParseUnicodeTable(*text);
  if (!table.Errors.empty()) {
    error = path + ":" + std::to_string(table.Errors[0].Line) + ": " + table.Errors[0].What;
    return false;
  }
  entries = ToUnicodeEntries(table.Entries);
  return true;
}

std::vector<TUnicodeEntry> ToUnicodeEntries(const std::vector<TUnicodeLine>& lines) {
  std::vector<TUnicodeEntry> out;
  out.reserve(lines.size());
  for (const TUnicodeLine& l : lines) out.push_back(UnicodeRecord(l.Keys, l.CodePoint));
  return out;
}

TUnicodeEntry UnicodeRecord(std::string_view keys, std::uint32_t cp) {
  TUnicodeEntry e{};
  std::uint8_t* fields[] = {&e.First, &e.Second, &e.Third, &e.Fourth};
  for (std::size_t i = 0; i < keys.size() && i < 4; ++i) *fields[i] = static_cast<std::uint8_t>(keys[i]);
  e.CodePoint = keys.size() > 2 ? cp | KEYLOOM_LONGER_SEQUENCE : cp;
  return e;
}

std::string RecordKeys(const TUnicodeEntry& record) {
  std::string keys;
  for (std::uint8_t c : {record.First, record.Second, record.Third, record.Fourth})
    if (c != 0) keys += static_cast<char>(c);
  return keys;
}

std::string CodePointName(std::uint32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  return code;
}

std::string UnicodeLineText(std::string_view keys, std::uint32_t cp) {
  return std::string(keys) + " " + CodePointName(cp) + " " + Utf8Of(cp);
}

}  // namespace klctl
