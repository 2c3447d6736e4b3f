// keyloom-dialog.exe: drives a wizard (the installer's pages) from outside
// and checks that its texts fit their controls.
//
//   keyloom-dialog.exe next TITLE   clicks Next (control 1) of the visible window TITLE
//                                   and waits until the next page stands still
//   keyloom-dialog.exe fit TITLE    checks every visible text of the window: each
//                                   static text, check box, button and tree item must
//                                   show its whole text at the window's DPI and font;
//                                   prints one line per text that does not fit
//   keyloom-dialog.exe wait TITLE   until the window TITLE is visible and stands still
//   keyloom-dialog.exe walk TITLE [ID=TEXT...]
//                                   from the page shown to the last: on each page the
//                                   check of fit, then Next; ends when the window closes.
//                                   Each TEXT is checked too in the page's control ID
//                                   where there is one (texts a page shows later, such
//                                   as the descriptions of components)
//
// A page stands still when its inner dialog has been the same for 300 ms and
// Next is enabled (the page that installs disables it until it is done).
// Waits give up after 30 s. Exit code 0 on success, 1 when a text does not
// fit or a wait gives up, 2 for bad arguments.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

// The visible top-level window of that title; NSIS adds a page's own
// caption after it (MUI's is a space).
struct TSearch {
  std::wstring Title;
  HWND Found = nullptr;
};

BOOL CALLBACK EachWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<TSearch*>(data);
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  if (IsWindowVisible(window) && Trimmed(text) == search.Title) search.Found = window;
  return search.Found == nullptr;
}

HWND Find(const wchar_t* title) {
  TSearch search{Trimmed(title)};
  EnumWindows(EachWindow, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The page: the inner dialog NSIS makes anew for each page.
HWND Page(HWND window) { return FindWindowExW(window, nullptr, L"#32770", nullptr); }

bool Settled(const wchar_t* title, HWND previousPage) {
  HWND stillPage = nullptr;
  DWORD since = GetTickCount();
  DWORD seen = GetTickCount();
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(50)) {
    HWND window = Find(title);
    // Closed: gone for a second (a page's caption comes and goes as it changes).
    if (window != nullptr) seen = GetTickCount();
    else if (previousPage != nullptr && GetTickCount() - seen > 1000) return false;
    HWND page = window ? Page(window) : nullptr;
    HWND next = window ? GetDlgItem(window, 1) : nullptr;
    if (page != stillPage) {
      stillPage = page;
      since = GetTickCount();
      continue;
    }
    if (page != nullptr && page != previousPage && next != nullptr && IsWindowEnabled(next) &&
        GetTickCount() - since >= 300)
      return true;
  }
  return false;
}

// Next, as its click tells the dialog (BM_CLICK may not reach a dialog that
// is not the active window).
void Click(HWND window) {
  HWND next = GetDlgItem(window, 1);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(next));
}

std::wstring TextOf(HWND control) {
  wchar_t text[2048] = {};
  GetWindowTextW(control, text, 2048);
  return text;
}

// The font NSIS gives a control of its pages: the dialogs' "MS Shell Dlg"
// at 8 points, bold for the header's title (1037), 12 points bold for the
// welcome and finish pages' titles (1201), as MUI2 makes them. (Another
// process's font handle cannot be selected here, so the same font is made.)
HFONT FontFor(HWND control) {
  static HFONT fonts[3] = {};
  const int id = GetDlgCtrlID(control);
  const int which = id == 1201 ? 2 : id == 1037 ? 1 : 0;
  if (fonts[which] == nullptr) {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    fonts[which] = CreateFontW(-MulDiv(which == 2 ? 12 : 8, dpi, 72), 0, 0, 0, which ? FW_BOLD : FW_NORMAL, FALSE,
                               FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH, L"MS Shell Dlg");
  }
  return fonts[which];
}

// The width and height a text needs in the control's font. The height is
// given less a quarter of a line: a control a pixel or two lower than the
// font's line (dialog units rounded at some DPIs) clips only the space below
// the letters, never a line.
SIZE Needed(HWND control, const std::wstring& text, int width, UINT format) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, FontFor(control));
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right, r.bottom - metrics.tmHeight / 4};
}

int Scaled(HWND control, int pixels) {
  HDC dc = GetDC(control);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(control, dc);
  return MulDiv(pixels, dpi, 96);
}

struct TCheck {
  int Checked = 0;
  int Clipped = 0;
};

void Report(TCheck& check, HWND control, const std::wstring& text, SIZE needed, RECT client) {
  ++check.Clipped;
  std::printf("does not fit: id %d \"%ls\": needs %ldx%ld, has %ldx%ld\n", GetDlgCtrlID(control), text.c_str(),
              needed.cx, needed.cy, client.right, client.bottom);
}

