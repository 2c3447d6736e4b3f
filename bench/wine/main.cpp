// keyloom-bench.exe: what the real Keyloom32.dll costs in a Windows process,
// measured under Wine with QueryPerformanceCounter beside MinimalDll.dll, a
// do-nothing library made the same way. A benchmark, not a test: it prints
// figures and fails only when something cannot be measured.
//
//   keyloom-bench.exe load [RUNS]     LoadLibrary to return, both libraries, and the start-up's own calls
//   keyloom-bench.exe memory          what a process holds once each library is loaded
//   keyloom-bench.exe hook [ROUNDS]   the hook's cost per key message, retrieved and called directly,
//                                     and the CPU time of a macro's pause
//   keyloom-bench.exe lowlevel [ROUNDS]  the controller's low-level path: a key's cost where the library
//                                     types (ROUNDS rounds of three blocks), and its whole gesture
//   keyloom-bench.exe idle            waits until it is ended (the load part's idle processes)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/wine/bench_programs.h"
#include "include/keyloom32.h"

namespace {

std::string Directory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  char* slash = std::strrchr(path, '\\');
  if (slash) slash[1] = 0;
  return path;
}

int Usage() {
  std::fprintf(stderr, "usage: keyloom-bench.exe load [RUNS] | memory | hook [ROUNDS] | lowlevel [ROUNDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return Usage();
  const std::string dir = Directory();
  const klbench::TPaths paths{dir + KEYLOOM_DLL_NAME, dir + "MinimalDll.dll", dir + "default-latin1.txt"};
  const int count = argc > 2 ? std::atoi(argv[2]) : 0;
  if (std::strcmp(argv[1], "load") == 0) return klbench::RunLoadCost(paths, count > 0 ? count : 200);
  if (std::strcmp(argv[1], "memory") == 0) return klbench::RunMemory(paths);
  if (std::strcmp(argv[1], "hook") == 0) return klbench::RunHookCost(paths, count > 0 ? count : 20);
  if (std::strcmp(argv[1], "lowlevel") == 0) return klbench::RunLowLevelCost(paths, count > 0 ? count : 60);
  if (std::strcmp(argv[1], "idle") == 0) {
    Sleep(INFINITE);
    return 0;
  }
  return Usage();
}
