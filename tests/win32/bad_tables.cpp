// A DLL whose tables are wrong on purpose, so that the checker of
// Keyloom32.dll's tables shows it finds each kind of fault: an import from a
// library the hook may not pull into every process, an export at the wrong
// ordinal, one that leaves its arguments to the caller, one exported under its
// decorated name, missing exports and no version resource.
#include <windows.h>

extern "C" {

void __stdcall PrintTargetName(void) {}
void __stdcall SetIniFilePath(const char*) {}
int __cdecl SetKeyboardHook(void* window) { return window ? 0 : 603; }
int __stdcall SetTranslationTable(const char* table) {
  char user[64];
  DWORD size = sizeof user;
  return table != nullptr && GetUserNameA(user, &size);
}

}  // extern "C"
