/*
 * Reads a file in binary mode, 64 KB at a time, until fread gives nothing, then asks ferror
 * whether that was the end or a failure.
 */
#include "tools/keyloom-table/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kl::table {

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  // Kept before fclose, which may change errno.
  int saved = errno;
  std::fclose(f);
  if (failed) {
    error = saved ? std::strerror(saved) : "read error";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kl::table
