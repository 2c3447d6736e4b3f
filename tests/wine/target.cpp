// keyloom-target.exe: a window that types into itself from a script and
// records what reaches it.
//
//   keyloom-target.exe [--pos X,Y] [--size W,H] [--title TEXT] [--signals DIR] [--start-after NAME]
//                      [--unicode] [--class NAME] SCRIPT
//
// The window records every WM_KEYDOWN, WM_KEYUP and WM_CHAR its window
// procedure receives, one flushed line each on stdout:
//
//   <ms since start> <message> <wParam, 2 hex digits> <lParam, 8 hex digits>
//
// With --unicode the window is a Unicode window: Windows converts the ANSI
// characters posted to it from the ANSI code page, and WM_CHAR carries the
// UTF-16 code (e9 for é, 142 for ł), which shows what a user of that code
// page sees. With --class the window's class is NAME (that of another
// program's window, for the controller to take it for that program's).
//
// and draws the characters it received in a large font. A second thread runs
// the script: it takes the foreground and the focus, types with SendInput and
// waits for what the window receives, so the keyboard hook of Keyloom32.dll
// sees the keystrokes exactly as it sees a user's. Lines that are no message
// start with "#" (diagnostics) or "--" (the script's own echo lines).
//
// The window appears without taking the foreground, so that a second target
// starting up does not take the keyboard from one that is typing; the script
// takes it with "focus". With --start-after the script starts only once the
// signal file NAME exists (a runner that starts several targets creates it
// when all their windows are up, which each reports with "# window"). After
// the last line the target waits until 300 ms pass without a message, so
// that whatever arrives late is recorded too.
//
// Script commands, one a line; "#" starts a comment:
//   focus               take the foreground and the keyboard focus
//   ctrl                tap Ctrl alone
//   tap KEY...          press and release each key in turn
//   down KEY / up KEY   press or release one key
//   type TEXT           tap the keys of letters, digits and spaces (Shift for capitals)
//   pause MS            sleep
//   wait N              until N key and character messages have arrived in all
//   chars N             until N characters (WM_CHAR) have arrived in all
//   keys N              until N key messages from the keyboard have arrived in all
//                       (those with a scan code: the library's own posts carry none)
//   idle MS             until MS milliseconds pass with no message
//   signal NAME         create the file NAME in the signal directory
//   await NAME          wait until the file NAME exists there
//   translate on|off    TranslateMessage in the message loop (default off, so
//                       the record shows exactly what was posted or delivered)
//   gap MS              pause between two injected key events (default 15)
//   timeout MS          longest wait of wait, chars, keys, idle, await and gone (default 20000)
//   echo TEXT           write "-- TEXT" to the record
//   close CLASS         post WM_CLOSE to the top-level window of that class
//   gone CLASS          wait until no top-level window of that class exists
// KEY is a letter, a digit, a name (ctrl shift space esc enter tab back
// decimal quote grave comma period minus equals slash semicolon numpad0..9
// f1..f12 left right up down) or a code in hex (0x6E).
// The exit code is 0 when the script ran to its end, 2 when a wait timed out,
// 3 for a script error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/key_input.h"

namespace {

constexpr UINT WM_APP_FOCUS = WM_APP + 1;
constexpr UINT WM_APP_DONE = WM_APP + 3;

HWND Window = nullptr;
HFONT BigFont = nullptr;
HFONT SmallFont = nullptr;
CRITICAL_SECTION LogLock;
LARGE_INTEGER Start, Frequency;
volatile LONG Messages = 0;
volatile LONG Chars = 0;
volatile LONG Keys = 0;
volatile LONG LastMessageTick = 0;
volatile LONG Translate = 0;
int ExitCode = 0;
bool Unicode = false;
std::wstring Received;  // characters received, drawn in the window (UI thread only)
std::string Signals = ".";
std::string ScriptPath;
std::string StartAfter;
std::string Title = "keyloom-target";
std::string ClassName = "KeyloomTargetWindow";

long Elapsed() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<long>((now.QuadPart - Start.QuadPart) * 1000 / Frequency.QuadPart);
}

void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  EnterCriticalSection(&LogLock);
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  LeaveCriticalSection(&LogLock);
}

void Fail(int code, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Log("# %s", line);
  std::fprintf(stderr, "keyloom-target: %s\n", line);
  std::fflush(stderr);
  ExitCode = code;
}

const char* MessageName(UINT message) {
  switch (message) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    default: return nullptr;
  }
}

