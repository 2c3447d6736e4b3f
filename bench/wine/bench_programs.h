// The parts of keyloom-bench.exe, each run in a process of its own by
// bench/run.sh, so that one part's loads and hooks do not weigh on another.
#pragma once

#include <string>

namespace klbench {

// The files next to keyloom-bench.exe.
struct TPaths {
  std::string Keyloom;   // Keyloom32.dll
  std::string Minimal;   // MinimalDll.dll
  std::string Table;     // default-latin1.txt, the bundled table
};

int RunLoadCost(const TPaths& paths, int runs);
int RunMemory(const TPaths& paths);
int RunHookCost(const TPaths& paths, int rounds);
int RunLowLevelCost(const TPaths& paths, int rounds);

}  // namespace klbench
