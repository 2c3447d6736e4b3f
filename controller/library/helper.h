// The helper of the other width, as a controller starts and stops it. The
// helper (tools/keyloom-helper) loads the library of its own width, installs
// its hook with the controller's notification window and pumps messages
// until it is stopped or the controller ends.
#pragma once

#include <windows.h>

#include <string>

#include "controller/config/widths.h"

namespace klctl {

// Waits for one of the handles while dispatching this thread's messages (the
// system calls an installing thread for the keys of programs of the other
// width, and waits for it). Returns the index of the signalled handle; count
// when the time ran out; kWaitQuit when WM_QUIT came, which is posted again;
// kWaitFailed when the system could not wait on the handles (one is no
// handle, or was closed), with its error in GetLastError().
inline constexpr DWORD kWaitQuit = 0xFFFF;
inline constexpr DWORD kWaitFailed = 0xFFFE;
DWORD WaitDispatching(const HANDLE* handles, DWORD count, DWORD timeout);

// The width of this program, and whether the system runs programs of the
// other width too.
int OwnWidth();
int OtherWidth();
bool SystemRunsOtherWidth();

// The folder of this program's file, with its closing backslash.
std::string ProgramFolder();

// The facts of widths for a controller in folder, on this system.
TWidthFacts WidthFactsHere(const std::string& folder);

// What a controller in folder is to do for the choice, on this system.
TWidthPlan PlanWidthsHere(TWidths choice, const std::string& folder);

struct THelper {
  HANDLE Process = nullptr;
  HANDLE Stop = nullptr;
};

// Starts the helper of the other width from folder, with notifications to
// window, and waits until its hook is installed (true) or it ends (false,
// with the one line to report in error). Messages of this thread are
// dispatched while it waits: with a hook installed, the system calls this
// thread for the keys of programs of the other width.
bool StartHelper(const std::string& folder, HWND window, THelper& helper, std::string& error);

// Tells the helper to stop and waits for it (dispatching this thread's
// messages) for at most two seconds, after which it is ended by force.
// Nothing when no helper runs.
void StopHelper(THelper& helper);

}  // namespace klctl
