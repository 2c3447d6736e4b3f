// keyloom-edit-typing.exe: types into a real editor's text control and reads
// back what each run of keys left there.
//
//   keyloom-edit-typing.exe PROGRAM CLASS CASES
//
// Starts PROGRAM (environment variables in it expanded), finds its window of class CLASS and the text control in it
// (an Edit or a RichEdit control), gives that control the keyboard focus and
// then, for each line of CASES (a file), empties the control, types the
// line's keys with SendInput as a keyboard does and waits until the control
// holds the line's text (up to 15 s), then a little longer for anything late.
// A line of CASES:
//   KEYS | EXPECTED
// KEYS are names separated by spaces: a letter or a digit (that key), ctrl
// (a tap of Ctrl alone), decimal (the keypad decimal key), left; EXPECTED is
// the text, \n a line break (whatever the control stores for one), \t a tab.
// Lines that start with # are comments. The program is ended without saving.
// One line per case on stdout; exit code 0 when every text is the expected
// one, 1 when one differs, 2 when the program could not be driven.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/key_input.h"

namespace {

constexpr DWORD kLimit = 15000;  // longest wait for a window or for a text, ms
constexpr DWORD kSettle = 400;   // how long a text must stay as expected

struct TFound {
  DWORD Process;
  const char* Class;
  HWND Window;
};

BOOL CALLBACK FindMain(HWND window, LPARAM data) {
  auto& found = *reinterpret_cast<TFound*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (process == found.Process && lstrcmpiA(name, found.Class) == 0 && IsWindowVisible(window)) {
    found.Window = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindText(HWND window, LPARAM data) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, "Edit") == 0 || _strnicmp(name, "RichEdit", 8) == 0) {
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
  }
  return TRUE;
}

// The control's text, each line break as one \n however the control stores it.
std::wstring Text(HWND edit) {
  const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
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

std::string Shown(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == L'\n') out += "\\n";
    else if (c == L'\t') out += "\\t";
    else if (c >= 32 && c < 127) out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<unsigned>(c));
  }
  return "\"" + out + "\"";
}

void Send(WORD code, bool up) {
  InjectKey(code, up);
  Sleep(15);
}

// The key of a name, or 0.
WORD KeyOf(const std::string& name) {
  if (name == "ctrl") return VK_CONTROL;
  if (name == "decimal") return VK_DECIMAL;
  if (name == "left") return VK_LEFT;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<WORD>(name[0] - 'a' + 'A');
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return static_cast<WORD>(name[0]);
  return 0;
}

struct TCase {
  std::vector<WORD> Keys;
  std::wstring Expected;
  std::string Line;
};

bool ReadCases(const char* path, std::vector<TCase>& cases) {
  std::ifstream in(path);
  if (!in) {
    std::printf("FAIL cannot read %s\n", path);
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto bar = line.find(" | ");
    if (bar == std::string::npos) {
      std::printf("FAIL no KEYS | EXPECTED in \"%s\"\n", line.c_str());
      return false;
    }
    TCase c;
    c.Line = line;
    std::size_t at = 0;
    const std::string keys = line.substr(0, bar);
    while (at < keys.size()) {
      const auto end = keys.find(' ', at);
      const std::string name = keys.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? keys.size() : end + 1;
      if (name.empty()) continue;
      const WORD key = KeyOf(name);
      if (key == 0) {
        std::printf("FAIL unknown key \"%s\" in \"%s\"\n", name.c_str(), line.c_str());
        return false;
      }
      c.Keys.push_back(key);
    }
    const std::string expected = line.substr(bar + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      char ch = expected[i];
      if (ch == '\\' && i + 1 < expected.size()) {
        const char e = expected[++i];
        ch = e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      c.Expected += static_cast<wchar_t>(static_cast<unsigned char>(ch));
    }
    cases.push_back(c);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: keyloom-edit-typing.exe PROGRAM CLASS CASES\n");
    return 2;
  }
  std::vector<TCase> cases;
  if (!ReadCases(argv[3], cases)) return 2;
  // %ProgramFiles% names the folder of the driver's own width.
  char path[MAX_PATH] = {};
  ExpandEnvironmentStringsA(argv[1], path, sizeof path);
  std::string command = std::string("\"") + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program)) {
    std::printf("FAIL cannot start %s (error %lu)\n", path, GetLastError());
    return 2;
  }
  int code = 2;
  TFound found{program.dwProcessId, argv[2], nullptr};
  HWND edit = nullptr;
  const DWORD begin = GetTickCount();
  while (edit == nullptr && GetTickCount() - begin < kLimit) {
    if (found.Window == nullptr) EnumWindows(FindMain, reinterpret_cast<LPARAM>(&found));
    if (found.Window != nullptr) EnumChildWindows(found.Window, FindText, reinterpret_cast<LPARAM>(&edit));
    if (edit == nullptr) Sleep(50);
  }
  if (edit == nullptr) {
    std::printf("FAIL no %s window with a text control within %lu ms\n", argv[2], kLimit);
  } else {
    char name[64] = {};
    GetClassNameA(edit, name, sizeof name);
    std::printf("ok   %s's window is up, its text control a %s\n", argv[2], name);
    // Xvfb has no window manager: take the foreground and the focus for the
    // program's thread by sharing its input state for a moment.
    const DWORD thread = GetWindowThreadProcessId(found.Window, nullptr);
    AttachThreadInput(GetCurrentThreadId(), thread, TRUE);
    SetForegroundWindow(found.Window);
    SetActiveWindow(found.Window);
    SetFocus(edit);
    const bool focused = GetFocus() == edit;
    AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
    std::printf("%s the text control has the keyboard focus\n", focused ? "ok  " : "FAIL");
    code = focused ? 0 : 1;
    for (const TCase& c : cases) {
      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      for (WORD key : c.Keys) {
        Send(key, false);
        Send(key, true);
      }
      std::wstring got;
      DWORD start = GetTickCount(), same = GetTickCount();
      while (GetTickCount() - start < kLimit) {
        const std::wstring now = Text(edit);
        if (now != got) same = GetTickCount();
        got = now;
        if (got == c.Expected && GetTickCount() - same >= kSettle) break;
        Sleep(20);
      }
      const bool ok = got == c.Expected;
      if (!ok) code = 1;
      std::printf("%s %s: %s%s\n", ok ? "ok  " : "FAIL", c.Line.c_str(), Shown(got).c_str(),
                  ok ? "" : (" (expected " + Shown(c.Expected) + ")").c_str());
      std::fflush(stdout);
    }
  }
  TerminateProcess(program.hProcess, 0);
  WaitForSingleObject(program.hProcess, 5000);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return code;
}
