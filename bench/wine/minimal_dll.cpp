// MinimalDll.dll: the smallest library that does what Keyloom32.dll does for
// an ordinary key, built with the same compiler, runtime and link options. It
// is the yardstick of the Wine benchmarks: what loading any such DLL costs,
// and what Wine's calling of any keyboard hook costs, so that what Keyloom32
// adds shows as the difference.
#include <windows.h>

namespace {

HINSTANCE Instance = nullptr;
HHOOK Hook = nullptr;

// Lets every key through without calling the next hook, as Keyloom32 does
// for a key outside a sequence.
LRESULT CALLBACK MinimalHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code != HC_ACTION) return CallNextHookEx(Hook, code, wParam, lParam);
  return 0;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) Instance = instance;
  return TRUE;
}

// Installed for all threads, from this module, as Keyloom32 installs its own.
__declspec(dllexport) BOOL MinimalInstallHook() {
  Hook = SetWindowsHookExA(WH_KEYBOARD, MinimalHookProc, Instance, 0);
  return Hook != nullptr;
}

__declspec(dllexport) BOOL MinimalRemoveHook() {
  BOOL removed = UnhookWindowsHookEx(Hook);
  Hook = nullptr;
  return removed;
}

__declspec(dllexport) HOOKPROC MinimalHookProcedure() { return MinimalHookProc; }

}  // extern "C"