void CheckText(TCheck& check, HWND control, const std::wstring& text) {
  wchar_t kind[64] = {};
  GetClassNameW(control, kind, 64);
  if (text.empty() || !IsWindowVisible(control)) return;
  RECT client;
  GetClientRect(control, &client);
  LONG style = GetWindowLongW(control, GWL_STYLE);
  if (lstrcmpiW(kind, L"Static") == 0) {
    LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE)
      return;
    UINT format = DT_EXPANDTABS | (style & SS_NOPREFIX ? DT_NOPREFIX : 0) |
                  (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE ? DT_SINGLELINE : DT_WORDBREAK);
    SIZE needed = Needed(control, text, client.right, format);
    ++check.Checked;
    if (needed.cx > client.right || needed.cy > client.bottom) Report(check, control, text, needed, client);
  } else if (lstrcmpiW(kind, L"Button") == 0) {
    LONG type = style & BS_TYPEMASK;
    int room = client.right;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
        type == BS_3STATE || type == BS_AUTO3STATE)
      room -= Scaled(control, 13 + 4);  // the box and the gap after it
    else if (type == BS_GROUPBOX)
      room -= Scaled(control, 16);
    else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
      room -= Scaled(control, 6);
    else
      return;
    UINT format = style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE;
    SIZE needed = Needed(control, text, room, format);
    ++check.Checked;
    if (needed.cx > room || (format == DT_WORDBREAK && needed.cy > client.bottom))
      Report(check, control, text, needed, client);
  }
}

// A tree view's items (the components page), read through memory in the
// tree's own process.
void CheckTree(TCheck& check, HWND tree) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return;
  struct TRemote {
    RECT Rect;
    TVITEMW Item;
    wchar_t Text[512];
  };
  auto* remote = static_cast<TRemote*>(VirtualAllocEx(process, nullptr, sizeof(TRemote), MEM_COMMIT, PAGE_READWRITE));
  RECT client;
  GetClientRect(tree, &client);
  for (HTREEITEM item = TreeView_GetRoot(tree); item != nullptr; item = TreeView_GetNextVisible(tree, item)) {
    TRemote local{};
    std::memcpy(&local.Rect, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rectangle
    local.Item.mask = TVIF_TEXT;
    local.Item.hItem = item;
    local.Item.pszText = remote->Text;
    local.Item.cchTextMax = 512;
    SIZE_T done = 0;
    WriteProcessMemory(process, remote, &local, sizeof local, &done);
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&remote->Rect));
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&remote->Item));
    ReadProcessMemory(process, remote, &local, sizeof local, &done);
    ++check.Checked;
    if (local.Rect.right > client.right) {
      ++check.Clipped;
      std::printf("does not fit: tree item \"%ls\": ends at %ld, the tree at %ld\n", local.Text, local.Rect.right,
                  client.right);
    }
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

BOOL CALLBACK EachControl(HWND control, LPARAM data) {
  TCheck& check = *reinterpret_cast<TCheck*>(data);
  wchar_t kind[64] = {};
  GetClassNameW(control, kind, 64);
  if (lstrcmpiW(kind, WC_TREEVIEWW) == 0 && IsWindowVisible(control)) CheckTree(check, control);
  else CheckText(check, control, TextOf(control));
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  const wchar_t* title = argv[2];
  if (command == L"wait") return Settled(title, nullptr) ? 0 : 1;
  if (command == L"walk") {
    TCheck check;
    int pages = 0;
    for (HWND window = Settled(title, nullptr) ? Find(title) : nullptr; window != nullptr; window = Find(title)) {
      if (!Settled(title, nullptr)) {
        if (Find(title) == nullptr) break;  // the last page closed it
        std::printf("page %d does not stand still\n", pages + 1);
        return 1;
      }
      window = Find(title);
      HWND page = Page(window);
      ++pages;
      std::printf("page %d: %ls\n", pages, TextOf(GetDlgItem(window, 1037)).c_str());
      EnumChildWindows(window, EachControl, reinterpret_cast<LPARAM>(&check));
      for (int i = 3; i < argc; ++i) {
        const std::wstring also = argv[i];
        const std::size_t equals = also.find(L'=');
        HWND control = equals == std::wstring::npos ? nullptr : GetDlgItem(page, _wtoi(also.c_str()));
        if (control != nullptr) CheckText(check, control, also.substr(equals + 1));
      }
      Click(window);
      if (!Settled(title, page) && Find(title) != nullptr) {
        std::printf("no page after page %d\n", pages);
        return 1;
      }
    }
    std::printf("%d pages, %d texts checked, %d do not fit\n", pages, check.Checked, check.Clipped);
    return check.Clipped == 0 ? 0 : 1;
  }
  HWND window = Find(title);
  if (window == nullptr) {
    std::printf("no visible window \"%ls\"\n", title);
    return 1;
  }
  if (command == L"next") {
    HWND page = Page(window);
    Click(window);
    // The last page closes the window instead.
    return Settled(title, page) || Find(title) == nullptr ? 0 : 1;
  }
  if (command == L"fit") {
    TCheck check;
    EnumChildWindows(window, EachControl, reinterpret_cast<LPARAM>(&check));
    std::printf("%d texts checked, %d do not fit\n", check.Checked, check.Clipped);
    return check.Clipped == 0 ? 0 : 1;
  }
  return 2;
}
