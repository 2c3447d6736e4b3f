#include "sequences_window.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "controller/sequence_list.h"
#include "dpi.h"
#include "icons.h"
#include "window_names.h"

namespace keyloom {
namespace {

constexpr wchar_t kSizeKey[] = L"Software\\Keyloom";
constexpr int kMargin = 8;
constexpr int kSearchHeight = 24;
constexpr int kLabelWidth = 56;

struct TSequencesWindow {
  HWND Window = nullptr;
  HWND Label = nullptr;
  HWND Search = nullptr;
  HWND List = nullptr;
  HWND Focus = nullptr;  // the control that had the focus when the window was left
  HFONT Font = nullptr;
  std::vector<klctl::TSequenceRow> Rows;
  std::vector<std::size_t> Shown;  // indexes into Rows that the search keeps
  std::wstring Cell;               // the text last handed to the list
} S;

// The rows are UTF-8, the window's text UTF-16.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A character's code point, so that look-alikes can be told apart (utf8: one
// character, which UTF-16 may hold as a surrogate pair).
std::wstring CodeOf(const std::string& utf8) {
  const std::wstring c = Wide(utf8);
  unsigned cp = c.empty() ? 0u : static_cast<unsigned>(c[0]);
  if (c.size() >= 2 && cp >= 0xD800 && cp < 0xDC00) cp = 0x10000 + ((cp - 0xD800) << 10) + (c[1] - 0xDC00);
  wchar_t code[16];
  wsprintfW(code, L"U+%04X", cp);
  return cp < 0x20 || cp == 0x7F ? std::wstring(code) + L", a control character" : code;
}

void Filter() {
  wchar_t text[256] = {};
  GetWindowTextW(S.Search, text, 256);
  S.Shown = klctl::SearchRows(S.Rows, Narrow(text));
  ListView_SetItemCountEx(S.List, static_cast<int>(S.Shown.size()), 0);
  InvalidateRect(S.List, nullptr, TRUE);
  if (!S.Shown.empty()) ListView_SetItemState(S.List, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void Layout() {
  RECT r;
  GetClientRect(S.Window, &r);
  MoveWindow(S.Label, kMargin, kMargin + 4, kLabelWidth, kSearchHeight - 4, TRUE);
  MoveWindow(S.Search, kMargin + kLabelWidth, kMargin, r.right - 2 * kMargin - kLabelWidth, kSearchHeight, TRUE);
  int top = 2 * kMargin + kSearchHeight;
  MoveWindow(S.List, kMargin, top, r.right - 2 * kMargin, r.bottom - top - kMargin, TRUE);
  int width = r.right - 2 * kMargin - GetSystemMetrics(SM_CXVSCROLL) - 4;
  ListView_SetColumnWidth(S.List, 0, 70);
  ListView_SetColumnWidth(S.List, 1, width * 40 / 100);
  ListView_SetColumnWidth(S.List, 2, width - 70 - width * 40 / 100);
}

void SaveSize() {
  RECT r;
  if (IsIconic(S.Window) || !GetWindowRect(S.Window, &r)) return;
  DWORD size[2] = {static_cast<DWORD>(r.right - r.left), static_cast<DWORD>(r.bottom - r.top)};
  RegSetKeyValueW(HKEY_CURRENT_USER, kSizeKey, L"SequencesWindowSize", REG_BINARY, size, sizeof size);
}

SIZE SavedSize() {
  DWORD size[2] = {};
  DWORD bytes = sizeof size;
  if (RegGetValueW(HKEY_CURRENT_USER, kSizeKey, L"SequencesWindowSize", RRF_RT_REG_BINARY, nullptr, size, &bytes) ==
          ERROR_SUCCESS &&
      bytes == sizeof size && size[0] >= 200 && size[1] >= 150 && size[0] < 10000 && size[1] < 10000)
    return {static_cast<LONG>(size[0]), static_cast<LONG>(size[1])};
  return {560, 480};
}

void Hide() {
  SaveSize();
  ShowWindow(S.Window, SW_HIDE);
}

LRESULT OnNotify(NMHDR* header) {
  if (header->idFrom != kListId || header->code != LVN_GETDISPINFOW) return 0;
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
  if (!(info->item.mask & LVIF_TEXT) || info->item.iItem < 0 ||
      static_cast<std::size_t>(info->item.iItem) >= S.Shown.size())
    return 0;
  const klctl::TSequenceRow& row = S.Rows[S.Shown[info->item.iItem]];
  switch (info->item.iSubItem) {
    case 0: S.Cell = Wide(row.Keys); break;
    case 1: S.Cell = Wide(row.Types); break;
    default:
      S.Cell = row.Kind != klctl::TRowKind::rkCharacter ? Wide(row.What)
               : row.What.empty()                      ? CodeOf(row.Types)
                                                       : CodeOf(row.Types) + L", " + Wide(row.What);
      break;
  }
  info->item.pszText = S.Cell.data();
  return 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (S.List != nullptr) Layout();
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {300, 200};
      return 0;
    case WM_ACTIVATE:
      // A window that is no dialog gives the focus to itself when it is
      // activated again: hand it back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        S.Focus = GetFocus();
      } else {
        SetFocus(S.Focus == S.List ? S.List : S.Search);
      }
      return 0;
    case WM_EXITSIZEMOVE:
      SaveSize();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kSearchId && HIWORD(wParam) == EN_CHANGE) Filter();
      if (LOWORD(wParam) == IDCANCEL) Hide();
      return 0;
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CLOSE:
      Hide();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateSequencesWindow(HINSTANCE instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kSequencesClass;
  if (RegisterClassW(&windowClass) == 0) return nullptr;
  SIZE size = SavedSize();
  S.Window = CreateWindowExW(0, kSequencesClass, L"Keyloom sequences", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, nullptr);
  if (S.Window == nullptr) return nullptr;
  const UINT dpi = DpiOf(S.Window);
  SendMessageW(S.Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXSMICON, dpi)));
  SendMessageW(S.Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(SM_CXICON, dpi)));

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    S.Font = CreateFontIndirectW(&metrics.lfMessageFont);
  S.Label = CreateWindowExW(0, L"STATIC", L"&Search:", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, S.Window, nullptr,
                            instance, nullptr);
  S.Search = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0,
                             0, 0, 0, S.Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSearchId)), instance,
                             nullptr);
  S.List = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                               LVS_SHOWSELALWAYS,
                           0, 0, 0, 0, S.Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance,
                           nullptr);
  ListView_SetExtendedListViewStyle(S.List, LVS_EX_FULLROWSELECT);
  for (HWND control : {S.Label, S.Search, S.List})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(S.Font), FALSE);
  SendMessageW(S.Search, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"keys or character"));
  const wchar_t* headings[] = {L"Keys", L"Types", L"What"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(headings[i]);
    column.cx = 100;
    ListView_InsertColumn(S.List, i, &column);
  }
  Layout();
  return S.Window;
}

