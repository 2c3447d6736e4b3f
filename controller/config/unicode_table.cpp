#include "controller/config/unicode_table.h"

#include <cstdio>
#include <cstring>

#include "engine/code_point_input.h"
#include "engine/unicode_block.h"

namespace klctl {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsKeyChar(char c) { return c > ' ' && c < 0x7F; }

int HexDigit(char c) { return kl::HexDigitValue(static_cast<std::uint8_t>(c)); }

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

bool ReadUnicodeTableLines(const std::string& path, const TReadFile& readFile, std::vector<TUnicodeLine>& lines,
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
  lines = std::move(table.Entries);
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

std::vector<TUnicodeEntry> UnicodeRecords(std::string_view keys, std::string_view utf8) {
  std::vector<std::uint16_t> units;
  std::uint32_t first = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    const std::size_t n = lead < 0xE0 ? (lead < 0x80 ? 1 : 2) : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n && at + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<std::uint8_t>(utf8[at + k]) & 0x3F);
    if (at == 0) first = cp;
    if (cp < 0x10000) {
      units.push_back(static_cast<std::uint16_t>(cp));
    } else {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    at += n;
  }
  if (units.size() == 1 || (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00))
    return {UnicodeRecord(keys, first)};
  std::vector<TUnicodeEntry> records;
  TUnicodeEntry head = UnicodeRecord(keys, 0);
  head.CodePoint |= KEYLOOM_TEXT_RESULT | static_cast<std::uint32_t>(units.size());
  records.push_back(head);
  for (std::size_t i = 0; i < units.size(); i += 3) {
    TUnicodeEntry text{};
    const std::size_t n = units.size() - i < 3 ? units.size() - i : 3;
    text.Second = static_cast<std::uint8_t>(n);
    unsigned char bytes[6] = {};
    for (std::size_t k = 0; k < n; ++k) {
      bytes[2 * k] = static_cast<unsigned char>(units[i + k] & 0xFF);
      bytes[2 * k + 1] = static_cast<unsigned char>(units[i + k] >> 8);
    }
    std::memcpy(reinterpret_cast<unsigned char*>(&text) + 2, bytes, sizeof bytes);
    records.push_back(text);
  }
  return records;
}

std::size_t SequenceCount(const std::vector<TUnicodeEntry>& records) {
  std::size_t n = 0;
  for (const TUnicodeEntry& r : records) n += !IsTextRecord(r);
  return n;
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
