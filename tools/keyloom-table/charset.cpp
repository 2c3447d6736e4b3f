#include "tools/keyloom-table/charset.h"

#include <cstdio>

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace kl::table {

#if !defined(_WIN32)
namespace {

// One conversion through iconv; none when iconv refuses any of the input.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(input);
  std::string out(input.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::uint8_t> Cp1252FromUtf8(std::string_view utf8) {
  auto bytes = Convert("WINDOWS-1252", "UTF-8", utf8);
  if (!bytes || bytes->size() != 1 || (*bytes)[0] == 0) return std::nullopt;
  return static_cast<std::uint8_t>((*bytes)[0]);
}

std::string Utf8FromCp1252(std::uint8_t c) {
  if (!IsCp1252Char(c)) return {};
  char byte = static_cast<char>(c);
  return Convert("UTF-8", "WINDOWS-1252", std::string_view(&byte, 1)).value_or("");
}
#endif

std::string Show(std::uint8_t c) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", c);
  if (c == ' ') return "space";
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  if (c < ' ' || c == 0x7F || !IsCp1252Char(c)) return code;
#if !defined(_WIN32)
  if (c == 0xA0) return std::string("no-break space (") + code + ")";
  if (c == 0xAD) return std::string("soft hyphen (") + code + ")";
  std::string glyph = Utf8FromCp1252(c);
  if (!glyph.empty()) return "'" + glyph + "' (" + code + ")";
#endif
  return code;
}

}  // namespace kl::table
