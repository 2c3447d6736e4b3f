// The program's hidden window: it receives the library's notifications and
// the requests of the console side, all on the main thread.
#pragma once

#include <windows.h>

namespace klctl {

// Tests find the window by this class name and post WM_CLOSE to it.
inline constexpr char kWindowClass[] = "KeyloomCtlWindow";

// Posted by the console side: re-read the settings and apply them again.
inline constexpr UINT kReloadMessage = WM_APP + 1;

// Creates the window, a hidden top-level one (FindWindow does not see
// message-only windows). onReload runs on the window's thread.
HWND CreateControlWindow(void (*onReload)());

// Dispatches messages until the window is closed.
void RunMessageLoop();

}  // namespace klctl
