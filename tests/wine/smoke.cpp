// keyloom-smoke.exe: loads the real Keyloom32.dll (Keyloom64.dll when built
// for 64-bit Windows) and checks its interface.
//
//   keyloom-smoke.exe [DLL]              the checks, in this process and a second one
//   keyloom-smoke.exe --block HWND       the second process: reads the blocks "Keyloom"
//                                        and "Keyloom.Unicode"
//   keyloom-smoke.exe --startup-failure  the name "Keyloom" taken by a mutex, then
//                                        by a mapping too small: the load fails
//                                        after the error box; then "Keyloom.Unicode"
//                                        taken: the load succeeds without the
//                                        Unicode table, saying nothing
//
// Every export is looked up by name and by ordinal and called through a
// __stdcall pointer; in the 32-bit build a helper measures the stack around
// each call, so a function that leaves its arguments behind (a cdecl export)
// is caught. 64-bit Windows has one calling convention, with nothing to check. The
// configuration written by the first process is then read back from the file
// mapping by a second process that does not load the library at all, field by
// field at the offsets every process relies on. One line per check on stdout;
// the exit code is the number of failed checks.
//
// --startup-failure needs a session in which no process holds the block.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "include/keyloom32.h"

namespace {

int Failures = 0;

void Check(bool ok, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", line);
  std::fflush(stdout);
  if (!ok) ++Failures;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string text;
  char part[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(part, sizeof part, "%s%02x", i ? " " : "", bytes[i]);
    text += part;
  }
  return text;
}

// The ten exports, in ordinal order.
constexpr int kExports = 10;
constexpr const char* ExportNames[kExports] = {"PrintTargetName", "SetIniFilePath", "SetTranslationTable",
                                               "SetSomeGlobals",  "SetKeyboardHook", "RemoveKeyboardHook",
                                               "GetDllIdentStr",  "ClearMacros",    "AddMacro",
                                               "SetUnicodeTable"};
constexpr int ArgumentCount[kExports] = {0, 1, 1, 1, 1, 0, 1, 0, 2, 2};

using TPrintTargetName = void(__stdcall*)();
using TSetIniFilePath = void(__stdcall*)(const char*);
using TSetTranslationTable = void(__stdcall*)(const char*);
using TSetSomeGlobals = void(__stdcall*)(const TSomeGlobals*);
using TSetKeyboardHook = std::int32_t(__stdcall*)(void*);
using TRemoveKeyboardHook = int(__stdcall*)();
using TGetDllIdentStr = void(__stdcall*)(unsigned char*);
using TClearMacros = void(__stdcall*)();
using TAddMacro = void(__stdcall*)(const unsigned char*, const unsigned char*);
using TSetUnicodeTable = std::int32_t(__stdcall*)(const TUnicodeEntry*, std::int32_t);

FARPROC ByOrdinal[kExports];

#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;

// Calls fn with up to two arguments in their registers (extra ones are
// ignored by a callee that takes fewer).
std::uintptr_t Invoke(FARPROC fn, std::initializer_list<std::uintptr_t> arguments) {
  std::uintptr_t a[2] = {};
  std::size_t i = 0;
  for (std::uintptr_t v : arguments) a[i++] = v;
  auto call = reinterpret_cast<std::uintptr_t (*)(std::uintptr_t, std::uintptr_t)>(reinterpret_cast<void*>(fn));
  return call(a[0], a[1]);
}

// Calls export number ordinal (1 to 10).
std::uint32_t Call(int ordinal, std::initializer_list<std::uintptr_t> arguments) {
  return static_cast<std::uint32_t>(Invoke(ByOrdinal[ordinal - 1], arguments));
}
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;

// Calls fn with the arguments pushed right to left, as a __stdcall caller
// does, and returns how many bytes the callee left on the stack: 0 for a
// __stdcall function, 4 per argument for a cdecl one.
std::uint32_t StackLeft(FARPROC fn, std::initializer_list<std::uint32_t> arguments, std::uint32_t& result) {
  const std::uint32_t* args = arguments.begin();
  std::uint32_t count = static_cast<std::uint32_t>(arguments.size());
  asm volatile(
      "mov %%esp, %%ebx\n\t"
      "1:\n\t"
      "test %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%edi,%%ecx,4)\n\t"
      "dec %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%esi\n\t"
      "mov %%ebx, %%ecx\n\t"
      "sub %%esp, %%ecx\n\t"
      "mov %%ebx, %%esp\n\t"
      : "=a"(result), "+c"(count)
      : "S"(fn), "D"(args)
      : "ebx", "edx", "memory", "cc");
  return count;
}

// Calls export number ordinal (1 to 10) and checks the stack afterwards.
std::uint32_t Call(int ordinal, std::initializer_list<std::uint32_t> arguments) {
  std::uint32_t result = 0;
  std::uint32_t left = StackLeft(ByOrdinal[ordinal - 1], arguments, result);
  Check(left == 0, "%s with %u arguments leaves no bytes on the stack (__stdcall): %u left", ExportNames[ordinal - 1],
        static_cast<unsigned>(arguments.size()), left);
  return result;
}
#endif

std::uintptr_t Arg(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

void CheckExportDirectory(HMODULE module) {
  auto base = reinterpret_cast<const std::uint8_t*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  Check(nt->FileHeader.Machine == kMachine, "the module is for this program's machine %04x (machine %04x)", kMachine,
        nt->FileHeader.Machine);
  const char* name = reinterpret_cast<const char*>(base + exports->Name);
  Check(std::strcmp(name, KEYLOOM_DLL_NAME) == 0, "the export directory names the module " KEYLOOM_DLL_NAME " (%s)",
        name);
  Check(exports->Base == 1 && exports->NumberOfFunctions == kExports && exports->NumberOfNames == kExports,
        "ten exports, ordinals from 1 (base %lu, %lu functions, %lu names)", exports->Base,
        exports->NumberOfFunctions, exports->NumberOfNames);
  auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfNames && i < 16; ++i) {
    const char* exported = reinterpret_cast<const char*>(base + names[i]);
    const unsigned ordinal = exports->Base + ordinals[i];
    bool known = ordinal >= 1 && ordinal <= kExports && std::strcmp(exported, ExportNames[ordinal - 1]) == 0;
    Check(known, "export %s has ordinal %u and an undecorated name", exported, ordinal);
  }
}

// The second process: the block as another process sees it, by offset.
int CheckBlock(std::uint32_t window) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY, FALSE, "Keyloom");
  if (mapping == nullptr) {
    Check(false, "a second process opens the file mapping \"Keyloom\" (error %lu)", GetLastError());
    return Failures;
  }
  Check(true, "a second process opens the file mapping \"Keyloom\"");

  // The size the mapping was created with, as the system keeps it.
  struct {
    void* BaseAddress;
    ULONG Attributes;
    LARGE_INTEGER Size;
  } section{};
  using TNtQuerySection = LONG(NTAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);
  auto query = reinterpret_cast<TNtQuerySection>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySection")));
  if (query != nullptr && query(mapping, 0, &section, sizeof section, nullptr) == 0) {
    // Wine keeps the size rounded up to whole pages; Windows keeps it as asked.
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const LONGLONG page = system.dwPageSize;
    const LONGLONG rounded = (11520 + page - 1) / page * page;
    Check(section.Size.QuadPart == 11520 || section.Size.QuadPart == rounded,
          "the mapping is 11520 bytes, or %lld as whole pages (%lld)", rounded, section.Size.QuadPart);
  } else {
    Check(false, "the mapping's size can be queried");
  }

  auto block = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (block == nullptr) {
    Check(false, "the mapping can be mapped (error %lu)", GetLastError());
    return Failures;
  }
  MEMORY_BASIC_INFORMATION region{};
  VirtualQuery(block, &region, sizeof region);
  Check(region.RegionSize >= 11520, "the view covers at least 11520 bytes (%lu)",
        static_cast<unsigned long>(region.RegionSize));

  auto u32 = [&](std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, block + at, sizeof value);
    return value;
  };
  Check(block[0] == ',', "DecimalChar at 0 is ',' (%02x)", block[0]);
  Check(block[1] == 0, "byte 1 is left alone (%02x)", block[1]);
  Check(block[2] == 1, "DecimalReplace at 2 is 1 (%02x)", block[2]);
  Check(block[3] == 1, "AllowReversed at 3 is 1 (%02x)", block[3]);
  Check(block[4] == 2, "IgnoreCase at 4 is 2, copied unchanged (%02x)", block[4]);
  Check(Hex(block + 5, 3) == "00 00 00", "bytes 5 to 7 are left alone (%s)", Hex(block + 5, 3).c_str());
  Check(u32(8) == 0x80000003u, "BeepFlags at 8 is 80000003 (%08x)", u32(8));
  Check(block[12] == 1, "SimpleBeep at 12 is 1 (%02x)", block[12]);
  Check(u32(20) == window, "NotifyWindow at 20 is the window %08x (%08x)", window, u32(20));

  // KeyCharTable at 24, filled by SetKeyboardHook from the US layout of Xvfb.
  struct {
    int Entry;
    char Expected;
  } const keys[] = {{'A', 'a'}, {256 + 'A', 'A'}, {'Z', 'z'}, {'1', '1'}, {256 + '1', '!'}, {VK_SPACE, ' '},
                    {VK_OEM_7, '\''}, {256 + VK_OEM_7, '"'}, {VK_OEM_3, '`'}, {256 + VK_OEM_3, '~'}, {VK_RETURN, 0}};
  for (const auto& key : keys) {
    const std::uint8_t got = block[24 + key.Entry];
    Check(got == static_cast<std::uint8_t>(key.Expected), "KeyCharTable entry %d holds %02x (%02x)", key.Entry,
          static_cast<std::uint8_t>(key.Expected), got);
  }

  const char* path = "C:\\keyloom-smoke\\settings.ini";
  const std::size_t pathLength = std::strlen(path);
  Check(block[536] == pathLength + 1 && std::memcmp(block + 537, path, pathLength) == 0 && block[537 + pathLength] == 0,
        "IniPath at 536: length byte %u, the path and its NUL (length byte %u)", static_cast<unsigned>(pathLength + 1),
        block[536]);

  const char* table = "e'\xe9" "a`\xe0";
  Check(std::memcmp(block + 664, table, std::strlen(table) + 1) == 0, "TranslationTable at 664 holds the table (%s)",
        Hex(block + 664, std::strlen(table) + 1).c_str());

  Check(u32(1688) == 2, "MacroCount at 1688 is 2 (%d)", static_cast<int>(u32(1688)));
  const std::uint8_t slot0[] = {'x', 'y', 0, 5, 'h', 'e', 'l', 'l', 'o'};
  const std::uint8_t slot1[] = {'a', 'b', 0, 3, 1, 5, 'x'};
  Check(std::memcmp(block + 1692, slot0, sizeof slot0) == 0, "slot 0 at 1692: key x y, 0, length 5, hello (%s)",
        Hex(block + 1692, sizeof slot0).c_str());
  Check(std::memcmp(block + 1692 + 131, slot1, sizeof slot1) == 0, "slot 1 at 1823: key a b, 0, length 3, 1 5 x (%s)",
        Hex(block + 1692 + 131, sizeof slot1).c_str());
  UnmapViewOfFile(block);
  CloseHandle(mapping);

  // The Unicode table's block: the count at 0, the index of 256 16-bit starts
  // from 8, 8-byte entries from 520, sorted.
  mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Keyloom.Unicode");
  Check(mapping != nullptr, "a second process opens the file mapping \"Keyloom.Unicode\"");
  if (mapping == nullptr) return Failures;
  auto unicode = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 16384));
  Check(unicode != nullptr, "its view covers 16384 bytes");
  if (unicode != nullptr) {
    const std::uint8_t entries[] = {':', ')', 0, 0, 0x00, 0xF6, 0x01, 0x00, 'l', '/', 0, 0, 0x42, 0x01, 0x00, 0x00};
    Check(Hex(unicode, 8) == "02 00 00 00 00 00 00 00", "Count at 0 is 2, Reserved at 4 is 0 (%s)",
          Hex(unicode, 8).c_str());
    auto start = [&](unsigned c) { return static_cast<unsigned>(unicode[8 + 2 * c] | unicode[8 + 2 * c + 1] << 8); };
    Check(start(':') == 0 && start(';') == 1 && start('l') == 1 && start('m') == 2 && start(255) == 2,
          "the index at 8: ':' from entry 0, ';' to 'l' from 1, 'm' and above from 2 (%u %u %u %u %u)", start(':'),
          start(';'), start('l'), start('m'), start(255));
    Check(std::memcmp(unicode + 520, entries, sizeof entries) == 0,
          "entries at 520: ':' ')' U+1F600, then 'l' '/' U+0142 (%s)", Hex(unicode + 520, sizeof entries).c_str());
    UnmapViewOfFile(unicode);
  }
  // The extension behind it, a page more: the settings file's path in
  // UTF-16, none here (SetIniFilePath empties it).
  unicode = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 20480));
  Check(unicode != nullptr, "its view covers 20480 bytes, the extension's page too");
  if (unicode != nullptr) {
    Check(Hex(unicode + 16384, 2) == "00 00", "the extension's path length at 16384 is 0 (%s)",
          Hex(unicode + 16384, 2).c_str());
    UnmapViewOfFile(unicode);
  }
  CloseHandle(mapping);
  return Failures;
}

