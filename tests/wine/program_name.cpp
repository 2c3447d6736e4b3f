// keyloom-program-name.exe DLL: loads the library while a window of this
// program has the focus, as a hooked program does, and checks that the line
// PrintTargetName types names the program as the process list does: the
// list's entry for this process, its case included, then "=0".
// Prints one line per check; exits 1 when one fails.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

std::string ListedName() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return "(no snapshot)";
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  std::string name = "(not listed)";
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      name = entry.szExeFile;
      break;
    }
  CloseHandle(snapshot);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keyloom-program-name.exe DLL\n");
    return 2;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KeyloomProgramName";
  RegisterClassA(&wc);
  HWND window = CreateWindowA(wc.lpszClassName, "program name", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
  SetFocus(window);
  int failures = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
  };
  check(window != nullptr && GetFocus() == window, "this program's window has the focus");

  HMODULE module = LoadLibraryA(argv[1]);
  check(module != nullptr, std::string("LoadLibrary ") + argv[1]);
  if (module == nullptr) return 1;
  auto printTargetName =
      reinterpret_cast<void(__stdcall*)()>(reinterpret_cast<void*>(GetProcAddress(module, "PrintTargetName")));
  printTargetName();
  std::string typed;
  MSG msg;
  while (PeekMessageA(&msg, window, WM_CHAR, WM_CHAR, PM_REMOVE)) typed += static_cast<char>(msg.wParam);

  const std::string expected = ListedName() + "=0";
  check(typed == expected, "typed \"" + typed + "\", the process list gives \"" + expected + "\"");
  FreeLibrary(module);
  DestroyWindow(window);
  return failures ? 1 : 0;
}
