// keyloom-notepad.exe: composes into a real Notepad and reads back its text.
//
//   keyloom-notepad.exe NOTEPAD.EXE EXPECTED [--library|--no-library]
//
// Starts NOTEPAD.EXE, gives its edit control the keyboard focus, and types
// with SendInput, as a user would, one compose gesture after another: Ctrl
// tapped alone, then two keys. The gestures are those of the pairs e ' (the
// translation table's é) and l /, = o, - > and = / (the Unicode table's ł, ő,
// → and ≠). The edit control's text is then read as UTF-16 and compared with
// EXPECTED, a list of code points in hex ("e9 142 151 2192 2260"). Notepad is
// ended without saving. One line per step on stdout; exit code 0 when the
// text is the expected one, 1 when it differs, 2 when Notepad could not be
// driven. NOTEPAD.EXE may also be WordPad, whose rich edit control is read
// alike. With --library the library must have been loaded into the program,
// with --no-library it must not (a module list of the program's process,
// taken after the typing).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/wine/editor.h"
#include "tests/wine/key_input.h"

namespace {

constexpr DWORD kLimit = 20000;  // longest wait for a window or for text, ms

struct TKey {
  WORD Code;
  bool Shift;
};

void Send(WORD code, bool up) {
  InjectKey(code, up);
  Sleep(15);
}

void Tap(TKey key) {
  if (key.Shift) Send(VK_SHIFT, false);
  Send(key.Code, false);
  Send(key.Code, true);
  if (key.Shift) Send(VK_SHIFT, true);
}

std::string CodePoints(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    char part[16];
    std::snprintf(part, sizeof part, "%s%x", out.empty() ? "" : " ", cp);
    out += part;
  }
  return out;
}

// Whether a module named Keyloom*.dll is loaded in the process.
bool HasLibrary(DWORD process) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  bool found = false;
  for (BOOL ok = Module32First(snapshot, &module); ok && !found; ok = Module32Next(snapshot, &module))
    found = _strnicmp(module.szModule, "Keyloom", 7) == 0;
  CloseHandle(snapshot);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const char* library = nullptr;  // --library or --no-library
  bool usage = argc < 3;
  for (int i = 3; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--library") == 0 || std::strcmp(argv[i], "--no-library") == 0) {
      library = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: keyloom-notepad.exe NOTEPAD.EXE EXPECTED [--library|--no-library]\n");
    return 2;
  }
  const std::string expected = argv[2];
  TEditor notepad;
  int code = 2;
  if (StartEditor(argv[1], nullptr, kLimit, notepad)) {
    FocusEditor(notepad);
    const std::pair<TKey, TKey> gestures[] = {
        {{'E', false}, {VK_OEM_7, false}},       // e '  -> é, the translation table
        {{'L', false}, {VK_OEM_2, false}},       // l /  -> ł
        {{VK_OEM_PLUS, false}, {'O', false}},    // = o  -> ő
        {{VK_OEM_MINUS, false}, {VK_OEM_PERIOD, true}},  // - >  -> →
        {{VK_OEM_PLUS, false}, {VK_OEM_2, false}},       // = /  -> ≠
    };
    std::size_t typed = 0;
    for (const auto& [first, second] : gestures) {
      Send(VK_CONTROL, false);
      Send(VK_CONTROL, true);
      Tap(first);
      Tap(second);
      ++typed;
      const DWORD start = GetTickCount();
      while (EditorText(notepad).size() < typed && GetTickCount() - start < kLimit) Sleep(20);
    }
    Sleep(300);  // anything that arrives late
    for (const DWORD start = GetTickCount(); CodePoints(EditorText(notepad)) != expected && GetTickCount() - start < 5000;)
      Sleep(50);
    const std::string got = CodePoints(EditorText(notepad));
    code = got == expected ? 0 : 1;
    std::printf("%s Notepad's text is %s (expected %s)\n", code == 0 ? "ok  " : "FAIL", got.c_str(), expected.c_str());
    if (library != nullptr) {
      const bool want = std::strcmp(library, "--library") == 0, has = HasLibrary(notepad.Process.dwProcessId);
      std::printf("%s the library is %sloaded in the program\n", want == has ? "ok  " : "FAIL", has ? "" : "not ");
      if (want != has) code = 1;
    }
  }
  EndEditor(notepad);
  return code;
}