// Starts this program again as the second process and returns its exit code.
DWORD RunSecondProcess(HWND window) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  char command[MAX_PATH + 64];
  std::snprintf(command, sizeof command, "\"%s\" --block %08lx", self,
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 1000 + GetLastError();
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

int CheckLibrary(const char* dll) {
  HMODULE module = LoadLibraryA(dll);
  if (module == nullptr) {
    Check(false, "LoadLibrary(%s) (error %lu)", dll, GetLastError());
    return Failures;
  }
  Check(true, "LoadLibrary(%s)", dll);
  CheckExportDirectory(module);
  for (int i = 0; i < kExports; ++i) {
    ByOrdinal[i] = GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
    FARPROC byName = GetProcAddress(module, ExportNames[i]);
    Check(ByOrdinal[i] != nullptr && ByOrdinal[i] == byName, "%s is ordinal %d", ExportNames[i], i + 1);
    if (ByOrdinal[i] == nullptr) return Failures;
  }
  Check(GetProcAddress(module, MAKEINTRESOURCEA(kExports + 1)) == nullptr, "there is no ordinal 11");

  // Each function once through its named pointer type, for the prototypes.
  auto getIdent = reinterpret_cast<TGetDllIdentStr>(reinterpret_cast<void*>(GetProcAddress(module, "GetDllIdentStr")));
  unsigned char ident[32];
  std::memset(ident, 0xAA, sizeof ident);
  getIdent(ident);
  Check(ident[0] == 15 && std::memcmp(ident + 1, KEYLOOM_IDENT, 15) == 0 && ident[16] == 0xAA,
        "GetDllIdentStr writes the length byte 15, \"%s\" and nothing behind (%s)", KEYLOOM_IDENT, Hex(ident, 17).c_str());

  std::uint32_t removed = Call(6, {});
  Check(removed == 0, "RemoveKeyboardHook before any SetKeyboardHook returns 0 (%u)", removed);

  // With no window yet, nothing has the focus: the line goes to this thread's
  // queue. This program has no entry in the (empty) settings path: value 0.
  auto typedLine = [] {
    std::string typed;
    MSG msg;
    while (PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_CHAR, WM_CHAR, PM_REMOVE)) {
      typed += static_cast<char>(msg.wParam);
    }
    return typed;
  };
  auto printName =
      reinterpret_cast<TPrintTargetName>(reinterpret_cast<void*>(GetProcAddress(module, "PrintTargetName")));
  printName();
  std::string typed = typedLine();
  Check(typed == "keyloom-smoke.exe=0", "PrintTargetName types this program's line (\"%s\")", typed.c_str());
  Call(1, {});
  typed = typedLine();
  Check(typed == "keyloom-smoke.exe=0", "PrintTargetName by ordinal types it again (\"%s\")", typed.c_str());

  unsigned char ident2[32];
  std::memset(ident2, 0xAA, sizeof ident2);
  Call(7, {Arg(ident2)});
  Check(std::memcmp(ident, ident2, sizeof ident) == 0, "GetDllIdentStr by ordinal writes the same 16 bytes");

  auto setIni = reinterpret_cast<TSetIniFilePath>(reinterpret_cast<void*>(GetProcAddress(module, "SetIniFilePath")));
  setIni("C:\\elsewhere.ini");
  Call(2, {Arg("C:\\keyloom-smoke\\settings.ini")});
  auto setTable =
      reinterpret_cast<TSetTranslationTable>(reinterpret_cast<void*>(GetProcAddress(module, "SetTranslationTable")));
  setTable("a longer table that the next one replaces");
  Call(3, {Arg("e'\xe9" "a`\xe0")});

  struct {
    TSomeGlobals Globals;
    std::uint8_t Behind[5];  // not read by the library
  } settings{};
  settings.Globals.AllowReversed = 1;
  settings.Globals.IgnoreCase = 2;
  settings.Globals.Reserved[0] = 0x55;
  settings.Globals.Reserved[1] = 0x66;
  settings.Globals.BeepFlags = 0x80000003u;
  settings.Globals.SimpleBeep = 1;
  settings.Globals.DecimalReplace = 1;
  settings.Globals.DecimalChar = ',';
  std::memset(settings.Behind, 0x77, sizeof settings.Behind);
  auto setGlobals = reinterpret_cast<TSetSomeGlobals>(reinterpret_cast<void*>(GetProcAddress(module, "SetSomeGlobals")));
  TSomeGlobals zero{};
  setGlobals(&zero);
  Call(4, {Arg(&settings.Globals)});

  auto clear = reinterpret_cast<TClearMacros>(reinterpret_cast<void*>(GetProcAddress(module, "ClearMacros")));
  auto add = reinterpret_cast<TAddMacro>(reinterpret_cast<void*>(GetProcAddress(module, "AddMacro")));
  const unsigned char oldKey[] = {2, 'z', 'z'}, oldText[] = {3, 'o', 'l', 'd'};
  add(oldKey, oldText);
  clear();
  const unsigned char key0[] = {2, 'x', 'y'}, text0[] = {5, 'h', 'e', 'l', 'l', 'o'};
  const unsigned char key1[] = {3, 'a', 'b', 'c'}, text1[] = {3, 1, 5, 'x'};
  Call(8, {});
  Call(9, {Arg(key0), Arg(text0)});
  Call(9, {Arg(key1), Arg(text1)});

  // The Unicode table: refused entries left out, the first of a pair kept, sorted.
  auto setUnicode =
      reinterpret_cast<TSetUnicodeTable>(reinterpret_cast<void*>(GetProcAddress(module, "SetUnicodeTable")));
  const TUnicodeEntry old[] = {{'z', 'z', 0, 0, 0x2200}};
  std::int32_t stored = setUnicode(old, 1);
  Check(stored == 1, "SetUnicodeTable stores one entry (%d)", static_cast<int>(stored));
  const TUnicodeEntry entries[] = {
      {'l', '/', 0, 0, 0x0142}, {'a', 'b', 0, 0, 0xD800}, {':', ')', 0, 0, 0x1F600}, {'l', '/', 0, 0, 0x0141}, {'a', 'a', 0, 0, 0x1F}};
  stored = static_cast<std::int32_t>(Call(10, {Arg(entries), 5}));
  Check(stored == 2, "SetUnicodeTable by ordinal stores the two entries that can be typed, once each (%d)",
        static_cast<int>(stored));

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KeyloomSmokeWindow";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "keyloom-smoke", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  Check(window != nullptr, "a window for the notifications");
  auto setHook = reinterpret_cast<TSetKeyboardHook>(reinterpret_cast<void*>(GetProcAddress(module, "SetKeyboardHook")));
  auto removeHook =
      reinterpret_cast<TRemoveKeyboardHook>(reinterpret_cast<void*>(GetProcAddress(module, "RemoveKeyboardHook")));
  std::int32_t installed = setHook(window);
  Check(installed == 0, "SetKeyboardHook returns 0 (%d)", static_cast<int>(installed));
  Check(removeHook() != 0, "RemoveKeyboardHook removes the hook");
  std::uint32_t status = Call(5, {Arg(window)});
  Check(status == 0, "SetKeyboardHook by ordinal returns 0 (%u)", status);

  DWORD second = RunSecondProcess(window);
  Check(second == 0, "the second process finds the configuration in the block (%lu failed)", second);

  removed = Call(6, {});
  Check(removed != 0, "RemoveKeyboardHook by ordinal removes the hook (%u)", removed);
  removed = Call(6, {});
  Check(removed == 0, "a second RemoveKeyboardHook returns 0 (%u)", removed);

  // Null arguments are the empty value, and a settings path too long to keep
  // its NUL is stored as none, as this process's own view of the block shows.
  const std::string longPath = "C:\\" + std::string(140, 'd') + "\\settings.ini";
  Call(2, {Arg(longPath.c_str())});
  Call(3, {Arg(nullptr)});
  Call(4, {Arg(nullptr)});
  Call(9, {Arg(nullptr), Arg(text0)});
  Call(9, {Arg(key0), Arg(nullptr)});
  Call(7, {Arg(nullptr)});
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Keyloom");
  auto block = mapping ? static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 11520)) : nullptr;
  Check(block != nullptr, "this process maps the block");
  if (block != nullptr) {
    std::int32_t macros;
    std::memcpy(&macros, block + 1688, sizeof macros);
    Check(block[536] == 1 && block[537] == 0, "a path of %zu characters is stored as the empty path (length byte %u)",
          longPath.size(), block[536]);
    Check(block[664] == 0, "SetTranslationTable(NULL) leaves the empty table (%02x)", block[664]);
    Check(block[0] == 0 && block[2] == 0 && block[3] == 0 && block[4] == 0 && block[12] == 0 &&
              Hex(block + 8, 4) == "00 00 00 00",
          "SetSomeGlobals(NULL) sets every option to 0");
    Check(macros == 2, "AddMacro with a NULL key or text adds no macro (%d)", static_cast<int>(macros));
    UnmapViewOfFile(block);
  }
  if (mapping != nullptr) CloseHandle(mapping);

  DestroyWindow(window);
  Check(FreeLibrary(module) != 0, "FreeLibrary");
  return Failures;
}

