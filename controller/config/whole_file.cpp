#include "controller/config/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/config/code_page.h"

namespace klctl {

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
#if defined(_WIN32)
  // Paths are UTF-8: fopen would read them in the ANSI code page, whose best
  // fit names another file where the page cannot spell a folder.
  const std::u16string utf16 = Utf16OfUtf8(path);
  std::FILE* f = _wfopen(std::wstring(utf16.begin(), utf16.end()).c_str(), L"rb");
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (f == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int saved = errno;
  std::fclose(f);
  if (failed) {
    if (error != nullptr) *error = saved != 0 ? std::strerror(saved) : "read error";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace klctl
