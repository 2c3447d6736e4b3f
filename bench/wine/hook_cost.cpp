// What the keyboard hook costs per key message in a real Windows process,
// two ways, both timed with QueryPerformanceCounter:
//
// 1. Through the system. This process owns a focused window and types into it
//    with SendInput; the one PeekMessage call that hands over each key
//    message is timed, since that is where the system calls a WH_KEYBOARD
//    hook. Three settings take turns in blocks: no hook, MinimalDll.dll's
//    hook (it lets the key through and does nothing else), and Keyloom32's.
//    Keyloom32's minus no hook is what a user's key costs more with the
//    library installed; Keyloom32's minus the minimal hook is the library's
//    own part, the rest being the system's calling of any hook. The hooks
//    are installed by this process for all threads, as keyloom-ctl installs
//    Keyloom32's; either way the system calls the hook in the thread that
//    takes the message, here this one, so the measurement needs no second
//    process. Keyloom32's procedure is installed with SetWindowsHookExA
//    itself, not through SetKeyboardHook: the library then keeps no hook
//    handle here and handles each key as in any program it types into, not
//    as in the installing process (which asks whose key it is first).
// 2. Directly. The procedure Keyloom32 hands to SetWindowsHookExA (caught by
//    pointing that import of the library at a function of ours while
//    SetKeyboardHook runs) is called in a loop, as the system would call it:
//    an ordinary key, a whole gesture through the bundled table, and the
//    worst case of bench/worst_case.h. The gesture's posts are real
//    PostMessageA calls; what they put in the queue is taken out between
//    runs, outside the timing.
// 3. A macro's pause of 5 s: the CPU time the process uses while it waits.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/wine/bench_programs.h"
#include "bench/wine/focus_window.h"
#include "bench/wine/timing.h"
#include "bench/worst_case.h"
#include "controller/library/find_export.h"
#include "include/keyloom32.h"

namespace klbench {
namespace {

using klctl::Find;

struct TKeyloom {
  HMODULE Module = nullptr;
  decltype(&SetIniFilePath) SetIniFilePath = nullptr;
  decltype(&SetTranslationTable) SetTranslationTable = nullptr;
  decltype(&SetSomeGlobals) SetSomeGlobals = nullptr;
  decltype(&SetKeyboardHook) SetKeyboardHook = nullptr;
  decltype(&RemoveKeyboardHook) RemoveKeyboardHook = nullptr;
  decltype(&ClearMacros) ClearMacros = nullptr;
  decltype(&AddMacro) AddMacro = nullptr;
  HOOKPROC Procedure = nullptr;  // caught at the first SetKeyboardHook
};

struct TMinimal {
  HMODULE Module = nullptr;
  BOOL (*Install)() = nullptr;
  BOOL (*Remove)() = nullptr;
  HOOKPROC (*Procedure)() = nullptr;
};

// ---- Catching the hook procedure ----

HOOKPROC Caught = nullptr;

// Keeps the procedure and installs nothing.
HHOOK WINAPI CatchingSetWindowsHookExA(int, HOOKPROC procedure, HINSTANCE, DWORD) {
  Caught = procedure;
  return nullptr;
}

// The address of the library's import slot for USER32's function, or null.
ULONG_PTR* ImportSlot(HMODULE module, const char* function) {
  auto* base = reinterpret_cast<char*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(base + d->Name, "USER32.dll") != 0 || d->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
    }
  }
  return nullptr;
}

void SetSlot(ULONG_PTR* slot, ULONG_PTR value) {
  DWORD old;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// ---- The window ----

HWND Window = nullptr;

bool TakeFocus() { return klbench::TakeFocus(Window); }

// Everything queued for this thread, taken out without a look.
int Drain(UINT count = 0, WPARAM* chars = nullptr) {
  MSG msg;
  int n = 0;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (chars && msg.message == WM_CHAR && n < static_cast<int>(count)) chars[n] = msg.wParam;
    if (msg.message == WM_CHAR) ++n;
    if (msg.message != WM_CHAR && msg.message != WM_USER) DispatchMessageA(&msg);
  }
  return n;
}

// ---- 1. Through the system ----

constexpr WORD kOrdinaryKey = 'X';

void Inject(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

// Waits for the key message and times the PeekMessage call that hands it over.
bool TakeKeyMessage(UINT message, TSamples& samples) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    MSG msg;
    long long start = Now();
    BOOL got = PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
    long long end = Now();
    if (got) {
      if (msg.message == message && msg.wParam == kOrdinaryKey) {
        samples.Add(TicksToMicroseconds(end - start));
        return true;
      }
      continue;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_KEY);
  }
  return false;
}