// What the error box of a failed start-up showed.
struct TBox {
  DWORD Owner = GetCurrentProcessId();  // the process whose box is awaited
  bool Seen = false;
  std::string Text;
};

BOOL CALLBACK CollectStatic(HWND child, LPARAM data) {
  char className[32] = {}, text[512] = {};
  GetClassNameA(child, className, sizeof className);
  GetWindowTextA(child, text, sizeof text);
  auto& box = *reinterpret_cast<TBox*>(data);
  // The box's longest static text is its message; an icon has none.
  if (lstrcmpiA(className, "Static") == 0 && std::strlen(text) > box.Text.size()) box.Text = text;
  return TRUE;
}

HANDLE AnswerReady = nullptr;

// Waits for the box captioned "Application Error", keeps its text, presses OK.
DWORD WINAPI AnswerBox(void* data) {
  auto& box = *static_cast<TBox*>(data);
  if (AnswerReady != nullptr) SetEvent(AnswerReady);
  for (int i = 0; i < 400 && !box.Seen; ++i) {
    HWND found = FindWindowA(nullptr, "Application Error");
    DWORD owner = 0;
    if (found != nullptr) GetWindowThreadProcessId(found, &owner);
    if (found != nullptr && owner == box.Owner) {
      Sleep(200);  // let it create its controls
      EnumChildWindows(found, CollectStatic, reinterpret_cast<LPARAM>(&box));
      box.Seen = true;
      PostMessageA(found, WM_COMMAND, IDOK, 0);
    } else {
      Sleep(50);
    }
  }
  return 0;
}

