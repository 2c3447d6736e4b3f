#include "control_window.h"

#include <string>

#include "console.h"
#include "controller/library/library.h"
#include "include/keyloom32.h"

namespace klctl {
namespace {

void (*ReloadHandler)() = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER: {
      const char* name = NotificationName(wParam);
      PrintLine(name != nullptr ? name : "notification " + std::to_string(wParam));
      return 0;
    }
    case kReloadMessage:
      if (ReloadHandler != nullptr) ReloadHandler();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateControlWindow(void (*onReload)()) {
  // Stored before the window exists, so no reload message can arrive ahead of its handler.
  ReloadHandler = onReload;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassA(&windowClass) == 0) return nullptr;
  return CreateWindowExA(0, kWindowClass, "keyloom-ctl", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

void RunMessageLoop() {
  MSG message;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop for both.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace klctl
