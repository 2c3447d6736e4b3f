// keyloom-stress-loader.exe: a second controlling program that loads and
// unloads Keyloom32.dll over and over while the stress test types.
//
//   keyloom-stress-loader.exe
//
// Each cycle loads the library from the program's folder (its start-up runs
// in this process: the block is opened, the program's name looked up),
// reads the identification, calls RemoveKeyboardHook, which must fail here
// since this process installed no hook (and must leave the other
// controller's hook alone), and frees the library again. It goes on until
// the line "quit" or the end of standard input; a line "cycles N" ends the
// run. The exit code is 0 when every cycle passed, 1 after the first failed
// one.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "controller/library/find_export.h"
#include "include/keyloom32.h"

namespace {

using TGetDllIdentStr = decltype(&::GetDllIdentStr);
using TRemoveKeyboardHook = decltype(&::RemoveKeyboardHook);

constexpr char kIdent[] = "\x0F" KEYLOOM_IDENT;

volatile LONG Stop = 0;

DWORD WINAPI ReadCommands(void*) {
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "quit", 4) == 0) break;
  }
  InterlockedExchange(&Stop, 1);
  return 0;
}

int Fail(long cycle, const char* what) {
  std::printf("cycle %ld: %s (error %lu)\n", cycle, what, GetLastError());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char**) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, for the runner that reads them
  if (argc != 1) {
    std::fprintf(stderr, "usage: keyloom-stress-loader.exe   (stops at the line quit on standard input)\n");
    return 2;
  }
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path, length);
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + KEYLOOM_DLL_NAME;

  CloseHandle(CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr));
  long cycles = 0;
  while (!Stop) {
    HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr) return Fail(cycles, "LoadLibrary failed");
    TGetDllIdentStr getIdent;
    TRemoveKeyboardHook removeHook;
    if (!klctl::Find(module, "GetDllIdentStr", getIdent) || !klctl::Find(module, "RemoveKeyboardHook", removeHook))
      return Fail(cycles, "an export is missing");
    unsigned char ident[32];
    std::memset(ident, 0xCC, sizeof ident);
    getIdent(ident);
    if (std::memcmp(ident, kIdent, 16) != 0 || ident[16] != 0xCC) return Fail(cycles, "wrong identification");
    if (removeHook() != 0) return Fail(cycles, "RemoveKeyboardHook removed a hook this process never installed");
    if (!FreeLibrary(module)) return Fail(cycles, "FreeLibrary failed");
    ++cycles;
  }
  std::printf("cycles %ld\n", cycles);
  std::fflush(stdout);
  return 0;
}
