// keyloom-logon.exe: what Windows' shell does with the user's RunOnce key
// at logon. Each value of the user's RunOnce key is deleted, then its
// command line is started as it stands (no shell), and waited for. Prints one line per command and its exit code;
// exit code 0, or 1 when a command could not be started.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain() {
  constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
  std::vector<std::pair<std::wstring, std::wstring>> commands;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    wchar_t data[4096];
    DWORD nameLength = 256, bytes = sizeof data - sizeof(wchar_t), type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
        ERROR_SUCCESS)
      break;
    data[bytes / sizeof(wchar_t)] = L'\0';
    if (type == REG_SZ || type == REG_EXPAND_SZ) commands.emplace_back(name, data);
  }
  int code = 0;
  for (auto& [name, command] : commands) {
    RegDeleteValueW(key, name.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      std::wprintf(L"%ls: cannot start (error %lu)\n", name.c_str(), GetLastError());
      code = 1;
      continue;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::wprintf(L"%ls: ran, exit code %lu\n", name.c_str(), exitCode);
  }
  RegCloseKey(key);
  return code;
}
