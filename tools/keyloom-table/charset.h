// Characters of the Windows-1252 code page, the one the library's tables use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kl::table {

// The five byte values that Windows-1252 leaves without a character.
constexpr bool IsCp1252Char(std::uint8_t c) {
  return c != 0 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

// c for the reader of a report: 'a' for printable ASCII, space and control
// characters by name or code, others with their code: 'é' (0xE9). Where the
// host can convert, the glyph is shown in UTF-8; otherwise the code alone.
std::string Show(std::uint8_t c);

#if !defined(_WIN32)
// The one Windows-1252 character that the UTF-8 text utf8 stands for, or none
// when it is not exactly one character of that code page.
std::optional<std::uint8_t> Cp1252FromUtf8(std::string_view utf8);

// The UTF-8 form of one Windows-1252 character; empty when it has none.
std::string Utf8FromCp1252(std::uint8_t c);
#endif

}  // namespace kl::table
