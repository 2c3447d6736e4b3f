// keyloom-tray-driver.exe: what the tray program's tests do to its windows
// from outside, as the shell and the user would, and what they read back.
//
//   keyloom-tray-driver.exe COMMAND [ARGUMENTS]
//     windows                   list the top-level windows: class, pid, visible, title
//     wait CLASS [visible]      until a top-level window of that class exists (is visible); prints its title
//     gone CLASS                until no top-level window of that class exists
//     title CLASS               prints the title of the window of that class
//     hidden CLASS              until the window of that class is hidden (or gone)
//     close CLASS               posts WM_CLOSE to the window of that class
//     menu ITEM                 posts the menu item's command (enabled, sequences, edit, reload,
//                               startup, about, help, exit) to the tray program's window
//     click right|double        posts the icon's callback for a right click or a double click
//     count                     prints the number of rows in the Sequences window's list
//     selected                  prints the selected row's index (-1: none)
//     search TEXT               types TEXT into the Sequences window's search box (replacing
//                               what it holds); prints the rows left
//     type CLASS TEXT           brings the window of that class to the front and types TEXT with
//                               SendInput, where "{esc}", "{tab}", "{down}", "{enter}", "{apps}"
//                               stand for those keys and "{ctrl+c}" for Ctrl with C
//     text CLASS ID             prints the text of the control ID in the window of that class
//     set CLASS ID TEXT         sets the text of the control ID in the window of that class, as
//                               typing it would (the control tells its window of the change)
//     press CLASS ID            clicks the button ID of the window of that class (a check box
//                               changes its check); fails when the button is disabled
//     enabled CLASS ID          prints 1 when the control ID of that window is enabled, else 0
//     clipboard                 prints the clipboard's text
//     notice                    prints the tray program's last notification (its window's
//                               property KeyloomNotice, a global atom)
//     clipped CLASS|box         prints each text of the window of that class (or of the tray
//                               program's box) that does not fit its control at the message
//                               font of the window's DPI: labels, buttons, texts and the list's
//                               column headings; fails when there is one
//     foreground                prints the class of the window in front
//     shell-state               prints what the shell says of the foreground
//                               (SHQueryUserNotificationState: 3 full screen, 4 presentation...)
//     dpi CLASS                 prints the DPI of the window of that class
//     focus CLASS               prints the control id of the focused window in that window's thread
//     size CLASS [W H]          prints the window's size, or sets it
//     parts CLASS               prints each visible control of the window: its id and its place on
//                               the screen (x y width height); fails when one lies outside the
//                               window's client area, has no size, or overlaps another
//     columns CLASS             prints the Sequences window's list: "room W" (its width inside),
//                               "row H text T" (a row's height and the message font's at the
//                               window's DPI), then each column's width
//     place CLASS [X Y]         prints the window's place on the screen (x y width height), or
//                               moves it to X Y
//     keys TEXT                 types TEXT as "type" does, into whatever window has the keyboard
//     top CLASS                 prints the class of the top-level window seen at the centre of the
//                               window of that class (the one in front there)
//     show CLASS minimize|restore|state
//                               minimizes or restores the window, as its buttons do; state prints
//                               "iconic", "shown" or "hidden"
//     processes NAME            prints how many processes run the program file NAME
//     box                       waits for a box of the tray program, prints its text, closes it
//     nobox                     fails when the tray program shows a box
//     number NAME [CLASS]       prints the tray program's count NAME (a property of its window:
//                               KeyloomReads, the settings read; KeyloomLooks, its looks at the shell),
//                               or of its window of that class (KeyloomSequences: KeyloomPlayed, the
//                               rows that Type it played to their end)
//     ping                      waits until the tray program has handled every message posted
//                               to it before (the library's notifications among them)
// Waits give up after 20 s. The exit code is 0 on success, 1 on a failed
// wait or check, 2 for bad arguments.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/tray/tray_state.h"
#include "key_input.h"
#include "tools/keyloom/window_names.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int kStepMs = 50;

