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
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/editor.h"
#include "tests/wine/key_input.h"

namespace {

constexpr DWORD kLimit = 15000;  // longest wait for a window or for a text, ms
constexpr DWORD kSettle = 400;   // how long a text must stay as expected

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
  TEditor editor;
  int code = 2;
  if (StartEditor(argv[1], argv[2], kLimit, editor)) {
    code = FocusEditor(editor) ? 0 : 1;
    for (const TCase& c : cases) {
      SendMessageW(editor.Text, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      for (WORD key : c.Keys) {
        Send(key, false);
        Send(key, true);
      }
      std::wstring got;
      DWORD start = GetTickCount(), same = GetTickCount();
      while (GetTickCount() - start < kLimit) {
        const std::wstring now = EditorLines(editor);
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
  EndEditor(editor);
  return code;
}
