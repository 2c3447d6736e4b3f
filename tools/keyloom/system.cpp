#include "system.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "controller/tray/moved_aside.h"
#include "controller/tray/start_with_windows.h"
#include "frame/token.h"
#include "text.h"

namespace keyloom {

std::wstring ReadRunValue() {
  // An absent value, one of another type and one too long for the buffer all read as empty.
  wchar_t value[2048] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, klctl::kRunKey, klctl::kRunValue, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS)
    return L"";
  return value;
}

bool WriteRunValue(const std::wstring& command) {
  // The size is in bytes and counts the terminator: a 10-character command is stored as 22 bytes.
  return RegSetKeyValueW(HKEY_CURRENT_USER, klctl::kRunKey, klctl::kRunValue, REG_SZ, command.c_str(),
                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RemoveRunValue() {
  // Also false when there was no value to remove.
  return RegDeleteKeyValueW(HKEY_CURRENT_USER, klctl::kRunKey, klctl::kRunValue) == ERROR_SUCCESS;
}

std::optional<std::uint32_t> OwnIntegrity() { return kl::IntegrityOf(GetCurrentProcess()); }

std::optional<std::uint32_t> ShellIntegrity() {
  HWND shell = GetShellWindow();
  DWORD pid = 0;
  if (shell == nullptr || GetWindowThreadProcessId(shell, &pid) == 0 || pid == 0) return std::nullopt;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  std::optional<std::uint32_t> level = kl::IntegrityOf(process);
  CloseHandle(process);
  return level;
}

std::string AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    return "";
  return Utf8FromUtf16(path);
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

void OpenInEditor(const std::string& path) {
  std::wstring file = Utf16FromUtf8(path);
  auto opened = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(opened) > 32) return;
  std::wstring quoted = L"\"" + file + L"\"";
  ShellExecuteW(nullptr, nullptr, L"notepad.exe", quoted.c_str(), nullptr, SW_SHOWNORMAL);
}

void DeleteMovedAside(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Utf16FromUtf8(folder + "*.old").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // One that a program still holds stays until a later start or the logon.
    const std::string name = Utf8FromUtf16(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && klctl::IsMovedAsideName(name))
      DeleteFileW(Utf16FromUtf8(folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace keyloom