enum TSetting { sNone, sMinimal, sKeyloom, kSettings };
const char* const kSettingNames[kSettings] = {"no hook", "MinimalDll.dll's hook", "Keyloom32.dll's hook"};

HHOOK KeyloomHook = nullptr;

bool Install(TSetting s, const TKeyloom& k, const TMinimal& m) {
  if (s == sMinimal) return m.Install();
  if (s == sKeyloom) return (KeyloomHook = SetWindowsHookExA(WH_KEYBOARD, k.Procedure, k.Module, 0)) != nullptr;
  return true;
}

void Remove(TSetting s, const TKeyloom&, const TMinimal& m) {
  if (s == sMinimal) m.Remove();
  if (s == sKeyloom) UnhookWindowsHookEx(KeyloomHook);
}

bool ThroughTheSystem(const TKeyloom& k, const TMinimal& m, int rounds) {
  constexpr int kKeysPerBlock = 50;
  TSamples samples[kSettings];
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < kSettings; ++i) {
      auto s = static_cast<TSetting>((round + i) % kSettings);
      if (!TakeFocus()) return std::printf("error: the window lost the focus\n"), false;
      if (!Install(s, k, m)) return std::printf("error: cannot install %s\n", kSettingNames[s]), false;
      Drain();
      for (int key = 0; key < kKeysPerBlock; ++key) {
        Inject(kOrdinaryKey, false);
        if (!TakeKeyMessage(WM_KEYDOWN, samples[s])) return std::printf("error: no WM_KEYDOWN arrived\n"), false;
        Inject(kOrdinaryKey, true);
        if (!TakeKeyMessage(WM_KEYUP, samples[s])) return std::printf("error: no WM_KEYUP arrived\n"), false;
      }
      Remove(s, k, m);
    }
  }
  std::printf("The hook through the system: PeekMessage handing over one key message typed with SendInput\n"
              "(an ordinary key, down and up), medians, microseconds per message\n");
  for (int s = 0; s < kSettings; ++s) PrintFigure(kSettingNames[s], samples[s], "us");
  const double none = samples[sNone].Median(), minimal = samples[sMinimal].Median(),
               keyloom = samples[sKeyloom].Median();
  PrintValue("Keyloom32's hook, cost per key message (minus no hook)", keyloom - none, "us");
  PrintValue("  the system's calling of any hook (minimal minus no hook)", minimal - none, "us");
  PrintValue("  Keyloom32's own part (minus the minimal hook)", keyloom - minimal, "us");
  std::printf("  (these figures spread over tens of microseconds, so their difference cannot resolve the\n"
              "   library's nanoseconds: the direct calls below time the procedure itself)\n");
  std::printf("|wine: hook cost per key message, Keyloom32 (minimal hook)|%.1f us (%.1f us)|-|figure\n",
              keyloom - none, minimal - none);
  return true;
}

// ---- 2. Directly ----

// With a scan code, as a keyboard's keys come: flags without one are the library's own posts.
constexpr LPARAM kDownFlags = 0x00200001, kUpFlags = static_cast<LPARAM>(0xC0200001u);

struct TGesture {
  WORD First, Second;
};

// Per call of both messages of an ordinary key, in nanoseconds, batch by batch.
TSamples OrdinaryKeyDirect(HOOKPROC procedure) {
  constexpr int kBatches = 40, kPerBatch = 2000;
  TSamples samples;
  for (int b = 0; b < kBatches; ++b) {
    long long start = Now();
    for (int i = 0; i < kPerBatch; ++i) {
      procedure(HC_ACTION, kOrdinaryKey, kDownFlags);
      procedure(HC_ACTION, kOrdinaryKey, kUpFlags);
    }
    samples.Add(TicksToMicroseconds(Now() - start) * 1000 / kPerBatch);
  }
  return samples;
}

// One gesture at a time: tap Ctrl, press and release the two keys. The
// characters the gestures typed are counted, to check the outcome.
TSamples GestureDirect(HOOKPROC procedure, TGesture g, int runs, int& chars, WPARAM& lastChar) {
  TSamples samples;
  chars = 0;
  for (int r = 0; r < runs; ++r) {
    long long start = Now();
    procedure(HC_ACTION, VK_CONTROL, kDownFlags);
    procedure(HC_ACTION, VK_CONTROL, kUpFlags);
    procedure(HC_ACTION, g.First, kDownFlags);
    procedure(HC_ACTION, g.First, kUpFlags);
    procedure(HC_ACTION, g.Second, kDownFlags);
    procedure(HC_ACTION, g.Second, kUpFlags);
    samples.Add(TicksToMicroseconds(Now() - start));
    chars += Drain(1, &lastChar);
  }
  return samples;
}

