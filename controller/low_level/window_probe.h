// What the low-level path's classifier asks the system about a window: its
// class, its owner, its process's token and file name, and the program's
// Compatibility value. Called on the classifier's thread only, never in the
// hook's callback: opening a process and reading a file can take long.
#pragma once

// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/low_level_path.h"

#include <windows.h>

#include <map>
#include <string>

namespace klctl {

// The window's class and owner: Console, Terminal, ThreadId, ProcessId.
void ReadWindowClass(HWND window, TWindowFacts& facts, TWindowEntry& entry);

// The rest: its process's facts and file name, and the program's value from
// the settings file the library reads (the path in blocks' shared block and
// Unicode extension), looked up once per program in values (which the
// caller empties when the settings are read again).
void ProbeProcess(const kl::TProcess& blocks, TWindowFacts& facts, TWindowEntry& entry,
                  std::map<std::string, std::int32_t>& values);

}  // namespace klctl
