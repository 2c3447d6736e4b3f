// What classifying a window costs: the class, then the process (its token,
// its image file name) and the program's Compatibility value from the
// settings file. The low-level path's callback did all of it for the first
// key in each new window; the classifier thread does it now, and the
// callback only looks the window up.
#include "controller/low_level/window_probe.h"

#include <cstring>
#include <map>
#include <string>

#include "bench/wine/timing.h"

namespace klbench {

bool ProbeCost(HWND window, const std::string& compatFile, int runs, TSamples& samples) {
  kl::TSharedBlock block{};
  if (compatFile.size() > kl::kIniPathMax) return false;
  block.IniPath[0] = static_cast<std::uint8_t>(compatFile.size());
  std::memcpy(block.IniPath + 1, compatFile.data(), compatFile.size());
  kl::TProcess blocks;
  blocks.Block = &block;
  for (int r = 0; r < runs; ++r) {
    std::map<std::string, std::int32_t> values;  // a first look: the file is read, as the callback read it
    klctl::TWindowFacts facts;
    klctl::TWindowEntry entry;
    const long long start = Now();
    klctl::ReadWindowClass(window, facts, entry);
    klctl::ProbeProcess(blocks, facts, entry, values);
    samples.Add(TicksToMicroseconds(Now() - start));
    if (!facts.Known) return false;
  }
  return true;
}

}  // namespace klbench
