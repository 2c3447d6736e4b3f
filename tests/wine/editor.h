// An editor program of the system's own (Notepad, WordPad) for the
// end-to-end tests: started, its text control found and given the keyboard
// focus, its text read back, and ended without saving.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

struct TEditor {
  PROCESS_INFORMATION Process{};
  HWND Window = nullptr;  // the main window, of the class asked for
  HWND Text = nullptr;    // its Edit or RichEdit control
};

namespace editor_detail {

struct TFound {
  DWORD Process;
  const char* Class;
  HWND Window;
};

inline BOOL CALLBACK FindMain(HWND window, LPARAM data) {
  auto& found = *reinterpret_cast<TFound*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  bool named = false;
  if (found.Class != nullptr) {
    named = lstrcmpiA(name, found.Class) == 0;
  } else {
    for (const char* editor : {"Notepad", "WORDPADTOP", "WordPadClass"}) named = named || lstrcmpiA(name, editor) == 0;
  }
  if (process == found.Process && named && IsWindowVisible(window)) {
    found.Window = window;
    return FALSE;
  }
  return TRUE;
}

inline BOOL CALLBACK FindText(HWND window, LPARAM data) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, "Edit") == 0 || _strnicmp(name, "RichEdit", 8) == 0) {
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace editor_detail

// Starts program (environment variables in it expanded: %ProgramFiles% names
// the folder of the caller's width) and waits up to limit ms for its window
// of windowClass (null: Notepad's or WordPad's) with a text control. Prints
// what failed; false then.
inline bool StartEditor(const char* program, const char* windowClass, DWORD limit, TEditor& editor) {
  char path[MAX_PATH] = {};
  ExpandEnvironmentStringsA(program, path, sizeof path);
  std::string command = std::string("\"") + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &editor.Process)) {
    std::printf("FAIL cannot start %s (error %lu)\n", path, GetLastError());
    return false;
  }
  editor_detail::TFound found{editor.Process.dwProcessId, windowClass, nullptr};
  const DWORD begin = GetTickCount();
  while (editor.Text == nullptr && GetTickCount() - begin < limit) {
    if (found.Window == nullptr) EnumWindows(editor_detail::FindMain, reinterpret_cast<LPARAM>(&found));
    if (found.Window != nullptr)
      EnumChildWindows(found.Window, editor_detail::FindText, reinterpret_cast<LPARAM>(&editor.Text));
    if (editor.Text == nullptr) Sleep(50);
  }
  editor.Window = found.Window;
  if (editor.Text == nullptr) {
    std::printf("FAIL no %s window with a text control within %lu ms\n", windowClass ? windowClass : "editor", limit);
    return false;
  }
  char name[64] = {};
  GetClassNameA(editor.Text, name, sizeof name);
  GetClassNameA(editor.Window, path, sizeof path);
  std::printf("ok   %s's window is up, its text control a %s\n", path, name);
  return true;
}

// Xvfb has no window manager: takes the foreground and the focus for the
// editor's thread by sharing its input state for a moment.
inline bool FocusEditor(const TEditor& editor) {
  const DWORD thread = GetWindowThreadProcessId(editor.Window, nullptr);
  AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
  SetForegroundWindow(editor.Window);
  SetActiveWindow(editor.Window);
  SetFocus(editor.Text);
  const bool focused = GetFocus() == editor.Text;
  AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
  std::printf("%s the text control has the keyboard focus\n", focused ? "ok  " : "FAIL");
  return focused;
}

// The text control's text as UTF-16.
inline std::wstring EditorText(const TEditor& editor) {
  const LRESULT length = SendMessageW(editor.Text, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(editor.Text, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// The control's text, each line break as one \n however the control stores it.
inline std::wstring EditorLines(const TEditor& editor) {
  const std::wstring text = EditorText(editor);
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r') {
      out += text[i];
    } else {
      out += L'\n';
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    }
  }
  return out;
}

// Ends the editor without saving.
inline void EndEditor(TEditor& editor) {
  if (editor.Process.hProcess == nullptr) return;
  TerminateProcess(editor.Process.hProcess, 0);
  WaitForSingleObject(editor.Process.hProcess, 5000);
  CloseHandle(editor.Process.hThread);
  CloseHandle(editor.Process.hProcess);
  editor.Process = {};
}
