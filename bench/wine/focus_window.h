// The window of keyloom-bench.exe that holds the keyboard focus, as the
// focused window of a program that the hook loads the library into does.
#pragma once

#include <windows.h>

namespace klbench {

// Creates the window once and gives it the focus; null when it gets none.
HWND FocusWindow();

// Gives the window the focus again; false when it does not get it.
bool TakeFocus(HWND window);

}  // namespace klbench
