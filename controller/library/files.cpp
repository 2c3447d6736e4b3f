#include "controller/library/files.h"

#include <windows.h>

#include <algorithm>

#include "controller/library/utf16.h"

namespace klctl {

namespace {

// disposition: OPEN_EXISTING, or OPEN_ALWAYS to make a file that is not there.
bool WriteOver(const std::string& path, std::string_view bytes, DWORD disposition) {
  HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size();) {
    DWORD wrote = 0;
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
    ok = WriteFile(file, bytes.data() + at, part, &wrote, nullptr) && wrote > 0;
    at += wrote;
  }
  ok = ok && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

// An environment variable's value (UTF-8) with a backslash after it; empty
// when it is not set. The user's folders are named after the user, in
// letters the ANSI code page may lack.
std::string FolderFromEnvironment(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string folder = Utf8FromUtf16(std::wstring_view(value, length));
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Utf16FromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteInPlace(const std::string& path, std::string_view bytes) { return WriteOver(path, bytes, OPEN_EXISTING); }

bool WriteWholeFile(const std::string& path, std::string_view bytes) { return WriteOver(path, bytes, OPEN_ALWAYS); }

TSettingsContext SettingsContextHere(const std::string& bundledFolder) {
  const std::string appData = FolderFromEnvironment(L"APPDATA");
  return {[](const std::string& path) { return ReadWholeFile(path); }, SystemCodePage(GetACP()), bundledFolder,
          appData.empty() ? "" : appData + "Keyloom\\", FolderFromEnvironment(L"USERPROFILE"),
          [](const std::string& path) { return FileExists(path); }};
}

}  // namespace klctl