void Record(UINT message, WPARAM wParam, LPARAM lParam) {
  Log("%ld %s %02x %08lx", Elapsed(), MessageName(message), static_cast<unsigned>(wParam & 0xFFFF),
      static_cast<unsigned long>(lParam));
  InterlockedExchange(&LastMessageTick, static_cast<LONG>(GetTickCount()));
  InterlockedIncrement(&Messages);
  if (message != WM_CHAR) {
    if ((lParam >> 16) & 0xFF) InterlockedIncrement(&Keys);
    return;
  }
  InterlockedIncrement(&Chars);
  wchar_t c = static_cast<wchar_t>(wParam);
  if (!Unicode) {
    char byte = static_cast<char>(wParam);
    MultiByteToWideChar(CP_ACP, 0, &byte, 1, &c, 1);
  }
  if (c == 8) {
    if (!Received.empty()) Received.pop_back();
  } else if (c == 13) {
    Received += L'\n';
  } else if (c >= 32) {
    Received += c;
  }
  InvalidateRect(Window, nullptr, TRUE);
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT area;
  GetClientRect(window, &area);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  RECT caption = area;
  caption.left += 12;
  caption.top += 8;
  SelectObject(dc, SmallFont);
  SetTextColor(dc, RGB(90, 90, 90));
  DrawTextA(dc, Title.c_str(), -1, &caption, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  RECT text = area;
  text.left += 12;
  text.top += 40;
  text.right -= 12;
  SelectObject(dc, BigFont);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, Received.c_str(), static_cast<int>(Received.size()), &text, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  EndPaint(window, &ps);
}

// Runs on the window's thread: SetFocus acts only on windows of the calling
// thread. Xvfb has no window manager, so nothing else hands the focus over.
LRESULT TakeFocus(HWND window) {
  SetForegroundWindow(window);
  SetActiveWindow(window);
  SetFocus(window);
  return GetForegroundWindow() == window && GetFocus() == window;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      Record(message, wParam, lParam);
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_APP_FOCUS:
      return TakeFocus(window);
    case WM_APP_DONE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return Unicode ? DefWindowProcW(window, message, wParam, lParam)
                     : DefWindowProcA(window, message, wParam, lParam);
  }
}

// Key names of the script.
struct TKeyName {
  const char* Name;
  WORD Code;
};

constexpr TKeyName KeyNames[] = {
    {"ctrl", VK_CONTROL}, {"shift", VK_SHIFT},        {"space", VK_SPACE},   {"esc", VK_ESCAPE},
    {"enter", VK_RETURN}, {"tab", VK_TAB},            {"back", VK_BACK},     {"decimal", VK_DECIMAL},
    {"quote", VK_OEM_7},  {"grave", VK_OEM_3},        {"comma", VK_OEM_COMMA}, {"period", VK_OEM_PERIOD},
    {"minus", VK_OEM_MINUS}, {"equals", VK_OEM_PLUS}, {"slash", VK_OEM_2},   {"semicolon", VK_OEM_1},
    {"left", VK_LEFT},    {"right", VK_RIGHT},        {"up", VK_UP},         {"down", VK_DOWN},
    {"capslock", VK_CAPITAL}, {"numlock", VK_NUMLOCK},
    {"rctrl", VK_RCONTROL}, {"ralt", VK_RMENU},       {"apps", VK_APPS},     {"pause", VK_PAUSE},
    {"scrolllock", VK_SCROLL}, {"insert", VK_INSERT},
};

bool ParseKey(const std::string& word, WORD& code) {
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    code = static_cast<WORD>(std::toupper(static_cast<unsigned char>(word[0])));
    return true;
  }
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    char* end = nullptr;
    unsigned long value = std::strtoul(word.c_str() + 2, &end, 16);
    if (*end != 0 || value == 0 || value > 0xFE) return false;
    code = static_cast<WORD>(value);
    return true;
  }
  for (const TKeyName& key : KeyNames) {
    if (word == key.Name) {
      code = key.Code;
      return true;
    }
  }
  if (word.rfind("numpad", 0) == 0 && word.size() == 7 && std::isdigit(static_cast<unsigned char>(word[6]))) {
    code = static_cast<WORD>(VK_NUMPAD0 + (word[6] - '0'));
    return true;
  }
  if (word.size() >= 2 && word[0] == 'f' && std::isdigit(static_cast<unsigned char>(word[1]))) {
    int n = std::atoi(word.c_str() + 1);
    if (n >= 1 && n <= 12) {
      code = static_cast<WORD>(VK_F1 + n - 1);
      return true;
    }
  }
  return false;
}

