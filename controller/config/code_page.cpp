#include "controller/config/code_page.h"

#include <algorithm>
#include <cstdio>

namespace klctl {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Bytes of the UTF-8 sequence that starts with lead; 0 for a byte that starts none.
int SequenceLength(std::uint8_t lead) {
  return lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                        : 0;
}

std::uint32_t CodePointAt(std::string_view utf8, std::size_t at) {
  auto lead = static_cast<std::uint8_t>(utf8[at]);
  int n = SequenceLength(lead);
  std::uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (int k = 1; k < n && at + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<std::uint8_t>(utf8[at + k]) & 0x3F);
  return cp;
}

// What the page may give as a character: no C1 control, no private use.
bool IsCharacter(std::string_view utf8) {
  if (utf8.empty() || Utf8FaultAt(utf8) != std::string_view::npos || Utf8Length(utf8) != 1) return false;
  std::uint32_t cp = CodePointAt(utf8, 0);
  return !(cp >= 0x80 && cp <= 0x9F) && !(cp >= 0xE000 && cp <= 0xF8FF);
}

}  // namespace

std::u16string Utf16OfUtf8(std::string_view utf8) {
  std::u16string utf16;
  for (std::size_t i = 0; i < utf8.size(); i += std::max(1, SequenceLength(static_cast<std::uint8_t>(utf8[i])))) {
    const std::uint32_t cp = CodePointAt(utf8, i);
    if (cp < 0x10000) {
      utf16 += static_cast<char16_t>(cp);
    } else {
      utf16 += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return utf16;
}

std::optional<std::uint32_t> CodePointOfUtf8(std::string_view utf8) {
  if (utf8.empty() || Utf8FaultAt(utf8) != std::string_view::npos || Utf8Length(utf8) != 1) return std::nullopt;
  return CodePointAt(utf8, 0);
}

TCodePage SystemCodePage(unsigned number) {
  TCodePage page;
  page.Number = number;
  page.ToUtf8 = [number](std::uint8_t c) -> std::string {
    if (c == 0) return {};
    char byte = static_cast<char>(c);
    std::optional<std::string> utf8 = SystemPageToUtf8(number, std::string_view(&byte, 1));
    if (!utf8 || (c >= 0x80 && !IsCharacter(*utf8))) return {};
    return *utf8;
  };
  page.FromUtf8 = [number](std::string_view utf8) -> std::optional<std::uint8_t> {
    if (!IsCharacter(utf8)) return std::nullopt;
    std::optional<std::string> bytes = SystemUtf8ToPage(number, utf8);
    if (!bytes || bytes->size() != 1 || (*bytes)[0] == 0) return std::nullopt;
    return static_cast<std::uint8_t>((*bytes)[0]);
  };
  return page;
}

void CodePointsOfPage(const TCodePage& page, std::uint32_t (&codePoints)[256]) {
  codePoints[0] = 0;
  for (int c = 1; c < 256; ++c)
    codePoints[c] = c < 0x80 ? static_cast<std::uint32_t>(c)
                             : CodePointOfUtf8(page.ToUtf8(static_cast<std::uint8_t>(c))).value_or(0xFFFD);
}

std::string CodePageName(unsigned number) { return "Windows-" + std::to_string(number); }

bool HasBundledTable(unsigned number) {
  return std::find(std::begin(kBundledCodePages), std::end(kBundledCodePages), number) != std::end(kBundledCodePages);
}

std::string BundledTableName(unsigned number) { return "default-" + std::to_string(number) + ".txt"; }

bool IsCharOf(const TCodePage& page, std::uint8_t c) { return c != 0 && (c < 0x80 || !page.ToUtf8(c).empty()); }

TEncoding EncodingOf(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return TEncoding::eUtf8;
  bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
  return high && Utf8FaultAt(bytes) == std::string_view::npos ? TEncoding::eUtf8 : TEncoding::eAnsi;
}

std::string_view WithoutMark(std::string_view bytes) {
  return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark ? bytes.substr(kUtf8Mark.size()) : bytes;
}

std::size_t Utf8FaultAt(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    int n = SequenceLength(static_cast<std::uint8_t>(utf8[i]));
    if (n == 0 || i + n > utf8.size()) return i;
    for (int k = 1; k < n; ++k)
      if ((static_cast<std::uint8_t>(utf8[i + k]) & 0xC0) != 0x80) return i;
    // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
    std::uint32_t cp = CodePointAt(utf8, i);
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return i;
    i += n;
  }
  return std::string_view::npos;
}

std::size_t Utf8Length(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

std::optional<std::string> Utf8ToPage(std::string_view utf8, const TCodePage& page, std::size_t& failedAt) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::size_t n = std::max(1, SequenceLength(lead));
    if (lead < 0x80) {
      out += static_cast<char>(lead);
    } else if (std::optional<std::uint8_t> c = page.FromUtf8(utf8.substr(i, n))) {
      out += static_cast<char>(*c);
    } else {
      failedAt = i;
      return std::nullopt;
    }
    i += n;
  }
  return out;
}

std::string NotInPage(std::string_view utf8, std::size_t at, const TCodePage& page) {
  std::size_t n = std::max(1, SequenceLength(static_cast<std::uint8_t>(utf8[at])));
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(CodePointAt(utf8, at)));
  return "the character '" + std::string(utf8.substr(at, n)) + "' (" + code + ") has no byte in code page " +
         std::to_string(page.Number) + " (" + CodePageName(page.Number) + ")";
}

TTextFault FaultAt(std::string_view utf8, std::size_t at, std::string what) {
  int line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (utf8[i] == '\n') ++line, start = i + 1;
  return {line, static_cast<int>(Utf8Length(utf8.substr(start, at - start))) + 1, std::move(what)};
}

bool IsValidUtf8(std::string_view utf8, TTextFault& fault) {
  std::size_t bad = Utf8FaultAt(utf8);
  if (bad == std::string_view::npos) return true;
  fault = FaultAt(utf8, bad, "a byte that is no UTF-8, in a file that starts with a UTF-8 byte order mark");
  return false;
}

std::optional<std::string> FileTextInPage(std::string_view bytes, const TCodePage& page, TTextFault& fault) {
  if (EncodingOf(bytes) == TEncoding::eAnsi) return std::string(bytes);
  std::string_view utf8 = WithoutMark(bytes);
  if (!IsValidUtf8(utf8, fault)) return std::nullopt;
  std::size_t failedAt = 0;
  std::optional<std::string> text = Utf8ToPage(utf8, page, failedAt);
  if (!text) fault = FaultAt(utf8, failedAt, NotInPage(utf8, failedAt, page));
  return text;
}

}  // namespace klctl