std::string ReadTable(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void Configure(const TKeyloom& k, const std::string& table, bool bothOptions, bool macros) {
  k.SetIniFilePath("");
  k.SetTranslationTable(table.c_str());
  // No beeps: an unresolved pair would sound one, which the worst case is.
  TSomeGlobals globals{};
  globals.AllowReversed = bothOptions;
  globals.IgnoreCase = bothOptions;
  k.SetSomeGlobals(&globals);
  k.ClearMacros();
  if (!macros) return;
  const unsigned char text[] = "\x10Kind regards, K.";
  for (const std::string& key : kl::bench::UnmatchedMacroKeys()) {
    unsigned char prefixed[4] = {2, static_cast<unsigned char>(key[0]), static_cast<unsigned char>(key[1]), 0};
    k.AddMacro(prefixed, text);
  }
}

bool Directly(const TKeyloom& k, const TMinimal& m, const std::string& table) {
  std::printf("\nThe hook procedures called directly in this process, medians\n");
  const TSamples keyloomKey = OrdinaryKeyDirect(k.Procedure), minimalKey = OrdinaryKeyDirect(m.Procedure());
  PrintFigure("Keyloom32: ordinary key, down and up", keyloomKey, "ns");
  PrintFigure("MinimalDll: the same", minimalKey, "ns");
  const double keyRatio = keyloomKey.Median() / minimalKey.Median();
  std::printf("|wine: hook procedure called directly, ordinary key down+up, Keyloom32 against the minimal hook|%.2fx "
              "(%.1f ns / %.1f ns)|<= 1.5x|%s\n",
              keyRatio, keyloomKey.Median(), minimalKey.Median(), keyRatio <= 1.5 ? "met" : "MISSED");

  constexpr int kRuns = 300;
  int chars = 0;
  WPARAM lastChar = 0;
  const TSamples gesture = GestureDirect(k.Procedure, {'E', VK_OEM_7}, kRuns, chars, lastChar);
  if (chars != kRuns || lastChar != 0xE9)
    return std::printf("error: the gesture e ' typed %d characters, the last 0x%02X, not %d times 0xE9\n", chars,
                       static_cast<unsigned>(lastChar), kRuns),
           false;
  PrintFigure("Keyloom32: gesture e ' through the bundled table (types 0xE9)", gesture, "us");

  const TGesture worstPair{static_cast<WORD>(kl::bench::kWorstX & ~0x20), static_cast<WORD>(kl::bench::kWorstY & ~0x20)};
  TSamples worst[2];
  const std::string worstTables[2] = {kl::bench::FrequentFirstTable(), kl::bench::RepeatedTable()};
  for (int i = 0; i < 2; ++i) {
    Configure(k, worstTables[i], true, true);
    worst[i] = GestureDirect(k.Procedure, worstPair, kRuns, chars, lastChar);
    if (chars != 0) return std::printf("error: the worst-case gesture typed %d characters\n", chars), false;
  }
  Configure(k, table, false, false);
  PrintFigure("Keyloom32: worst case, full table with e frequent, no e q, 75 macros", worst[0], "us");
  PrintFigure("Keyloom32: worst case, full table of one repeated e, 75 macros", worst[1], "us");
  std::printf("  (a gesture's time includes its three notifications and its character, each a real\n"
              "   PostMessageA, and two GetKeyState calls: most of it is Wine's server, not the library)\n");
  return true;
}

// ---- 3. A macro's pause ----

// A macro that types x, pauses 5 s and types y, played by calling the hook
// with its gesture: the process's CPU time (user and kernel, GetProcessTimes)
// against the time the call takes. The pause dispatches this thread's
// messages, the x among them.
bool MacroPause(const TKeyloom& k, const std::string& table) {
  Configure(k, table, false, false);
  const unsigned char key[] = {2, 'p', 'q'};
  const unsigned char text[] = {4, 'x', 1, 50, 'y'};
  k.AddMacro(key, text);
  auto cpu = [] {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 1e4;  // milliseconds
  };
  Drain();
  const double cpu0 = cpu();
  const long long start = Now();
  k.Procedure(HC_ACTION, VK_CONTROL, kDownFlags);
  k.Procedure(HC_ACTION, VK_CONTROL, kUpFlags);
  k.Procedure(HC_ACTION, 'P', kDownFlags);
  k.Procedure(HC_ACTION, 'P', kUpFlags);
  k.Procedure(HC_ACTION, 'Q', kDownFlags);
  const double wall = TicksToMicroseconds(Now() - start) / 1000;
  const double used = cpu() - cpu0;
  k.Procedure(HC_ACTION, 'Q', kUpFlags);
  WPARAM last = 0;
  Drain(1, &last);
  Configure(k, table, false, false);
  if (wall < 5000 || last != 'y')
    return std::printf("error: the macro's gesture took %.0f ms and typed 0x%02X, not a 5 s pause and y\n", wall,
                       static_cast<unsigned>(last)),
           false;
  // The clock's own check: 200 ms of work, timed the same way.
  const double busy0 = cpu();
  for (const long long t0 = Now(); TicksToMicroseconds(Now() - t0) < 200000;) {
  }
  const double busy = cpu() - busy0;
  const double share = 100 * used / wall;
  std::printf("\nA macro's pause of 5 s (x, pause 50 x 100 ms, y), the gesture called directly\n");
  PrintValue("the call, the pause included", wall, "ms");
  PrintValue("CPU time of the process meanwhile (user and kernel)", used, "ms");
  PrintValue("  for comparison, 200 ms of busy work, timed the same way", busy, "ms");
  std::printf("|wine: CPU time during a macro's 5 s pause|%.1f%% (%.0f ms of %.0f ms)|< 5%%|%s\n", share, used, wall,
              share < 5 ? "met" : "MISSED");
  return true;
}

bool Load(const TPaths& paths, TKeyloom& k, TMinimal& m) {
  k.Module = LoadLibraryA(paths.Keyloom.c_str());
  m.Module = LoadLibraryA(paths.Minimal.c_str());
  if (!k.Module || !m.Module) return std::printf("error: cannot load the libraries\n"), false;
  bool all = Find(k.Module, "SetIniFilePath", k.SetIniFilePath) &&
             Find(k.Module, "SetTranslationTable", k.SetTranslationTable) &&
             Find(k.Module, "SetSomeGlobals", k.SetSomeGlobals) &&
             Find(k.Module, "SetKeyboardHook", k.SetKeyboardHook) &&
             Find(k.Module, "RemoveKeyboardHook", k.RemoveKeyboardHook) &&
             Find(k.Module, "ClearMacros", k.ClearMacros) && Find(k.Module, "AddMacro", k.AddMacro) &&
             Find(m.Module, "MinimalInstallHook", m.Install) && Find(m.Module, "MinimalRemoveHook", m.Remove) &&
             Find(m.Module, "MinimalHookProcedure", m.Procedure);
  if (!all) return std::printf("error: an export is missing\n"), false;
  return true;
}

// Runs SetKeyboardHook once with the import pointed at ours: the key table and
// the notification window are set, the procedure caught, and no hook installed.
bool CatchProcedure(TKeyloom& k) {
  ULONG_PTR* slot = ImportSlot(k.Module, "SetWindowsHookExA");
  if (slot == nullptr) return std::printf("error: Keyloom32.dll imports no SetWindowsHookExA\n"), false;
  const ULONG_PTR real = *slot;
  SetSlot(slot, reinterpret_cast<ULONG_PTR>(&CatchingSetWindowsHookExA));
  k.SetKeyboardHook(Window);  // 603: the catcher installs nothing
  SetSlot(slot, real);
  k.Procedure = Caught;
  if (!k.Procedure) return std::printf("error: the hook procedure was not caught\n"), false;
  return true;
}

}  // namespace

int RunHookCost(const TPaths& paths, int rounds) {
  TKeyloom keyloom;
  TMinimal minimal;
  const std::string table = ReadTable(paths.Table);
  if (table.empty()) return std::printf("error: cannot read %s\n", paths.Table.c_str()), 1;
  if (!Load(paths, keyloom, minimal)) return 1;
  Window = FocusWindow();
  if (Window == nullptr) return std::printf("error: the window did not get the focus\n"), 1;
  Configure(keyloom, table, false, false);
  if (!CatchProcedure(keyloom)) return 1;
  if (!ThroughTheSystem(keyloom, minimal, rounds)) return 1;
  // Directly, with Keyloom32's hook installed, as in a process that it types into.
  if (!Install(sKeyloom, keyloom, minimal)) return std::printf("error: cannot install the hook\n"), 1;
  const bool ok = Directly(keyloom, minimal, table) && MacroPause(keyloom, table);
  Remove(sKeyloom, keyloom, minimal);
  return ok ? 0 : 1;
}

}  // namespace klbench
