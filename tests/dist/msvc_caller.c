/* A program compiled for the MSVC target against keyloom32.h, linked with
 * lld-link through the SDK's Keyloom<N>.lib and no C runtime: the link
 * resolves every function as an MSVC caller names it, and under Wine its
 * entry point returns the length byte that GetDllIdentStr writes (15). */
#include <keyloom32.h>

/* Every export referenced, so that the link needs each one. */
void* volatile keyloom_functions[] = {
  (void*)&PrintTargetName, (void*)&SetIniFilePath, (void*)&SetTranslationTable,
  (void*)&SetSomeGlobals,  (void*)&SetKeyboardHook, (void*)&RemoveKeyboardHook,
  (void*)&GetDllIdentStr,  (void*)&ClearMacros,     (void*)&AddMacro,
  (void*)&SetUnicodeTable,
};

int __stdcall entry(void) {
  unsigned char ident[16] = {0};
  GetDllIdentStr(ident);
  return ident[0];
}