std::wstring Utf16FromAnsi(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

void Print(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  // WM_GETTEXT reaches across processes, as GetWindowText does not for
  // another process's controls.
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

template <typename TTest>
bool WaitFor(TTest test) {
  for (int waited = 0; waited < kWaitMs; waited += kStepMs) {
    if (test()) return true;
    Sleep(kStepMs);
  }
  return test();
}

HWND Find(const wchar_t* windowClass) { return FindWindowW(windowClass, nullptr); }

HWND Tray() { return Find(keyloom::kTrayClass); }

// The tray program's box: a dialog window of its process.
HWND FindBox() {
  HWND tray = Tray();
  if (tray == nullptr) return nullptr;
  DWORD trayPid = 0;
  GetWindowThreadProcessId(tray, &trayPid);
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == trayPid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  Print(std::wstring(name) + L" pid " + std::to_wstring(pid) + (IsWindowVisible(window) ? L" visible " : L" hidden ") +
        L"\"" + TextOf(window) + L"\"");
  return TRUE;
}

int Rows() {
  HWND list = GetDlgItem(Find(keyloom::kSequencesClass), keyloom::kListId);
  return list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
}

// A named key as a keyboard gives it, or a character of the text as the
// Unicode input that a keyboard has no key for gives it.
void Key(WORD vk, wchar_t unicode) {
  if (vk != 0) {
    InjectKey(vk, false);
    InjectKey(vk, true);
  } else {
    INPUT input[2] = {};
    for (int i = 0; i < 2; ++i) {
      input[i].type = INPUT_KEYBOARD;
      input[i].ki.wScan = unicode;
      input[i].ki.dwFlags = KEYEVENTF_UNICODE | (i == 1 ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, input, sizeof(INPUT));
  }
  Sleep(30);
}

// Types text into the window that has the keyboard.
void TypeHere(const std::wstring& text);

bool Type(HWND window, const std::wstring& text) {
  SetForegroundWindow(window);
  if (!WaitFor([&] { return GetForegroundWindow() == window; })) return false;
  TypeHere(text);
  return true;
}

void TypeHere(const std::wstring& text) {
  const struct {
    const wchar_t* Name;
    WORD Vk;
  } named[] = {{L"{esc}", VK_ESCAPE}, {L"{tab}", VK_TAB}, {L"{down}", VK_DOWN}, {L"{enter}", VK_RETURN},
               {L"{apps}", VK_APPS}};
  for (std::size_t i = 0; i < text.size();) {
    bool done = false;
    if (text.compare(i, 8, L"{ctrl+c}") == 0) {
      InjectKey(VK_CONTROL, false);
      Key('C', 0);
      InjectKey(VK_CONTROL, true);
      i += 8;
      continue;
    }
    for (const auto& n : named) {
      std::size_t length = lstrlenW(n.Name);
      if (text.compare(i, length, n.Name) == 0) {
        Key(n.Vk, 0);
        i += length;
        done = true;
        break;
      }
    }
    if (!done) Key(0, text[i++]);
  }
  Sleep(200);  // for the window to handle the last keys before a check
}

int Processes(const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, name) == 0) ++count;
  CloseHandle(snapshot);
  return count;
}

// The message font at dpi, as the programs take it.
HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HDC screen = GetDC(nullptr);
  const int system = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), system);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The DPI of the monitor the window is on, which is the window's own for a
// program aware of each monitor's DPI, as keyloom.exe is. (Asked of another
// process's window, Wine's GetDpiForWindow answers 96 whatever the DPI.)
UINT DpiOfWindow(HWND window) {
  using TForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  auto forMonitor = shcore != nullptr ? reinterpret_cast<TForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor"))) : nullptr;
  UINT x = 0, y = 0;
  if (forMonitor == nullptr || forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y) != S_OK) x = 0;
  if (x == 0) {
    HDC screen = GetDC(nullptr);
    x = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  return x;
}

