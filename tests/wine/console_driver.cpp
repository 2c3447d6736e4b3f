// keyloom-console-driver.exe: the console tests' driver.
//
//   wait                 waits for a console window (WineConsoleClass or ConsoleWindowClass) and prints the width
//                        of the program attached to it ("32-bit cmd.exe")
//   type KEY...          brings the console window to the foreground and types the keys there with SendInput:
//                        a letter or digit, quote, slash, space, enter, esc, ctrl (a tap of Ctrl alone)
//   read                 prints the console's screen, one line a row, as UTF-8, without trailing spaces
//
// The console is found by its window; the program to attach to is the one
// whose console that window shows.
#include <windows.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/key_input.h"

namespace {

// The files this process was started with: attaching to the console under
// test would send printf there.
HANDLE gOut, gErr;

void Say(HANDLE to, const std::string& text) {
  DWORD done = 0;
  WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

HWND FindConsole() {
  HWND window = FindWindowA("WineConsoleClass", nullptr);
  return window != nullptr ? window : FindWindowA("ConsoleWindowClass", nullptr);
}

// The program attached to window's console, as AttachConsole finds it; its
// id, and its file name in name. 0 when none.
DWORD AttachToConsoleOf(HWND window, std::string& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId() || std::strcmp(entry.szExeFile, "conhost.exe") == 0) continue;
    FreeConsole();
    if (AttachConsole(entry.th32ProcessID) && GetConsoleWindow() == window) {
      name = entry.szExeFile;
      CloseHandle(snapshot);
      return entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  FreeConsole();
  return 0;
}

WORD KeyOf(const std::string& name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
  if (name == "quote") return VK_OEM_7;
  if (name == "slash") return VK_OEM_2;
  if (name == "space") return VK_SPACE;
  if (name == "enter") return VK_RETURN;
  if (name == "esc") return VK_ESCAPE;
  if (name == "ctrl") return VK_CONTROL;
  return 0;
}

int Wait() {
  HWND window = nullptr;
  for (int i = 0; i < 200 && (window = FindConsole()) == nullptr; ++i) Sleep(50);
  if (window == nullptr) {
    Say(gErr, "no console window\n");
    return 1;
  }
  std::string name;
  DWORD pid = 0;
  for (int i = 0; i < 100 && (pid = AttachToConsoleOf(window, name)) == 0; ++i) Sleep(50);
  if (pid == 0) {
    Say(gErr, "no program attached to the console\n");
    return 1;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  BOOL wow = FALSE;
  IsWow64Process(process, &wow);
  CloseHandle(process);
  BOOL ownWow = FALSE;
  IsWow64Process(GetCurrentProcess(), &ownWow);
  const bool bits32 = wow || (sizeof(void*) == 4 && !ownWow);
  Say(gOut, std::string(bits32 ? "32-bit " : "64-bit ") + name + "\n");
  return 0;
}

int Type(int count, char** keys) {
  HWND window = FindConsole();
  if (window == nullptr) return 1;
  for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i) {
    SetForegroundWindow(window);
    Sleep(50);
  }
  if (GetForegroundWindow() != window) {
    Say(gErr, "the console window is not in the foreground\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const WORD key = KeyOf(keys[i]);
    if (key == 0) {
      Say(gErr, std::string("unknown key ") + keys[i] + "\n");
      return 2;
    }
    if (!InjectKey(key, false) || !InjectKey(key, true)) return 1;
    Sleep(60);  // one key at a time, as a typist gives them
  }
  return 0;
}

int Read() {
  HWND window = FindConsole();
  std::string name;
  if (window == nullptr || AttachToConsoleOf(window, name) == 0) return 1;
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) return 1;
  std::vector<wchar_t> row(info.dwSize.X);
  std::string screen;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output, row.data(), info.dwSize.X, COORD{0, y}, &read);
    while (read > 0 && row[read - 1] == L' ') --read;
    char utf8[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(read), utf8, sizeof utf8, nullptr, nullptr);
    screen.append(utf8, n);
    screen += '\n';
  }
  FreeConsole();
  Say(gOut, screen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gOut = GetStdHandle(STD_OUTPUT_HANDLE);
  gErr = GetStdHandle(STD_ERROR_HANDLE);
  if (argc >= 2 && std::strcmp(argv[1], "wait") == 0) return Wait();
  if (argc >= 2 && std::strcmp(argv[1], "type") == 0) return Type(argc - 2, argv + 2);
  if (argc == 2 && std::strcmp(argv[1], "read") == 0) return Read();
  Say(gErr, "usage: keyloom-console-driver wait | type KEY... | read\n");
  return 2;
}
