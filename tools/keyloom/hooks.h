// keyloom.exe's hooks and the threads they run on. The library's hook is
// installed on a thread that only pumps messages (the system runs the hook
// there, and waits for it, for the keys of programs that cannot load the
// library), as keyloom-helper does; the low-level path runs its own. The
// starts and stops, which wait for the helper and for the low-level path's
// threads, run on a thread of their own in the order asked for, so that the
// window's thread never waits on them: each one's outcome comes back to the
// window as the message kHooksSwitched.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controller/config/low_level_mode.h"
#include "controller/config/widths.h"
#include "controller/library/library.h"

namespace keyloom {

// Posted to the window after a start or a stop; lParam is a THookOutcome*
// that the window takes over (TakeHookOutcome).
inline constexpr UINT kHooksSwitched = WM_APP + 3;

// What failed in a start, for the window to say.
enum class THookFault {
  hfLowLevelOnly,  // LowLevel=all: the low-level hook could not be installed (Keyloom is off)
  hfLibrary,       // the library's hook could not be installed (Keyloom is off); Status says why
  hfHelper,        // the other width's helper did not start
  hfLowLevel,      // the low-level path did not start beside the library's hook
};

struct THookNote {
  THookFault Fault;
  std::string Detail;   // the reason, in the system's code page
  std::int32_t Status = 0;
};

struct THookOutcome {
  bool Off = false;        // the start failed as a whole: Keyloom is to show itself off
  std::vector<THookNote> Notes;
};

// What a start installs.
struct THookStart {
  klctl::TKeyloom Keyloom;
  HWND Window = nullptr;  // the notifications' window, and where the outcome goes
  std::string Folder;     // the program's, where the helper and the console writer lie
  bool HookHere = false;
  bool StartHelper = false;
  klctl::TLowLevelMode LowLevel = klctl::TLowLevelMode::mAuto;
};

// Starts the threads; false when they cannot be started.
bool StartHookThreads();

// Asks for the hooks to be installed, or removed; the outcome comes to the
// window as kHooksSwitched (a stop's has nothing to say but that it is done).
void InstallHooksSoon(const THookStart& start);
void RemoveHooksSoon(HWND window);

// After the settings were handed to the library again: the low-level path
// classifies every window anew (on the thread that starts and stops it).
void ReloadHooksSoon();

// Whether the system had removed the low-level hook since the last start,
// and the path installed it again.
bool LowLevelHookWasReinstalled();
// Whether the system has refused input that the low-level path typed since
// the last start (a window above Keyloom's rights).
bool LowLevelInputWasRefused();

// At the program's end: removes the hooks and ends the threads, waiting for
// that a bounded time.
void StopHookThreads();

// The outcome a kHooksSwitched message carries, owned by the caller.
THookOutcome TakeHookOutcome(LPARAM lParam);

}  // namespace keyloom