// Sends a control of another process a message whose lParam points at a
// record: the record (bytes of size, with room after it) is written into that
// process, and read back after the call. fill makes the record, given the
// address it will have there.
template <typename TFill>
bool SendWithRecord(HWND control, UINT message, WPARAM wParam, void* record, std::size_t size, TFill fill) {
  DWORD pid = 0;
  GetWindowThreadProcessId(control, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return false;
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  bool done = false;
  if (remote != nullptr) {
    fill(remote);
    done = WriteProcessMemory(process, remote, record, size, nullptr) &&
           SendMessageW(control, message, wParam, reinterpret_cast<LPARAM>(remote)) &&
           ReadProcessMemory(process, remote, record, size, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return done;
}

// The text of a list view's column heading, read from the other process.
std::wstring HeadingOf(HWND header, int index) {
  constexpr int kChars = 256;
  struct {
    HDITEMW Item;
    wchar_t Text[kChars];
  } record{};
  const bool read = SendWithRecord(header, HDM_GETITEMW, index, &record, sizeof record, [&](char* remote) {
    record.Item.mask = HDI_TEXT;
    record.Item.pszText = reinterpret_cast<wchar_t*>(remote + offsetof(decltype(record), Text));
    record.Item.cchTextMax = kChars - 1;
  });
  return read ? std::wstring(record.Text) : L"";
}

// The height of a list view's first row, read from the other process.
int RowHeight(HWND list) {
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  return SendWithRecord(list, LVM_GETITEMRECT, 0, &r, sizeof r, [](char*) {}) ? r.bottom - r.top : 0;
}

// Prints what does not fit in window; returns how many.
int Clipped(HWND window) {
  const UINT dpi = DpiOfWindow(window);
  HFONT font = MessageFont(dpi);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  int clipped = 0;
  auto report = [&](const std::wstring& what, const std::wstring& text, long need, long have) {
    ++clipped;
    Print(what + L" \"" + text + L"\" needs " + std::to_wstring(need) + L" pixels, has " + std::to_wstring(have));
  };
  RECT inside;
  GetClientRect(window, &inside);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    RECT r;
    GetClientRect(child, &r);
    const std::wstring text = TextOf(child);
    if (text.empty()) continue;
    // The control itself inside the window.
    RECT placed;
    GetWindowRect(child, &placed);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
    if (placed.right > inside.right || placed.bottom > inside.bottom)
      report(L"control", text, std::max(placed.right - inside.right, placed.bottom - inside.bottom), 0);
    if (lstrcmpiW(name, L"Static") == 0) {
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      RECT need{0, 0, r.right, 0};
      const bool oneLine = (style & SS_TYPEMASK) == SS_SIMPLE || r.bottom < 2 * metrics.tmHeight;
      DrawTextW(dc, text.c_str(), -1, &need,
                DT_CALCRECT | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0) | (oneLine ? DT_SINGLELINE : DT_WORDBREAK));
      if (oneLine ? need.right > r.right : need.bottom > r.bottom)
        report(L"text", text, oneLine ? need.right : need.bottom, oneLine ? r.right : r.bottom);
    } else if (lstrcmpiW(name, L"Button") == 0) {
      // A button that draws itself or takes several lines wraps its text.
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      const bool wraps = (style & BS_TYPEMASK) == BS_OWNERDRAW || (style & BS_MULTILINE);
      RECT need{0, 0, wraps ? r.right : 0, 0};
      DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
      if (wraps ? need.bottom > r.bottom : need.right > r.right)
        report(L"button", text, wraps ? need.bottom : need.right, wraps ? r.bottom : r.right);
    } else if (lstrcmpiW(name, WC_LISTVIEWW) == 0) {
      HWND header = reinterpret_cast<HWND>(SendMessageW(child, LVM_GETHEADER, 0, 0));
      const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
      for (int i = 0; i < columns; ++i) {
        const std::wstring heading = HeadingOf(header, i);
        SIZE size{};
        GetTextExtentPoint32W(dc, heading.c_str(), static_cast<int>(heading.size()), &size);
        const int width = static_cast<int>(SendMessageW(child, LVM_GETCOLUMNWIDTH, i, 0));
        if (size.cx > width) report(L"column", heading, size.cx, width);
      }
    }
  }
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  DeleteObject(font);
  return clipped;
}

int Usage() {
  std::fprintf(stderr,
               "usage: keyloom-tray-driver.exe windows|wait|gone|hidden|close|title|menu|click|count|selected|search|type|focus|size|parts|columns|place|show|keys|top|processes|box|nobox|number|ping|text|clipboard|notice|clipped|foreground|shell-state|dpi ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // The arguments as Unicode: argv holds them in the ANSI code page, which
  // may lack a character that a test searches for.
  int wideCount = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  auto wideArgument = [&](int i) { return wide != nullptr && i < wideCount ? std::wstring(wide[i]) : Utf16FromAnsi(argv[i]); };
  const std::wstring argument = argc > 2 ? wideArgument(2) : L"";
  if (command == "windows") {
    EnumWindows(ListWindow, 0);
    return 0;
  }
  if (command == "wait" && argc >= 3) {
    const bool visible = argc > 3 && std::strcmp(argv[3], "visible") == 0;
    HWND found = nullptr;
    if (!WaitFor([&] { return (found = Find(argument.c_str())) != nullptr && (!visible || IsWindowVisible(found)); })) {
      std::fprintf(stderr, "no %s window of class %s\n", visible ? "visible" : "", argv[2]);
      return 1;
    }
    Print(TextOf(found));
    return 0;
  }
  if (command == "gone" && argc == 3) return WaitFor([&] { return Find(argument.c_str()) == nullptr; }) ? 0 : 1;
  if (command == "hidden" && argc == 3)
    return WaitFor([&] { HWND w = Find(argument.c_str()); return w == nullptr || !IsWindowVisible(w); }) ? 0 : 1;
  if (command == "close" && argc == 3) return PostMessageW(Find(argument.c_str()), WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == "title" && argc == 3) {
    HWND found = Find(argument.c_str());
    if (found == nullptr) return 1;
    Print(TextOf(found));
    return 0;
  }
  if (command == "menu" && argc == 3) {
    using klctl::TMenuItem;
    const struct {
      const char* Name;
      TMenuItem Item;
    } items[] = {{"enabled", TMenuItem::miEnabled},       {"sequences", TMenuItem::miSequences},
                 {"edit", TMenuItem::miEditSettings},      {"reload", TMenuItem::miReloadSettings},
                 {"startup", TMenuItem::miStartWithWindows}, {"about", TMenuItem::miAbout}, {"help", TMenuItem::miHelp},
                 {"exit", TMenuItem::miExit}};
    for (const auto& item : items)
      if (std::strcmp(argv[2], item.Name) == 0)
        return PostMessageW(Tray(), WM_COMMAND, static_cast<WPARAM>(item.Item), 0) ? 0 : 1;
    return Usage();
  }
  if (command == "click" && argc == 3) {
    LPARAM mouse = std::strcmp(argv[2], "double") == 0 ? WM_LBUTTONDBLCLK : WM_RBUTTONUP;
    return PostMessageW(Tray(), keyloom::kTrayCallback, 1, mouse) ? 0 : 1;
  }
  if (command == "count") {
    int rows = Rows();
    std::printf("%d\n", rows);
    return rows >= 0 ? 0 : 1;
  }
  if (command == "selected") {
    HWND list = GetDlgItem(Find(keyloom::kSequencesClass), keyloom::kListId);
    if (list == nullptr) return 1;
    std::printf("%d\n", static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
    return 0;
  }
  if (command == "search" && argc == 3) {
    HWND search = GetDlgItem(Find(keyloom::kSequencesClass), keyloom::kSearchId);
    if (search == nullptr) return 1;
    SendMessageW(search, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argument.c_str()));
    std::printf("%d\n", Rows());
    return 0;
  }
  if (command == "box") {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindBox()) != nullptr; })) {
      std::fprintf(stderr, "no box\n");
      return 1;
    }
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[64] = {};
      GetClassNameW(child, name, 64);
      if (lstrcmpiW(name, L"Static") == 0) text += TextOf(child);
    }
    Print(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return WaitFor([&] { return FindBox() == nullptr; }) ? 0 : 1;
  }
  if (command == "type" && argc == 4) {
    HWND window = Find(argument.c_str());
    return window != nullptr && Type(window, wideArgument(3)) ? 0 : 1;
  }
  if (command == "focus" && argc == 3) {
    HWND window = Find(argument.c_str());
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (window == nullptr || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return 1;
    std::printf("%d\n", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : -1);
    return 0;
  }
  if (command == "size" && (argc == 3 || argc == 5)) {
    HWND window = Find(argument.c_str());
    if (window == nullptr) return 1;
    if (argc == 5)
      return SetWindowPos(window, nullptr, 0, 0, std::atoi(argv[3]), std::atoi(argv[4]), SWP_NOMOVE | SWP_NOZORDER)
                 ? 0
                 : 1;
    RECT r;
    GetWindowRect(window, &r);
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "parts" && argc == 3) {
    HWND window = Find(argument.c_str());
    if (window == nullptr) return 1;
    RECT inside;
    GetClientRect(window, &inside);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&inside), 2);
    struct TPart {
      int Id;
      RECT Place;
    };
    std::vector<TPart> parts;
    int faults = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      TPart part{GetDlgCtrlID(child), {}};
      GetWindowRect(child, &part.Place);
      const RECT& p = part.Place;
      std::printf("%d %ld %ld %ld %ld\n", part.Id, p.left, p.top, p.right - p.left, p.bottom - p.top);
      RECT both;
      if (p.right <= p.left || p.bottom <= p.top) {
        std::printf("control %d has no size\n", part.Id);
        ++faults;
      } else if (!IntersectRect(&both, &p, &inside) || !EqualRect(&both, &p)) {
        std::printf("control %d lies outside the window\n", part.Id);
        ++faults;
      }
      for (const TPart& other : parts)
        if (IntersectRect(&both, &p, &other.Place)) {
          std::printf("controls %d and %d overlap\n", part.Id, other.Id);
          ++faults;
        }
      parts.push_back(part);
    }
    std::fflush(stdout);
    return faults == 0 ? 0 : 1;
  }
  if (command == "columns" && argc == 3) {
    HWND window = Find(argument.c_str());
    HWND list = window ? GetDlgItem(window, keyloom::kListId) : nullptr;
    if (list == nullptr) return 1;
    RECT r;
    GetClientRect(list, &r);
    HFONT font = MessageFont(DpiOfWindow(window));
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    DeleteObject(font);
    std::printf("room %ld\nrow %d text %ld\n", r.right, RowHeight(list), metrics.tmHeight);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < columns; ++i) std::printf("%d\n", static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0)));
    return 0;
  }
  if (command == "show" && argc == 4) {
    HWND window = Find(argument.c_str());
    if (window == nullptr) return 1;
    if (std::strcmp(argv[3], "state") == 0) {
      std::printf("%s\n", !IsWindowVisible(window) ? "hidden" : IsIconic(window) ? "iconic" : "shown");
      return 0;
    }
    const bool minimize = std::strcmp(argv[3], "minimize") == 0;
    if (!minimize && std::strcmp(argv[3], "restore") != 0) return Usage();
    return PostMessageW(window, WM_SYSCOMMAND, minimize ? SC_MINIMIZE : SC_RESTORE, 0) ? 0 : 1;
  }
  if (command == "keys" && argc == 3) {
    TypeHere(argument);
    return 0;
  }
  if (command == "top" && argc == 3) {
    HWND window = Find(argument.c_str());
    RECT r;
    if (window == nullptr || !GetWindowRect(window, &r)) return 1;
    HWND seen = GetAncestor(WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), GA_ROOT);
    wchar_t name[256] = {};
    GetClassNameW(seen, name, 256);
    Print(name);
    return 0;
  }
  if (command == "place" && argc == 5) {
    HWND window = Find(argument.c_str());
    return window != nullptr &&
                   SetWindowPos(window, nullptr, std::atoi(argv[3]), std::atoi(argv[4]), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
  }
  if (command == "place" && argc == 3) {
    HWND window = Find(argument.c_str());
    RECT r;
    if (window == nullptr || !GetWindowRect(window, &r)) return 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "processes" && argc == 3) {
    std::printf("%d\n", Processes(argument.c_str()));
    return 0;
  }
  if (command == "nobox") return FindBox() == nullptr ? 0 : 1;
  if (command == "text" && argc == 4) {
    HWND control = GetDlgItem(Find(argument.c_str()), std::atoi(argv[3]));
    if (control == nullptr) return 1;
    Print(TextOf(control));
    return 0;
  }
  if ((command == "set" && argc == 5) || (command == "press" && argc == 4) || (command == "enabled" && argc == 4)) {
    HWND control = GetDlgItem(Find(argument.c_str()), std::atoi(argv[3]));
    if (control == nullptr) return 1;
    if (command == "enabled") {
      std::printf("%d\n", IsWindowEnabled(control) ? 1 : 0);
      return 0;
    }
    if (command == "press" && !IsWindowEnabled(control)) {
      std::fprintf(stderr, "the button %s is disabled\n", argv[3]);
      return 1;
    }
    const std::wstring text = command == "set" ? wideArgument(4) : L"";
    DWORD_PTR result = 0;
    const LRESULT sent = command == "set"
                             ? SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                                   SMTO_ABORTIFHUNG, kWaitMs, &result)
                             : SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &result);
    return sent != 0 ? 0 : 1;
  }
  if (command == "clipboard") {
    if (!OpenClipboard(nullptr)) return 1;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    Print(text != nullptr ? text : L"");
    if (text != nullptr) GlobalUnlock(data);
    CloseClipboard();
    return text != nullptr ? 0 : 1;
  }
  if (command == "clipped" && argc == 3) {
    HWND window = argument == L"box" ? FindBox() : Find(argument.c_str());
    if (window == nullptr) return 1;
    return Clipped(window) == 0 ? 0 : 1;
  }
  if (command == "shell-state") {
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (SHQueryUserNotificationState(&state) != S_OK) return 1;
    std::printf("%d\n", static_cast<int>(state));
    return 0;
  }
  if (command == "foreground") {
    wchar_t name[256] = {};
    GetClassNameW(GetForegroundWindow(), name, 256);
    Print(name);
    return 0;
  }
  if (command == "dpi" && argc == 3) {
    HWND window = Find(argument.c_str());
    if (window == nullptr) return 1;
    std::printf("%u\n", DpiOfWindow(window));
    return 0;
  }
  if (command == "number" && (argc == 3 || argc == 4)) {
    HWND window = argc == 4 ? Find(wideArgument(3).c_str()) : Tray();
    if (window == nullptr) return 1;
    std::printf("%u\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(GetPropW(window, argument.c_str()))));
    return 0;
  }
  if (command == "ping") {
    HWND tray = Tray();
    const UINT_PTR token = GetTickCount() | 1;  // never 0, the answer of no ping
    if (tray == nullptr || !PostMessageW(tray, keyloom::kPing, token, 0)) return 1;
    return WaitFor([&] { return reinterpret_cast<UINT_PTR>(GetPropW(tray, L"KeyloomPong")) == token; }) ? 0 : 1;
  }
  if (command == "notice") {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(Tray(), L"KeyloomNotice")));
    wchar_t text[256] = {};
    if (atom == 0 || GlobalGetAtomNameW(atom, text, 256) == 0) return 1;
    Print(text);
    return 0;
  }
  return Usage();
}
