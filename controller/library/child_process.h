// Starting a child process that inherits exactly the handles meant for it.
// A program whose threads start children of their own (the helper of the
// other width, the console writer) makes handles inheritable on each, and a
// plain start hands a child every inheritable handle of the moment: the
// other child's events and pipe ends among them, which would keep a pipe
// open after its reader ended, or let a child signal what is not its own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace klctl {

struct TChildStart {
  std::string Program;   // the program's full path (UTF-8)
  std::string Command;   // the whole command line, the program's quoted path first (UTF-8)
  std::string Folder;    // its working folder (UTF-8); empty: this program's
  DWORD Flags = 0;       // CreateProcess's creation flags
  std::vector<HANDLE> Inherited;  // inheritable handles, each once: the child inherits these and no other
  // Its standard handles, which must be among Inherited; none: the default ones.
  HANDLE StdInput = nullptr;
  HANDLE StdOutput = nullptr;
};

// Starts the child; false with the system's error in GetLastError().
bool StartChild(const TChildStart& start, PROCESS_INFORMATION& started);

}  // namespace klctl
