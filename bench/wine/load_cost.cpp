// What loading Keyloom32.dll into a process costs: LoadLibrary until it
// returns, the library's start-up included, beside the same for
// MinimalDll.dll. The loads alternate, so that both see the same machine.
//
// Each load is undone with FreeLibrary before the next. Keyloom32 keeps its
// view of the block "Keyloom" until the process ends, so after the first
// load (left out, with the first of the other library) every load opens the
// block that exists, as a hooked program does while the controlling program
// holds it.
//
// In a block that no controlling program configured (no settings file), the
// start-up maps the block alone: the Unicode block and the program's name
// wait for the first key that can begin a gesture. Loads are measured with a
// window of this program focused, as in a program that the hook loads the
// library into, and with none, as in the controlling program; with 8 idle
// processes running and again with 64 (copies of this program that only
// wait). The calls that the start-up makes or leaves for later are timed on
// their own. Then a settings file is named, as a controlling program does
// for its session: the start-up names the program and reads its entry there.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/wine/bench_programs.h"
#include "bench/wine/focus_window.h"
#include "bench/wine/timing.h"
#include "controller/library/find_export.h"
#include "include/keyloom32.h"

namespace klbench {
namespace {

struct TLibrary {
  const char* Name;
  const std::string& Path;
};

bool TimeLoad(const TLibrary& library, TSamples* samples) {
  long long start = Now();
  HMODULE module = LoadLibraryA(library.Path.c_str());
  long long end = Now();
  if (module == nullptr) {
    std::printf("error: cannot load %s (error %lu)\n", library.Path.c_str(), GetLastError());
    return false;
  }
  if (samples) samples->Add(TicksToMicroseconds(end - start));
  FreeLibrary(module);
  return true;
}

// The start-up's walk through the process list; the number of processes.
int Snapshot() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int processes = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) ++processes;
  CloseHandle(snapshot);
  return processes;
}

// Copies of this program that wait until they are ended.
class TIdleProcesses {
 public:
  ~TIdleProcesses() {
    for (const PROCESS_INFORMATION& p : children_) {
      TerminateProcess(p.hProcess, 0);
      CloseHandle(p.hThread);
      CloseHandle(p.hProcess);
    }
  }

