/*
 * Creates one visible top-level window and asks for the focus until the system reports it as both
 * foreground and focused, dispatching pending messages between tries.
 */
#include "bench/wine/focus_window.h"

namespace klbench {

bool TakeFocus(HWND window) {
  // Each failed try ends in a 10 ms sleep, so giving up takes at least a second.
  for (int i = 0; i < 100; ++i) {
    if (GetForegroundWindow() == window && GetFocus() == window) return true;
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  return false;
}

HWND FocusWindow() {
  // Runs once; a failed creation stays null for later calls.
  static HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KeyloomBenchWindow";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "keyloom-bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 120,
                           nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return window != nullptr && TakeFocus(window) ? window : nullptr;
}

}  // namespace klbench
