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
// Its start-up makes two calls that go to the Wine server or the disk: a
// snapshot of the process list (to name the program that has the focus) and
// the compatibility lookup in the settings file. Both are timed again on
// their own, as the start-up makes them, to show their share.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

#include "bench/wine/bench_programs.h"
#include "bench/wine/timing.h"

namespace klbench {
namespace {

struct TLibrary {
  const char* Name;
  const std::string& Path;
  TSamples Load;
};

bool TimeLoad(TLibrary& library, bool keep) {
  long long start = Now();
  HMODULE module = LoadLibraryA(library.Path.c_str());
  long long end = Now();
  if (module == nullptr) {
    std::printf("error: cannot load %s (error %lu)\n", library.Path.c_str(), GetLastError());
    return false;
  }
  if (keep) library.Load.Add(TicksToMicroseconds(end - start));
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

}  // namespace

int RunLoadCost(const TPaths& paths, int runs) {
  TLibrary keyloom{"Keyloom32.dll", paths.Keyloom, {}};
  TLibrary minimal{"MinimalDll.dll", paths.Minimal, {}};
  if (!TimeLoad(keyloom, false) || !TimeLoad(minimal, false)) return 1;
  for (int i = 0; i < runs; ++i) {
    TLibrary& first = i % 2 ? keyloom : minimal;
    TLibrary& second = i % 2 ? minimal : keyloom;
    if (!TimeLoad(first, true) || !TimeLoad(second, true)) return 1;
  }

  TSamples snapshot, profile;
  int processes = 0;
  for (int i = 0; i < runs; ++i) {
    long long start = Now();
    processes = Snapshot();
    long long middle = Now();
    // An empty settings file path, as in a block that no controlling program has configured.
    GetPrivateProfileIntA("Compatibility", "KEYLOOM-BENCH.EXE", 0, "");
    long long end = Now();
    snapshot.Add(TicksToMicroseconds(middle - start));
    profile.Add(TicksToMicroseconds(end - middle));
  }

  std::printf("Loading the library into a process (LoadLibrary until it returns), medians, microseconds\n");
  PrintFigure("Keyloom32.dll, its start-up included", keyloom.Load, "us");
  PrintFigure("MinimalDll.dll, same compiler and runtime, no start-up", minimal.Load, "us");
  PrintValue("Keyloom32.dll's own part (difference of the medians)", keyloom.Load.Median() - minimal.Load.Median(),
             "us");
  char label[96];
  std::snprintf(label, sizeof label, "  of which, timed alone: the process snapshot (%d processes)", processes);
  PrintFigure(label, snapshot, "us");
  PrintFigure("  and the compatibility lookup (empty settings file path)", profile, "us");
  std::printf("|wine: LoadLibrary, Keyloom32.dll (MinimalDll.dll)|%.0f us (%.0f us), snapshot %.0f us|-|figure\n",
              keyloom.Load.Median(), minimal.Load.Median(), snapshot.Median());
  return 0;
}

}  // namespace klbench
