#include "files.h"

#include <windows.h>

namespace klctl {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  // End of file is a successful read of 0 bytes, so ok stays true there and an empty file gives an
  // empty string.
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return content;
}

TSettingsContext SettingsContextHere(const std::string& bundledFolder) {
  return {ReadWholeFile, SystemCodePage(GetACP()), bundledFolder};
}

}  // namespace klctl
