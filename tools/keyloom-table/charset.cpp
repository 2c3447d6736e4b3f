/*
 * Turns one byte into report text: first the ASCII ranges, which need no page, then, outside
 * Windows, the page's glyph.
 */
#include "tools/keyloom-table/charset.h"

#include <cstdio>

namespace kl::table {

std::string Show(std::uint8_t c, const TCodePage& page) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", c);
  if (c == ' ') return "space";
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  if (c < ' ' || c == 0x7F) return code;
#if defined(_WIN32)
  (void)page;
#else
  std::string glyph = page.ToUtf8(c);
  // This glyph and the next could hardly be seen between quotes, so they get names.
  if (glyph == "\xC2\xA0") return std::string("no-break space (") + code + ")";
  if (glyph == "\xC2\xAD") return std::string("soft hyphen (") + code + ")";
  if (!glyph.empty()) return "'" + glyph + "' (" + code + ")";
#endif
  return code;
}

}  // namespace kl::table