DWORD KeyGap = 15;
DWORD WaitLimit = 20000;

void SendKeyEvent(WORD code, bool up) {
  if (!InjectKey(code, up)) Fail(3, "SendInput failed for key %02x", code);
  Sleep(KeyGap);
}

void TapKey(WORD code) {
  SendKeyEvent(code, false);
  SendKeyEvent(code, true);
}

// Waits until the condition holds; false after WaitLimit milliseconds.
template <typename TCondition>
bool WaitFor(TCondition condition) {
  const DWORD begin = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - begin > WaitLimit) return false;
    Sleep(5);
  }
  return true;
}

std::string SignalPath(const std::string& name) { return Signals + "\\" + name; }

bool Focus() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (SendMessageA(Window, WM_APP_FOCUS, 0, 0)) return true;
    Sleep(25);
  }
  return false;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Runs one script line; false stops the script (ExitCode says why).
bool RunLine(const std::string& line, int number) {
  std::vector<std::string> words = Words(line);
  if (words.empty() || words[0][0] == '#') return true;
  const std::string& command = words[0];
  std::string rest;
  if (std::size_t at = line.find(command); at != std::string::npos) {
    rest = line.substr(at + command.size());
    std::size_t first = rest.find_first_not_of(" \t");
    rest = first == std::string::npos ? std::string() : rest.substr(first);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
  }
  auto number_arg = [&](long& value) {
    if (words.size() != 2) return false;
    char* end = nullptr;
    value = std::strtol(words[1].c_str(), &end, 10);
    return *end == 0 && value >= 0;
  };
  auto error = [&](const char* what) {
    Fail(3, "script line %d: %s: %s", number, what, line.c_str());
    return false;
  };
  long n = 0;
  if (command == "focus") {
    if (!Focus()) {
      Fail(2, "line %d: the window did not get the foreground and the focus", number);
      return false;
    }
  } else if (command == "ctrl") {
    TapKey(VK_CONTROL);
  } else if (command == "tap" || command == "down" || command == "up") {
    if (words.size() < 2 || (command != "tap" && words.size() != 2)) return error("expected a key");
    for (std::size_t i = 1; i < words.size(); ++i) {
      WORD code = 0;
      if (!ParseKey(words[i], code)) return error("unknown key");
      if (command == "tap") TapKey(code);
      else SendKeyEvent(code, command == "up");
    }
  } else if (command == "type") {
    for (char c : rest) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == ' ') {
        TapKey(VK_SPACE);
      } else if (std::isdigit(u) || std::islower(u)) {
        TapKey(static_cast<WORD>(std::toupper(u)));
      } else if (std::isupper(u)) {
        SendKeyEvent(VK_SHIFT, false);
        TapKey(static_cast<WORD>(u));
        SendKeyEvent(VK_SHIFT, true);
      } else {
        return error("type takes letters, digits and spaces");
      }
    }
  } else if (command == "pause") {
    if (!number_arg(n)) return error("expected milliseconds");
    Sleep(static_cast<DWORD>(n));
  } else if (command == "wait" || command == "chars" || command == "keys") {
    if (!number_arg(n)) return error("expected a count");
    volatile LONG& counter = command == "wait" ? Messages : command == "chars" ? Chars : Keys;
    if (!WaitFor([&] { return counter >= n; })) {
      Fail(2, "line %d: timed out waiting for %ld %s, have %ld", number, n,
           command == "wait" ? "messages" : command == "chars" ? "characters" : "keys", static_cast<long>(counter));
      return false;
    }
  } else if (command == "idle") {
    if (!number_arg(n)) return error("expected milliseconds");
    InterlockedExchange(&LastMessageTick, static_cast<LONG>(GetTickCount()));
    if (!WaitFor([&] { return GetTickCount() - static_cast<DWORD>(LastMessageTick) > static_cast<DWORD>(n); })) {
      Fail(2, "line %d: messages kept coming", number);
      return false;
    }
  } else if (command == "signal") {
    if (words.size() != 2) return error("expected a name");
    HANDLE file = CreateFileA(SignalPath(words[1]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return error("cannot create the signal file");
    CloseHandle(file);
  } else if (command == "await") {
    if (words.size() != 2) return error("expected a name");
    const std::string path = SignalPath(words[1]);
    if (!WaitFor([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; })) {
      Fail(2, "line %d: timed out awaiting %s", number, words[1].c_str());
      return false;
    }
  } else if (command == "translate") {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return error("expected on or off");
    InterlockedExchange(&Translate, words[1] == "on" ? 1 : 0);
  } else if (command == "gap") {
    if (!number_arg(n)) return error("expected milliseconds");
    KeyGap = static_cast<DWORD>(n);
  } else if (command == "timeout") {
    if (!number_arg(n)) return error("expected milliseconds");
    WaitLimit = static_cast<DWORD>(n);
  } else if (command == "close") {
    if (words.size() != 2) return error("expected a window class");
    HWND other = FindWindowA(words[1].c_str(), nullptr);
    if (other == nullptr) {
      Fail(2, "line %d: no window of class %s", number, words[1].c_str());
      return false;
    }
    PostMessageA(other, WM_CLOSE, 0, 0);
  } else if (command == "gone") {
    if (words.size() != 2) return error("expected a window class");
    if (!WaitFor([&] { return FindWindowA(words[1].c_str(), nullptr) == nullptr; })) {
      Fail(2, "line %d: the window of class %s is still there", number, words[1].c_str());
      return false;
    }
  } else if (command == "echo") {
    Log("-- %s", rest.c_str());
  } else {
    return error("unknown command");
  }
  return ExitCode == 0;
}

void RunScriptFile() {
  FILE* file = std::fopen(ScriptPath.c_str(), "r");
  if (file == nullptr) {
    Fail(3, "cannot open the script %s", ScriptPath.c_str());
    return;
  }
  char buffer[1024];
  int number = 0;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!RunLine(line, ++number)) break;
  }
  std::fclose(file);
  if (ExitCode == 0) RunLine("idle 300", number + 1);
}

