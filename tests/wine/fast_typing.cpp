// keyloom-fast-typing.exe: types fast into a real editor, gestures mixed
// into the text, and checks what the editor holds and which modifiers its
// thread takes as down afterwards.
//
//   keyloom-fast-typing.exe PROGRAM CLASS LINES [MS [ROLL]]
//   keyloom-fast-typing.exe --xdotool LINES
//
// Starts PROGRAM (environment variables in it expanded), gives its text
// control the focus and types LINES times the line of kLine with SendInput,
// one keystroke every MS ms (5 unless given): the text's characters by
// their keys (Shift held around a shifted one, as a typist does), and the
// gestures, each a tap of Ctrl and its keys: pairs whose second key takes
// Shift (- > and u "), one of the Unicode table (l /), one after which the
// user's next keys were lost before (o /), and a character by its code point
// (0 x 2 0 a c Space), and a capital just before a gesture. With ROLL above
// 0, every second line is typed as a fast typist rolls the keys: each key
// goes down while the one before is still held, and comes up ROLL ms after
// the next one went down (see TRoller). Then it waits until the text is the
// expected one (up to 30 s) and stays so, and reads the editor thread's key
// state: Shift, Ctrl and Alt must be up. One line of figures on stdout; exit
// code 0 when the text is exactly the expected one and no modifier is down,
// 1 otherwise, 2 when the editor could not be driven. With MS 0 it types
// nothing and waits for the keys to come from outside (up to 60 s);
// --xdotool prints the xdotool command words that type them so through the
// X display, one a line (xdotool's key names, 5 ms a key).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/editor.h"
#include "tests/wine/key_input.h"

namespace {

constexpr DWORD kLimit = 30000;  // longest wait for the editor and for the text, ms
constexpr DWORD kSettle = 500;   // how long the text must stay as expected

// A part of the line: text typed as it is, or a gesture (Ctrl tapped, then
// Keys) that types Result.
struct TPart {
  const wchar_t* Keys;
  const wchar_t* Result;
  bool Gesture;
};

// One line: about 90 keystrokes, eight gestures.
const TPart kLine[] = {
    {L"gr", nullptr, false}, {L"u\"", L"\u00FC", true}, {L"n ", nullptr, false},
    {L"->", L"\u2192", true}, {L" Smo", nullptr, false}, {L"o/", L"\u00F8", true},
    {L"rrebrod and the Quick brown fox ", nullptr, false}, {L"l/", L"\u0142", true},
    {L"odz ", nullptr, false}, {L"0x20ac ", L"\u20AC", true}, {L"5 voil", nullptr, false},
    {L"a`", L"\u00E0", true}, {L" JUMPS over the lazy dog; ", nullptr, false},
    {L"e'", L"\u00E9", true}, {L"T", nullptr, false}, {L"e'", L"\u00E9", true},
    {L" done\n", nullptr, false},
};

DWORD gStepMs = 5;

void Event(WORD key, bool up, DWORD pause) {
  InjectKey(key, up);
  Sleep(pause);
}

// One keystroke of the character's key, with Shift around it when the
// layout wants it: the whole takes about gStepMs.
void Keystroke(wchar_t c) {
  if (c == L'\n') c = L'\r';
  const SHORT scan = VkKeyScanW(c);
  const WORD key = static_cast<WORD>(scan & 0xFF);
  const bool shift = (scan >> 8) & 1;
  const DWORD half = gStepMs / 2, rest = gStepMs - half;
  if (shift) Event(VK_SHIFT, false, 0);
  Event(key, false, half);
  Event(key, true, shift ? 0 : rest);
  if (shift) Event(VK_SHIFT, true, rest);
}

void CtrlTap() {
  const DWORD half = gStepMs / 2;
  Event(VK_CONTROL, false, half);
  Event(VK_CONTROL, true, gStepMs - half);
}

DWORD gRollMs = 0;

bool IgnoresShift(WORD key) { return key == VK_SPACE || key == VK_RETURN; }

// The keys as a fast typist rolls them, one keystroke every gStepMs: the
// next key goes down while the last one is still held, which comes up
// gRollMs later. Shift goes down while the last key is still held and comes
// up just before the next key that takes none goes down, or just after it
// where that key types the same either way (Space, Enter). The Ctrl tap
// alone is typed clean (any key's event between its press and release ends
// a tap), and a Shift held from a capital just before it comes up after the
// tap, inside the sequence. A gesture's keys roll into each other, or, in
// the lines typed with OneByOne, each comes up before the next goes down, as
// when a typist seeks a key; either way its last key is still down as the
// text after it goes down, so that no key-up but Shift's comes between.
struct TRoller {
  WORD Held = 0;  // the key still down, 0 for none
  bool Shift = false;
  bool OneByOne = false;  // a gesture's keys do not roll into each other