// Loads the library while the block cannot be had: the load fails after the
// error box, whose text ends in the message given.
void CheckLoadFailsWithBox(const char* dll, const char* message) {
  TBox box;
  // The thread must be running before LoadLibrary takes the loader lock,
  // which a starting thread needs and the box holds on to.
  AnswerReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE answer = CreateThread(nullptr, 0, AnswerBox, &box, 0, nullptr);
  WaitForSingleObject(AnswerReady, 10000);
  CloseHandle(AnswerReady);
  AnswerReady = nullptr;
  HMODULE module = LoadLibraryA(dll);
  const DWORD error = GetLastError();
  WaitForSingleObject(answer, 30000);
  CloseHandle(answer);
  Check(module == nullptr, "LoadLibrary(%s) fails (error %lu)", dll, error);
  Check(box.Seen, "an error box captioned \"Application Error\" comes up");
  const std::string head = "Exception Exception in module " KEYLOOM_DLL_NAME " at ";
  const std::string tail = std::string(".\n") + message;
  std::string shown = box.Text;
  for (char& c : shown)
    if (c == '\n') c = '|';
  Check(box.Text.compare(0, head.size(), head) == 0 && box.Text.size() > head.size() + tail.size() &&
            box.Text.compare(box.Text.size() - tail.size(), tail.size(), tail) == 0,
        "the box says where and why (\"%s\")", shown.c_str());
  if (module != nullptr) FreeLibrary(module);
}

