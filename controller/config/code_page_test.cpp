// The code-page rules on the host, with iconv doing what Windows does with
// MultiByteToWideChar and WideCharToMultiByte.
#include <gtest/gtest.h>

#include <cstdio>

#include "controller/config/code_page.h"

namespace klctl {
namespace {

std::string Hex(std::optional<std::uint8_t> c) {
  if (!c) return "none";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", *c);
  return hex;
}

TEST(CodePage, CodePointOfEachByte) {
  std::uint32_t points[256];
  CodePointsOfPage(SystemCodePage(1250), points);
  EXPECT_EQ(points[0], 0u);
  EXPECT_EQ(points['a'], 'a');
  EXPECT_EQ(points[0x0D], 0x0Du) << "ASCII's control characters as themselves";
  EXPECT_EQ(points[0xB3], 0x0142u);  // ł
  EXPECT_EQ(points[0x80], 0x20ACu);  // €
  EXPECT_EQ(points[0x81], 0xFFFDu) << "a byte that 1250 leaves undefined";
}

TEST(CodePage, OneCharacterToItsByte) {
  struct TRow {
    unsigned Page;
    std::string Utf8;
    std::optional<std::uint8_t> Byte;
  };
  const TRow rows[] = {
      {1252, "é", 0xE9}, {1252, "ß", 0xDF}, {1252, "€", 0x80}, {1252, "a", 'a'}, {1252, "ł", std::nullopt},
      {1250, "ł", 0xB3}, {1250, "ą", 0xB9}, {1250, "ż", 0xBF}, {1250, "ő", 0xF5}, {1250, "æ", std::nullopt},
      {1254, "ğ", 0xF0}, {1254, "ş", 0xFE}, {1254, "ı", 0xFD}, {1251, "«", 0xAB}, {1251, "»", 0xBB},
      {1251, "é", std::nullopt}, {1253, "α", 0xE1}, {1255, "א", 0xE0}, {1256, "ع", 0xDA}, {1257, "ą", 0xE0},
      {874, "ก", 0xA1}, {1258, "ư", 0xFD}, {1258, "ă", 0xE3},
      // Precomposed Vietnamese letters are two bytes of 1258 (letter and combining mark): no one byte.
      {1258, "ấ", std::nullopt},
      // A C1 control is no character to type, whatever a page maps to it.
      {1252, "\xC2\x81", std::nullopt},
      // Two characters are no one character.
      {1252, "éé", std::nullopt},
  };
  for (const TRow& row : rows) {
    TCodePage page = SystemCodePage(row.Page);
    EXPECT_EQ(Hex(page.FromUtf8(row.Utf8)), Hex(row.Byte)) << row.Utf8 << " in " << CodePageName(row.Page);
    if (row.Byte) {
      EXPECT_EQ(page.ToUtf8(*row.Byte), row.Utf8) << Hex(row.Byte) << " of " << CodePageName(row.Page);
    }
  }
}

TEST(CodePage, BytesThePageLeavesUndefined) {
  struct TRow {
    unsigned Page;
    std::vector<std::uint8_t> Undefined, Defined;
  };
  const TRow rows[] = {
      {1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x00}, {0x80, 0x9F, 0xA0, 0xFF, 'a'}},
      {1251, {0x98}, {0x80, 0xFF}},
      {1253, {0xAA, 0xD2, 0xFF}, {0xA2, 0xFE}},
      {874, {0xDB, 0xFF}, {0x80, 0xA1}},
  };
  for (const TRow& row : rows) {
    TCodePage page = SystemCodePage(row.Page);
    for (std::uint8_t c : row.Undefined) EXPECT_FALSE(IsCharOf(page, c)) << Hex(c) << " of " << row.Page;
    for (std::uint8_t c : row.Defined) EXPECT_TRUE(IsCharOf(page, c)) << Hex(c) << " of " << row.Page;
  }
}

TEST(CodePage, HowAFileIsRead) {
  struct TRow {
    const char* What;
    std::string Bytes;
    TEncoding Encoding;
  };
  const TRow rows[] = {
      {"ASCII", "a'b", TEncoding::eAnsi},
      {"ANSI bytes that are no UTF-8", "e'\xE9", TEncoding::eAnsi},
      {"ANSI and UTF-8 mixed", "\xC3\xA9\xE9", TEncoding::eAnsi},
      {"UTF-8 without a mark", "e'\xC3\xA9", TEncoding::eUtf8},
      {"a mark and ASCII", "\xEF\xBB\xBF" "ab", TEncoding::eUtf8},
      {"a surrogate in UTF-8 form", "\xED\xA0\x80", TEncoding::eAnsi},
  };
  for (const TRow& row : rows) EXPECT_EQ(EncodingOf(row.Bytes), row.Encoding) << row.What;
}

TEST(CodePage, FileTextInThePage) {
  struct TRow {
    unsigned Page;
    std::string Bytes;
    std::optional<std::string> Text;
    std::string Fault;  // "line:column: what"
  };
  const TRow rows[] = {
      {1252, "e'\xE9", "e'\xE9", ""},
      {1250, "e'\xE9", "e'\xE9", ""},
      {1252, "e'é\nss\xC3\x9F", "e'\xE9\nss\xDF", ""},
      {1252, "\xEF\xBB\xBF" "e'é", "e'\xE9", ""},
      {1250, "\xEF\xBB\xBF" "l/ł", "l/\xB3", ""},
      {1252, "ab\nc é ł", std::nullopt,
       "2:5: the character 'ł' (U+0142) has no byte in code page 1252 (Windows-1252)"},
      {1252, "\xEF\xBB\xBF" "ab\xE9", std::nullopt,
       "1:3: a byte that is no UTF-8, in a file that starts with a UTF-8 byte order mark"},
  };
  for (const TRow& row : rows) {
    TTextFault fault;
    std::optional<std::string> text = FileTextInPage(row.Bytes, SystemCodePage(row.Page), fault);
    EXPECT_EQ(text, row.Text) << row.Bytes;
    if (!row.Text) {
      EXPECT_EQ(std::to_string(fault.Line) + ":" + std::to_string(fault.Column) + ": " + fault.What, row.Fault);
    }
  }
}

}  // namespace
}  // namespace klctl