  void LetGo(DWORD pause) {
    if (Held != 0) Event(Held, true, pause);
    else Sleep(pause);
    Held = 0;
  }

  // The key of c; inGesture: a gesture's key after its first.
  void Key(wchar_t c, bool inGesture) {
    if (c == L'\n') c = L'\r';
    const SHORT scan = VkKeyScanW(c);
    const WORD key = static_cast<WORD>(scan & 0xFF);
    const bool shift = (scan >> 8) & 1;
    // A doubled letter's key comes up before it goes down again.
    if (key == Held || (inGesture && OneByOne)) LetGo(0);
    if (shift && !Shift) Event(VK_SHIFT, false, 0);
    const bool lateShift = Shift && !shift && IgnoresShift(key);
    if (Shift && !shift && !lateShift) Event(VK_SHIFT, true, 0);
    Shift = shift;
    Event(key, false, gRollMs);
    if (lateShift) Event(VK_SHIFT, true, 0);
    LetGo(gStepMs - gRollMs);
    Held = key;
  }

  void CtrlTap() {
    const DWORD half = gStepMs / 2;
    LetGo(0);
    Event(VK_CONTROL, false, half);
    Event(VK_CONTROL, true, 0);
    if (Shift) Event(VK_SHIFT, true, 0);
    Shift = false;
    Sleep(gStepMs - half);
  }

  void End() {
    LetGo(0);
    if (Shift) Event(VK_SHIFT, true, 0);
    Shift = false;
  }
};

bool IsRolled(int line) { return gRollMs > 0 && line % 2 == 1; }
bool IsOneByOne(int line) { return line % 4 == 3; }

const char* HowTyped(int line) {
  if (!IsRolled(line)) return "plain";
  return IsOneByOne(line) ? "rolled, a gesture's keys one by one" : "rolled";
}

// The text's lines, each without its line break.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(L'\n', from)) != std::wstring::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

std::string Shown(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == L'\n') out += "\\n";
    else if (c >= 32 && c < 127) out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<unsigned>(c));
  }
  return out;
}

// The modifiers the editor's thread takes as down, by name; empty when none.
std::string ModifiersDown(const TEditor& editor) {
  const DWORD editorThread = GetWindowThreadProcessId(editor.Text, nullptr);
  BYTE state[256] = {};
  // Attached, the two threads share one key state: the editor's.
  const bool attached = AttachThreadInput(GetCurrentThreadId(), editorThread, TRUE) != FALSE;
  GetKeyboardState(state);
  if (attached) AttachThreadInput(GetCurrentThreadId(), editorThread, FALSE);
  std::string down;
  const struct {
    int Key;
    const char* Name;
  } modifiers[] = {{VK_SHIFT, "Shift"}, {VK_LSHIFT, "LShift"}, {VK_RSHIFT, "RShift"}, {VK_CONTROL, "Ctrl"},
                   {VK_LCONTROL, "LCtrl"}, {VK_MENU, "Alt"}, {VK_RMENU, "AltGr"}};
  for (const auto& m : modifiers) {
    if (state[m.Key] & 0x80) down += std::string(down.empty() ? "" : " ") + m.Name;
    if (GetAsyncKeyState(m.Key) & 0x8000) down += std::string(down.empty() ? "" : " ") + m.Name + " (async)";
  }
  return down;
}

}  // namespace

// The X keysym name of an ASCII character, for xdotool key.
std::string KeysymOf(wchar_t c) {
  switch (c) {
    case L' ': return "space";
    case L'\n': return "Return";
    case L'"': return "quotedbl";
    case L'\'': return "apostrophe";
    case L'`': return "grave";
    case L'-': return "minus";
    case L'>': return "shift+period";  // typed as a keyboard does (a lone greater sign has a key of its own)
    case L'/': return "slash";
    case L';': return "semicolon";
    default: return std::string(1, static_cast<char>(c));
  }
}