// keyloom-ctl, beside this program, while the block cannot be mapped: after
// the library's box it says why, and ends before any export has written.
void CheckControllerRefuses() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = self;
  command = "\"" + command.substr(0, command.find_last_of('\\') + 1) + "keyloom-ctl.exe\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  Check(started, "keyloom-ctl.exe starts (error %lu)", started ? 0ul : GetLastError());
  if (!started) {
    CloseHandle(readEnd);
    return;
  }
  TBox box;
  box.Owner = process.dwProcessId;
  AnswerBox(&box);
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::string output;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (char& c : output)
    if (c == '\r' || c == '\n') c = '|';
  Check(box.Seen, "keyloom-ctl's process shows the library's box");
  Check(ended && code == 2, "keyloom-ctl ends with 2 (%lu)", code);
  Check(output.find("cannot map its shared block \"Keyloom\"") != std::string::npos,
        "keyloom-ctl says why the library did not load (\"%s\")", output.c_str());
}

// With the name "Keyloom" held by a mutex the mapping cannot be created: the
// library shows the error box once and refuses to load into this process.
// A mapping of that name made smaller than the block by another program is
// one the library cannot map: the same, with the view's message.
int CheckStartupFailure(const char* dll) {
  HANDLE squatter = CreateMutexA(nullptr, FALSE, "Keyloom");
  Check(squatter != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, "a mutex takes the name \"Keyloom\"");
  CheckLoadFailsWithBox(dll, "TSharedmemory.create handle error.");
  CloseHandle(squatter);

  squatter = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Keyloom");
  Check(squatter != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, "a mapping of 4096 bytes takes the name \"Keyloom\"");
  // With 75 macros in it, as the block would have them at 1688: a library
  // that used the mapping would search past its end.
  void* view = squatter ? MapViewOfFile(squatter, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
  if (view != nullptr) {
    const std::int32_t count = 75;
    std::memcpy(static_cast<std::uint8_t*>(view) + 1688, &count, sizeof count);
  }
  CheckLoadFailsWithBox(dll, "Tfilemapping map view error.");
  CheckControllerRefuses();
  if (view != nullptr) UnmapViewOfFile(view);
  CloseHandle(squatter);

  // The second block is an extension: with its name taken the library loads
  // all the same, shows nothing (a box would hold LoadLibrary until answered)
  // and stores no Unicode table.
  squatter = CreateMutexA(nullptr, FALSE, "Keyloom.Unicode");
  Check(squatter != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, "a mutex takes the name \"Keyloom.Unicode\"");
  HMODULE module = LoadLibraryA(dll);
  Check(module != nullptr, "LoadLibrary(%s) succeeds without the Unicode table's block (error %lu)", dll,
        module ? 0ul : GetLastError());
  if (module != nullptr) {
    auto setUnicode =
        reinterpret_cast<TSetUnicodeTable>(reinterpret_cast<void*>(GetProcAddress(module, "SetUnicodeTable")));
    const TUnicodeEntry entry = {'l', '/', 0, 0, 0x0142};
    Check(setUnicode != nullptr && setUnicode(&entry, 1) == 0, "SetUnicodeTable stores nothing there");
    FreeLibrary(module);
  }
  CloseHandle(squatter);
  return Failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--startup-failure") == 0) {
    int failed = CheckStartupFailure(KEYLOOM_DLL_NAME);
    std::printf("%s: %d failed\n", failed ? "FAIL" : "PASS", failed);
    return failed;
  }
  if (argc == 3 && std::strcmp(argv[1], "--block") == 0) {
    return CheckBlock(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16)));
  }
  const char* dll = argc == 2 ? argv[1] : KEYLOOM_DLL_NAME;
  int failed = CheckLibrary(dll);
  std::printf("%s: %d failed\n", failed ? "FAIL" : "PASS", failed);
  return failed;
}