  // Starts copies until count run, and waits until the list shows them all.
  bool Run(int count) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const int before = Snapshot();
    const int more = count - static_cast<int>(children_.size());
    for (int i = 0; i < more; ++i) {
      char command[] = "keyloom-bench.exe idle";
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (!CreateProcessA(exe, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::printf("error: cannot start an idle process (error %lu)\n", GetLastError()), false;
      children_.push_back(process);
    }
    for (int i = 0; i < 1200; ++i) {
      if (Snapshot() >= before + more) return true;
      Sleep(50);
    }
    return std::printf("error: the idle processes did not all appear in the process list\n"), false;
  }

 private:
  std::vector<PROCESS_INFORMATION> children_;
};

struct TLoads {
  TSamples Keyloom, Minimal;
};

// Loads of both libraries, alternating, with this program's window focused or none.
bool MeasureLoads(const TLibrary& keyloom, const TLibrary& minimal, HWND window, bool focus, int runs, TLoads& out) {
  if (focus ? !TakeFocus(window) : (SetFocus(nullptr), GetFocus() != nullptr))
    return std::printf("error: the focus could not be %s\n", focus ? "taken" : "dropped"), false;
  for (int i = 0; i < runs; ++i) {
    const bool keyloomFirst = i % 2;
    if (!TimeLoad(keyloomFirst ? keyloom : minimal, keyloomFirst ? &out.Keyloom : &out.Minimal) ||
        !TimeLoad(keyloomFirst ? minimal : keyloom, keyloomFirst ? &out.Minimal : &out.Keyloom))
      return false;
  }
  return true;
}

struct TSet {
  int Idle = 0, Processes = 0;
  TLoads Hooked, Controller;
  TSamples Snapshot, Profile, Mapping, Unicode, Focus;
};

bool MeasureSet(const TLibrary& keyloom, const TLibrary& minimal, HWND window, int runs, TSet& set) {
  if (!MeasureLoads(keyloom, minimal, window, true, runs, set.Hooked) ||
      !MeasureLoads(keyloom, minimal, window, false, runs, set.Controller))
    return false;
  if (!TakeFocus(window)) return std::printf("error: the focus could not be taken\n"), false;
  for (int i = 0; i < runs; ++i) {
    long long t0 = Now();
    set.Processes = Snapshot();
    long long t1 = Now();
    // An empty settings file path, as in a block that no controlling program has configured.
    GetPrivateProfileIntA("Compatibility", "KEYLOOM-BENCH.EXE", 0, "");
    long long t2 = Now();
    // The block exists: Keyloom32 keeps its view after FreeLibrary.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 11520, "Keyloom");
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    long long t3 = Now();
    DWORD owner = 0;
    GetWindowThreadProcessId(GetFocus(), &owner);
    long long t4 = Now();
    // The block and its extension page, as the start-up maps them.
    HANDLE unicode = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20480, "Keyloom.Unicode");
    void* unicodeView = unicode ? MapViewOfFile(unicode, FILE_MAP_WRITE, 0, 0, 20480) : nullptr;
    long long t5 = Now();
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
    if (unicodeView) UnmapViewOfFile(unicodeView);
    if (unicode) CloseHandle(unicode);
    set.Snapshot.Add(TicksToMicroseconds(t1 - t0));
    set.Profile.Add(TicksToMicroseconds(t2 - t1));
    set.Mapping.Add(TicksToMicroseconds(t3 - t2));
    set.Focus.Add(TicksToMicroseconds(t4 - t3));
    set.Unicode.Add(TicksToMicroseconds(t5 - t4));
  }
  return true;
}

void PrintSet(const TSet& set) {
  std::printf("With %d idle processes (%d in the process list)\n", set.Idle, set.Processes);
  std::printf("  in a hooked program: a window of this process has the focus, the name comes from its image\n");
  PrintFigure("  Keyloom32.dll, its start-up included", set.Hooked.Keyloom, "us");
  PrintFigure("  MinimalDll.dll, same compiler and runtime, no start-up", set.Hooked.Minimal, "us");
  std::printf("  in the controlling program: no focus window\n");
  PrintFigure("  Keyloom32.dll, its start-up included", set.Controller.Keyloom, "us");
  PrintFigure("  MinimalDll.dll", set.Controller.Minimal, "us");
  std::printf("  the start-up's calls timed alone, as it makes them or leaves them for later\n");
  PrintFigure("  the block: CreateFileMappingA (it exists) and MapViewOfFile", set.Mapping, "us");
  PrintFigure("  the Unicode block, the same (at load only with the wide path's mark)", set.Unicode, "us");
  PrintFigure("  the focus window's owner (at load only with a settings file)", set.Focus, "us");
  PrintFigure("  a lookup of an empty settings file path (made by no start-up)", set.Profile, "us");
  char label[96];
  std::snprintf(label, sizeof label, "  the process snapshot, walked (%d processes; made by no start-up here)",
                set.Processes);
  PrintFigure(label, set.Snapshot, "us");
}

double Ratio(const TLoads& loads) { return loads.Keyloom.Median() / loads.Minimal.Median(); }

// Stores path as the session's settings file, through the library's export.
bool NameSettingsFile(const TLibrary& keyloom, const char* path) {
  HMODULE module = LoadLibraryA(keyloom.Path.c_str());
  if (module == nullptr) return false;
  decltype(&SetIniFilePath) set = nullptr;
  const bool found = klctl::Find(module, "SetIniFilePath", set);
  if (found) set(path);
  FreeLibrary(module);
  return found;
}

}  // namespace

