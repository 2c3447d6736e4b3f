/* A minimal controlling program: it gives the library a table of two pairs,
 * installs the hook and prints each notification, until the pair H H is
 * typed or Ctrl+C is pressed. Tap Ctrl, then e ' in any program for an e
 * with an acute accent, or a ` for an a with a grave accent. */
#include <stdio.h>
#include <windows.h>

#include <keyloom32.h>

static DWORD main_thread;

static BOOL WINAPI on_console_event(DWORD event) {
  (void)event;
  PostThreadMessageA(main_thread, WM_QUIT, 0, 0);
  return TRUE;
}

int main(void) {
  /* Characters of the ANSI code page: 0xE9 and 0xE0 in Windows-1252. */
  static const char table[] = "e'\xe9" "a`\xe0";
  TSomeGlobals options = {0};
  unsigned char ident[16];
  HWND window;
  MSG message;

  GetDllIdentStr(ident);
  printf("library %.*s\n", ident[0], (const char*)ident + 1);

  /* The notifications are posted to a window; a message-only one will do. */
  window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  main_thread = GetCurrentThreadId();
  SetConsoleCtrlHandler(on_console_event, TRUE);

  SetIniFilePath(NULL);
  SetTranslationTable(table);
  options.AllowReversed = 1;
  SetSomeGlobals(&options);
  ClearMacros();
  if (window == NULL || SetKeyboardHook(window) != 0) {
    fprintf(stderr, "the keyboard hook could not be installed\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (message.hwnd == window && message.message == WM_USER) {
      printf("notification %u\n", (unsigned)message.wParam);
      fflush(stdout);
      if (message.wParam == KEYLOOM_NC_COMMAND_HH) break;
    }
    DispatchMessageA(&message);
  }

  RemoveKeyboardHook();
  printf("stopped\n");
  return 0;
}
