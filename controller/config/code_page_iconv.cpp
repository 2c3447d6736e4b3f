// The host's conversions: glibc's iconv, which knows every Windows code page
// as CP<number>.
#include <iconv.h>

#include "controller/config/code_page.h"

namespace klctl {
namespace {

// One conversion; none when iconv refuses any of the input. The final call
// without input flushes what a stateful converter holds back: CP1258 keeps
// a base letter until it knows whether a combining mark follows.
std::optional<std::string> Convert(const std::string& to, const std::string& from, std::string_view input) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(input);
  std::string out(input.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string IconvName(unsigned number) { return "CP" + std::to_string(number); }

}  // namespace

std::optional<std::string> SystemUtf8ToPage(unsigned number, std::string_view utf8) {
  std::optional<std::string> bytes = Convert(IconvName(number), "UTF-8", utf8);
  // A round trip that gives other text lost something on the way.
  if (!bytes || Convert("UTF-8", IconvName(number), *bytes) != std::string(utf8)) return std::nullopt;
  return bytes;
}

std::optional<std::string> SystemPageToUtf8(unsigned number, std::string_view bytes) {
  return Convert("UTF-8", IconvName(number), bytes);
}

}  // namespace klctl