DWORD WINAPI RunScript(void*) {
  if (StartAfter.empty() || RunLine("await " + StartAfter, 0)) RunScriptFile();
  PostMessageA(Window, WM_APP_DONE, 0, 0);
  return 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: keyloom-target.exe [--pos X,Y] [--size W,H] [--title TEXT] [--signals DIR] [--start-after NAME]\n"
               "                          [--unicode] [--class NAME] SCRIPT\n");
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, for the tools that read them
  InitializeCriticalSection(&LogLock);
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&Start);
  int x = 0, y = 0, width = 1000, height = 250;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pos" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2) return 3;
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d,%d", &width, &height) != 2) return 3;
    } else if (arg == "--signals" && i + 1 < argc) {
      Signals = argv[++i];
    } else if (arg == "--start-after" && i + 1 < argc) {
      StartAfter = argv[++i];
    } else if (arg == "--title" && i + 1 < argc) {
      Title = argv[++i];
    } else if (arg == "--unicode") {
      Unicode = true;
    } else if (arg == "--class" && i + 1 < argc) {
      ClassName = argv[++i];
    } else if (ScriptPath.empty()) {
      ScriptPath = arg;
    } else {
      Usage();
      return 3;
    }
  }
  if (ScriptPath.empty()) {
    Usage();
    return 3;
  }

  HINSTANCE instance = GetModuleHandleA(nullptr);
  // One class name either way; the W class makes the window a Unicode one.
  if (Unicode) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    const std::wstring name(ClassName.begin(), ClassName.end());  // ASCII
    windowClass.lpszClassName = name.c_str();
    RegisterClassW(&windowClass);
  } else {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = ClassName.c_str();
    RegisterClassA(&windowClass);
  }
  // Any character set, so that the characters of every code page are drawn.
  BigFont = CreateFontA(-56, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Tahoma");
  SmallFont = CreateFontA(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Tahoma");
  Window = CreateWindowExA(0, ClassName.c_str(), Title.c_str(), WS_POPUP | WS_BORDER, x, y, width, height,
                           nullptr, nullptr, instance, nullptr);
  if (Window == nullptr) {
    std::fprintf(stderr, "keyloom-target: cannot create the window\n");
    return 3;
  }
  ShowWindow(Window, SW_SHOWNOACTIVATE);
  UpdateWindow(Window);
  Log("# window");

  HANDLE script = CreateThread(nullptr, 0, RunScript, nullptr, 0, nullptr);
  MSG msg;
  while ((Unicode ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    if (Translate) TranslateMessage(&msg);
    if (Unicode) {
      DispatchMessageW(&msg);
    } else {
      DispatchMessageA(&msg);
    }
  }
  WaitForSingleObject(script, INFINITE);
  CloseHandle(script);
  return ExitCode;
}
