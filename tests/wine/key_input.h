// One key event injected through SendInput as a keyboard gives it: the
// virtual key, its scan code, and the extended-key flag for the keys that
// have it. For the programs of the end-to-end tests.
#pragma once

#include <windows.h>

inline bool IsExtendedKey(WORD code) {
  switch (code) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_RCONTROL: case VK_RMENU: case VK_APPS:
      return true;
    default:
      return false;
  }
}

// The scan code a keyboard gives the key. Wine's layouts map no scan code
// to the keypad's digit keys; those take the codes of a PC keyboard's keypad.
inline WORD ScanCodeOf(WORD code) {
  if (WORD scan = static_cast<WORD>(MapVirtualKeyA(code, MAPVK_VK_TO_VSC))) return scan;
  static const WORD keypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  return code >= VK_NUMPAD0 && code <= VK_NUMPAD9 ? keypad[code - VK_NUMPAD0] : 0;
}

// False when the system refused the event for two seconds. Every key carries
// a scan code, as from a keyboard: a key message without one is taken for one
// the library posted itself, which composes nothing. Wine's server refuses
// injected input for a moment while the input desktop's foreground changes
// hands (seen on a loaded machine right after another program's window
// closed), so a refusal is tried again until the deadline.
inline bool InjectKey(WORD code, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = code;
  input.ki.wScan = ScanCodeOf(code);
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(code) ? KEYEVENTF_EXTENDEDKEY : 0);
  const DWORD start = GetTickCount();
  while (SendInput(1, &input, sizeof input) != 1) {
    if (GetTickCount() - start > 2000) return false;
    Sleep(10);
  }
  return true;
}
