// The ANSI code page: the library posts one byte a character, and Windows
// reads that byte in the system's ANSI code page. Everything a controlling
// program hands the library (tables, macros, the decimal character) must be
// bytes of that page, whatever encoding the user's editor saved them in.
//
// The conversions are the system's own, never tables of ours: on Windows
// MultiByteToWideChar and WideCharToMultiByte (code_page_win32.cpp), on the
// host glibc's iconv (code_page_iconv.cpp). A TCodePage carries them as two
// functions, so that a test can hand the readers a converter of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace klctl {

// The pages that have a bundled table, default-<page>.txt: Thai and the
// Windows pages of Europe and the Middle East.
inline constexpr unsigned kBundledCodePages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
inline constexpr unsigned kDefaultCodePage = 1252;

struct TCodePage {
  unsigned Number = 0;
  // The page's one byte for one UTF-8 character; none when the page has no
  // byte that stands for exactly that character.
  std::function<std::optional<std::uint8_t>(std::string_view utf8)> FromUtf8;
  // The UTF-8 form of one byte; empty when the page defines no character there.
  std::function<std::string(std::uint8_t c)> ToUtf8;
};

// The code point of each byte of the page, for typing the library's bytes
// from outside: ASCII as itself, a byte that the page leaves undefined as
// U+FFFD, and 0 for 0.
void CodePointsOfPage(const TCodePage& page, std::uint32_t (&codePoints)[256]);

// The system's conversions of whole strings (code_page_win32.cpp or
// code_page_iconv.cpp): none when the system refuses any of the input or
// anything would be lost on the way.
std::optional<std::string> SystemUtf8ToPage(unsigned number, std::string_view utf8);
std::optional<std::string> SystemPageToUtf8(unsigned number, std::string_view bytes);

// Page number as the system converts it. Bytes that the system maps to a C1
// control or a private-use character count as undefined, so that Windows
// (which maps 1252's 0x81 to U+0081) and iconv (which refuses it) agree.
TCodePage SystemCodePage(unsigned number);

// "Windows-1250", "Windows-874".
std::string CodePageName(unsigned number);

bool HasBundledTable(unsigned number);

// "default-1250.txt"; the file name of the page's bundled table.
std::string BundledTableName(unsigned number);

// Whether byte c is a character of the page: ASCII always (NUL excepted),
// the others when the page defines them.
bool IsCharOf(const TCodePage& page, std::uint8_t c);

// Where text that cannot be converted lies: 1-based line and column, the
// column counted in characters.
struct TTextFault {
  int Line = 0;
  int Column = 0;
  std::string What;
};

// The fault what at byte offset at of utf8, with its line and column.
TTextFault FaultAt(std::string_view utf8, std::size_t at, std::string what);

enum class TEncoding { eAnsi, eUtf8 };

// How a file's bytes are read: UTF-8 when they start with its byte order
// mark, or when they are valid UTF-8 and hold a byte above 0x7F; the ANSI
// code page otherwise.
TEncoding EncodingOf(std::string_view bytes);

// The bytes without a leading UTF-8 byte order mark.
std::string_view WithoutMark(std::string_view bytes);

// The byte offset of the first fault in UTF-8 text; npos when it is valid.
std::size_t Utf8FaultAt(std::string_view utf8);

// Characters (UTF-8 sequences) in valid UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// Valid UTF-8 text in UTF-16, a code point past U+FFFF as its two surrogates.
std::u16string Utf16OfUtf8(std::string_view utf8);

// The code point of valid UTF-8 text of exactly one character.
std::optional<std::uint32_t> CodePointOfUtf8(std::string_view utf8);

// Whether text read as UTF-8 (EncodingOf, the mark dropped) is valid UTF-8;
// false with the place of the first fault (only a file with the byte order
// mark can hold one).
bool IsValidUtf8(std::string_view utf8, TTextFault& fault);

// UTF-8 text in the page's bytes; on a character the page cannot hold, none,
// with failedAt set to the byte offset of that character.
std::optional<std::string> Utf8ToPage(std::string_view utf8, const TCodePage& page, std::size_t& failedAt);

// "the character 'ł' (U+0142) has no byte in code page 1252 (Windows-1252)",
// for the character at byte offset at.
std::string NotInPage(std::string_view utf8, std::size_t at, const TCodePage& page);

// A whole file's text in the page's bytes, read as EncodingOf says (the byte
// order mark dropped); none with the place and reason in fault.
std::optional<std::string> FileTextInPage(std::string_view bytes, const TCodePage& page, TTextFault& fault);

}  // namespace klctl