int RunLoadCost(const TPaths& paths, int runs) {
  const TLibrary keyloom{"Keyloom32.dll", paths.Keyloom};
  const TLibrary minimal{"MinimalDll.dll", paths.Minimal};
  HWND window = FocusWindow();
  if (window == nullptr) return std::printf("error: the window did not get the focus\n"), 1;
  if (!TimeLoad(keyloom, nullptr) || !TimeLoad(minimal, nullptr)) return 1;

  TIdleProcesses idle;
  TSet sets[2];
  const int counts[2] = {8, 64};
  for (int i = 0; i < 2; ++i) {
    sets[i].Idle = counts[i];
    if (!idle.Run(counts[i]) || !MeasureSet(keyloom, minimal, window, runs, sets[i])) return 1;
  }

  // A settings file without this program's entry, beside this program, as
  // most programs are in a configured session. Its read is the first
  // lookup's in a new process; here the bench process has the file cached
  // after its first load, so the figure is a floor.
  char file[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, file, sizeof file);
  if (char* slash = std::strrchr(file, '\\')) std::strcpy(slash + 1, "keyloom-bench-compat.ini");
  TLoads configured;
  if (!WritePrivateProfileStringA("Compatibility", "OTHER.EXE", "1", file) || !NameSettingsFile(keyloom, file) ||
      !MeasureLoads(keyloom, minimal, window, true, runs, configured) || !NameSettingsFile(keyloom, ""))
    return std::printf("error: the loads with a settings file could not be measured\n"), 1;
  DeleteFileA(file);

  std::printf("Loading the library into a process (LoadLibrary until it returns), medians, microseconds\n");
  for (const TSet& set : sets) PrintSet(set);
  std::printf("With a settings file named, as a controlling program configures its session (64 idle processes)\n");
  PrintFigure("  Keyloom32.dll in a hooked program, its start-up included", configured.Keyloom, "us");
  PrintFigure("  MinimalDll.dll", configured.Minimal, "us");
  // A 64-bit minimal load is about half a 32-bit one, so the same calls of
  // the start-up weigh more against it.
  const double limit = sizeof(void*) == 8 ? 1.3 : 1.2;
  for (const TSet& set : sets) {
    const double ratio = Ratio(set.Hooked);
    std::printf("|wine: LoadLibrary in a hooked program against MinimalDll.dll, %d idle processes|%.2fx (%.0f us / "
                "%.0f us)|<= %.1fx|%s\n",
                set.Idle, ratio, set.Hooked.Keyloom.Median(), set.Hooked.Minimal.Median(), limit,
                ratio <= limit ? "met" : "MISSED");
  }
  // The machine is shared, and its speed drifts between the two sets: the
  // growth is that of Keyloom32's load measured against MinimalDll's, whose
  // loads alternate with it and whose cost owes nothing to the processes.
  const double growth = Ratio(sets[1].Hooked) / Ratio(sets[0].Hooked) - 1;
  std::printf("|wine: LoadLibrary in a hooked program, 64 idle processes against 8, against MinimalDll.dll|%+.1f%% "
              "(%.0f us / %.0f us, MinimalDll.dll %.0f us / %.0f us)|<= +10%%|%s\n",
              100 * growth, sets[1].Hooked.Keyloom.Median(), sets[0].Hooked.Keyloom.Median(),
              sets[1].Hooked.Minimal.Median(), sets[0].Hooked.Minimal.Median(), growth <= 0.10 ? "met" : "MISSED");
  std::printf("|wine: LoadLibrary in the controlling program (no focus window), 8 / 64 idle processes|%.0f us / "
              "%.0f us (MinimalDll.dll %.0f us / %.0f us)|-|figure\n",
              sets[0].Controller.Keyloom.Median(), sets[1].Controller.Keyloom.Median(),
              sets[0].Controller.Minimal.Median(), sets[1].Controller.Minimal.Median());
  std::printf("|wine: LoadLibrary in a hooked program with a settings file named, against MinimalDll.dll|%.2fx (%.0f us "
              "/ %.0f us)|-|figure\n",
              Ratio(configured), configured.Keyloom.Median(), configured.Minimal.Median());
  return 0;
}

}  // namespace klbench