int PrintXdotool(int lines) {
  std::printf("key\n--delay\n5\n");
  for (int i = 0; i < lines; ++i)
    for (const TPart& part : kLine) {
      if (part.Gesture) std::printf("ctrl\n");
      for (const wchar_t* c = part.Keys; *c != 0; ++c) {
        std::string name = KeysymOf(*c);
        if (*c == L'"') name = "shift+apostrophe";
        else if (*c >= L'A' && *c <= L'Z') name = "shift+" + std::string(1, static_cast<char>(*c - L'A' + L'a'));
        std::printf("%s\n", name.c_str());
      }
    }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--xdotool") return PrintXdotool(std::atoi(argv[2]));
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: keyloom-fast-typing.exe PROGRAM CLASS LINES [MS [ROLL]]\n");
    return 2;
  }
  const int lines = std::atoi(argv[3]);
  if (argc >= 5) gStepMs = static_cast<DWORD>(std::atoi(argv[4]));
  if (argc == 6) gRollMs = static_cast<DWORD>(std::atoi(argv[5]));
  if (gRollMs >= gStepMs && gRollMs > 0) {
    std::fprintf(stderr, "keyloom-fast-typing.exe: ROLL must be shorter than MS\n");
    return 2;
  }
  std::wstring expected;
  int keystrokes = 0, gestures = 0;
  for (int i = 0; i < lines; ++i)
    for (const TPart& part : kLine) {
      expected += part.Gesture ? part.Result : part.Keys;
      keystrokes += static_cast<int>(wcslen(part.Keys)) + (part.Gesture ? 1 : 0);
      gestures += part.Gesture ? 1 : 0;
    }
  TEditor editor;
  if (!StartEditor(argv[1], argv[2], kLimit, editor)) return 2;
  int code = 1;
  if (FocusEditor(editor)) {
    std::fflush(stdout);
    timeBeginPeriod(1);
    const DWORD began = GetTickCount();
    TRoller roller;
    for (int i = 0; gStepMs > 0 && i < lines; ++i) {
      const bool rolled = IsRolled(i);
      roller.OneByOne = IsOneByOne(i);
      for (const TPart& part : kLine) {
        if (part.Gesture) rolled ? roller.CtrlTap() : CtrlTap();
        for (const wchar_t* c = part.Keys; *c != 0; ++c)
          rolled ? roller.Key(*c, part.Gesture && c != part.Keys) : Keystroke(*c);
      }
      roller.End();  // the line's last key (Enter) comes up before a plain line
    }
    const DWORD typed = GetTickCount() - began;
    timeEndPeriod(1);
    std::wstring got;
    const DWORD limit = gStepMs > 0 ? kLimit : 2 * kLimit;
    for (DWORD start = GetTickCount(), same = start; GetTickCount() - start < limit; Sleep(20)) {
      const std::wstring now = EditorLines(editor);
      if (now != got) same = GetTickCount();
      got = now;
      if (got == expected && GetTickCount() - same >= kSettle) break;
      if (got.size() >= expected.size() && GetTickCount() - same >= 2 * kSettle) break;  // it will not come right
    }
    const std::string down = ModifiersDown(editor);
    if (gStepMs > 0)
      std::printf("%d keystrokes, %d gestures, typed in %lu ms (%.1f ms a keystroke), %d of %d lines rolled by %lu ms\n",
                  keystrokes, gestures, typed, static_cast<double>(typed) / keystrokes, gRollMs > 0 ? lines / 2 : 0,
                  lines, gRollMs);
    else
      std::printf("%d keystrokes, %d gestures, typed from outside\n", keystrokes, gestures);
    if (got != expected) {
      // Line by line, as typed: each line's text begins after an Enter,
      // which lets a line's losses be told from the next one's.
      const std::vector<std::wstring> gotLines = SplitLines(got), expectedLines = SplitLines(expected);
      int differ = 0;
      for (std::size_t i = 0; i < expectedLines.size(); ++i)
        differ += i >= gotLines.size() || gotLines[i] != expectedLines[i] ? 1 : 0;
      std::printf("FAIL the text differs in %d of %d lines (%zu characters, %zu expected):\n", differ, lines, got.size(),
                  expected.size());
      for (std::size_t i = 0; i < expectedLines.size() || i < gotLines.size(); ++i) {
        const std::wstring g = i < gotLines.size() ? gotLines[i] : L"", e = i < expectedLines.size() ? expectedLines[i] : L"";
        if (g == e) continue;
        std::printf("  line %zu (%s):\n    got      %s\n    expected %s\n", i + 1, HowTyped(static_cast<int>(i)),
                    Shown(g).c_str(), Shown(e).c_str());
      }
      std::printf("  the editor takes as down: %s\n", down.empty() ? "no modifier" : down.c_str());
    } else if (!down.empty()) {
      std::printf("FAIL the text is as expected, but the editor takes as down: %s\n", down.c_str());
    } else {
      std::printf("ok   the text is exactly as expected (%zu characters), no modifier down\n", expected.size());
      code = 0;
    }
  } else {
    std::printf("FAIL the editor's text control did not take the focus\n");
  }
  EndEditor(editor);
  return code;
}