void SetSequences(const klctl::TSettings& settings, const klctl::TCodePage& page) {
  S.Rows = klctl::SequenceRows(settings, page);
  if (S.Window != nullptr) Filter();
}

void ShowSequences(bool atMacros) {
  if (S.Window == nullptr) return;
  if (atMacros) SetWindowTextW(S.Search, L"");  // the list is filtered anew, from the top
  if (IsIconic(S.Window)) ShowWindow(S.Window, SW_RESTORE);
  ShowWindow(S.Window, SW_SHOW);
  SetForegroundWindow(S.Window);
  if (atMacros) {
    std::size_t first = klctl::FirstMacroRow(S.Rows);
    if (first < S.Rows.size()) {
      int item = static_cast<int>(first);  // the search is empty: Shown is every row
      ListView_SetItemState(S.List, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(S.List, static_cast<int>(S.Rows.size()) - 1, FALSE);
      ListView_EnsureVisible(S.List, item, FALSE);
    }
    SetFocus(S.List);
  } else {
    SetFocus(S.Search);
    SendMessageW(S.Search, EM_SETSEL, 0, -1);
  }
}

bool SequencesKeyMessage(MSG& msg) {
  if (S.Window == nullptr || !IsWindowVisible(S.Window)) return false;
  if (msg.hwnd == S.Search && msg.message == WM_KEYDOWN && (msg.wParam == VK_DOWN || msg.wParam == VK_NEXT)) {
    SetFocus(S.List);
    return true;
  }
  return IsDialogMessageW(S.Window, &msg) != 0;
}

}  // namespace keyloom
