// The low-level path on Windows (low_level_path.h has its logic): a thread
// that installs WH_KEYBOARD_LL and does nothing but pump messages, a
// classifier thread that looks at each new foreground window, a playback
// thread that types the queued steps (playback.h: SendInput with the path's
// tag, or the console writer for a console), and a watchdog that installs the
// hook again when the system has removed it. Written once for keyloom-ctl
// and keyloom.exe.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controller/config/low_level_mode.h"

namespace klctl {

struct TLowLevelStart {
  TLowLevelMode Mode = TLowLevelMode::mAuto;
  HWND NotifyWindow = nullptr;      // the controller's window, for the machine's notifications
  std::string ConsoleWriter;        // the program that writes into consoles (keyloom-ctl.exe), full path
  // Called on the hook's thread, once, the first time the watchdog finds the
  // hook removed and installs it again.
  std::function<void()> OnReinstalled;
  // Called on the playback thread, once, the first time the system refuses
  // input that the path types (a window above the controller's integrity).
  std::function<void()> OnRefused;
};

// Starts the path (mode auto or all) over the library's shared block, which
// the library must have made already; in mode all it also fills what
// SetKeyboardHook would (the key table from this thread's layout, the
// notification window). False with the reason in error.
bool StartLowLevelHook(const TLowLevelStart& start, std::string& error);

// Removes the hook, ends both threads and the console writer. Nothing when
// none runs.
void StopLowLevelHook();

// After the settings were handed to the library again: every window is
// classified anew (its Compatibility value may have changed).
void ReloadLowLevelHook();

// Whether the watchdog has installed the hook again since the start.
bool LowLevelHookReinstalled();

// The line that says how the path runs: "low-level path: auto (consoles,
// sandboxed programs and the programs listed with 4)" and the like.
std::string LowLevelLine(TLowLevelMode mode);

// keyloom-ctl --console-writer (console_writer.cpp): reads the requests of
// the playback thread on standard input and writes their key records into
// the consoles they name, answering each on standard output. Returns the
// program's exit code.
int RunConsoleWriter();
inline constexpr const char* kConsoleWriterOption = "--console-writer";
inline constexpr const char* kConsoleWriterProgram = "keyloom-ctl.exe";  // in the program folder

}  // namespace klctl
