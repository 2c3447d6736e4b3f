// keyloom-children.exe: the controller's starts of child processes, run from
// a folder that no ANSI code page spells.
//
//   keyloom-children.exe handles
//       two inheritable events, one of them listed: the child that StartChild
//       starts (this program again, --child) has the listed one and not the
//       other, as the helper and the console writer each have only theirs
//   keyloom-children.exe helper NAME
//       the helper NAME beside this program given a ready event of its own and, for the
//       controller and the stop event, numbers that are no handles of it:
//       it installs its hook, then ends with its exit code for handles it
//       cannot wait on, within 20 s, instead of spinning
//   keyloom-children.exe older-block
//       holds the mapping "Keyloom.Unicode" at the size a library older than
//       its extension makes it, until its standard input ends: a controller
//       started meanwhile cannot store a UTF-16 path
//
// Prints one line per check; exits 0 when all hold, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

#include "controller/config/helper_command.h"
#include "controller/library/child_process.h"
#include "controller/library/utf16.h"

namespace {

int Check(bool holds, const char* what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAIL", what);
  std::fflush(stdout);
  return holds ? 0 : 1;
}

std::string OwnPath() {
  wchar_t path[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  return klctl::Utf8FromUtf16(std::wstring_view(path, length < 4096 ? length : 0));
}

HANDLE InheritableEvent() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateEventW(&inherit, TRUE, FALSE, nullptr);
}

std::string Number(HANDLE handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }
HANDLE Handle(const wchar_t* number) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(_wtoi64(number))); }

// The child: exit code 0 when it has the meant handle and not the other.
int Child(const wchar_t* meant, const wchar_t* other) {
  DWORD flags = 0;
  const bool hasMeant = GetHandleInformation(Handle(meant), &flags) != 0;
  const bool hasOther = GetHandleInformation(Handle(other), &flags) != 0;
  return (hasMeant ? 0 : 1) | (hasOther ? 2 : 0);
}

int Handles() {
  HANDLE meant = InheritableEvent(), other = InheritableEvent();
  if (Check(meant != nullptr && other != nullptr, "two inheritable events") != 0) return 1;
  klctl::TChildStart child;
  child.Program = OwnPath();
  child.Command = "\"" + child.Program + "\" --child " + Number(meant) + " " + Number(other);
  child.Inherited = {meant};
  PROCESS_INFORMATION started{};
  if (Check(klctl::StartChild(child, started), "StartChild starts this program again from its folder") != 0) return 1;
  DWORD code = 99;
  const bool ended = WaitForSingleObject(started.hProcess, 20000) == WAIT_OBJECT_0;
  GetExitCodeProcess(started.hProcess, &code);
  int failed = Check(ended, "the child ended within 20 s");
  failed |= Check(ended && (code & 1) == 0, "the child has the handle listed for it");
  failed |= Check(ended && (code & 2) == 0, "the child has no other inheritable handle of its parent");
  return failed;
}

int Helper(const wchar_t* name) {
  HANDLE ready = InheritableEvent();
  if (Check(ready != nullptr, "an inheritable ready event") != 0) return 1;
  klctl::THelperArgs args;
  args.Ready = reinterpret_cast<std::uintptr_t>(ready);
  args.Controller = 0x0FFFFFF0;  // numbers that are no handles in a new process
  args.Stop = 0x0FFFFFF4;
  klctl::TChildStart child;
  const std::string self = OwnPath();
  child.Program = self.substr(0, self.find_last_of('\\') + 1) + klctl::Utf8FromUtf16(name);
  child.Command = klctl::HelperCommandLine(child.Program, args);
  child.Inherited = {ready};
  PROCESS_INFORMATION started{};
  if (Check(klctl::StartChild(child, started), "the helper starts") != 0) return 1;
  int failed = Check(WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0, "the helper installed its hook");
  const bool ended = WaitForSingleObject(started.hProcess, 20000) == WAIT_OBJECT_0;
  failed |= Check(ended, "the helper ended within 20 s on handles it cannot wait on");
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  if (!ended) TerminateProcess(started.hProcess, 1);
  std::printf("exit code %lu: %s\n", static_cast<unsigned long>(code), klctl::HelperFailure(code).c_str());
  failed |= Check(ended && code == klctl::heBadHandles, "its exit code says the handles are none it has");
  return failed;
}

int OlderBlock() {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16384, L"Keyloom.Unicode");
  const bool made = mapping != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  if (Check(made, "holds \"Keyloom.Unicode\" of 16384 bytes, made here") != 0) return 1;
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  CloseHandle(mapping);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--child") return Child(argv[2], argv[3]);
  if (argc == 2 && std::wstring(argv[1]) == L"handles") return Handles();
  if (argc == 3 && std::wstring(argv[1]) == L"helper") return Helper(argv[2]);
  if (argc == 2 && std::wstring(argv[1]) == L"older-block") return OlderBlock();
  std::fprintf(stderr, "usage: keyloom-children.exe handles | helper NAME | older-block\n");
  return 2;
}
