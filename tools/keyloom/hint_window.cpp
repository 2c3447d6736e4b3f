#include "hint_window.h"

#include <algorithm>
#include <string>

#include "dpi.h"
#include "text.h"
#include "window_names.h"

namespace keyloom {
namespace {

// Sizes at 96 DPI.
constexpr int kPadding = 6;
constexpr int kCellGap = 14;
constexpr int kFromCaret = 4;
constexpr int kFromMouse = 20;
constexpr int kRowsPerColumn = 8;
constexpr int kKeyPercent = 120;    // the keys, a little larger than the text
constexpr int kGivesPercent = 170;  // what a key gives, larger still

struct THintWindow {
  HWND Window = nullptr;
  UINT Dpi = 96;
  HFONT KeyFont = nullptr;
  HFONT GivesFont = nullptr;
  std::vector<klctl::THintEntry> Entries;
  int KeyWidth = 0, CellWidth = 0, RowHeight = 0;  // the grid, at the window's DPI
} gHint;

SIZE Extent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  return size;
}

// The fonts of dpi and the grid's measures for the entries.
SIZE Measure() {
  for (HFONT font : {gHint.KeyFont, gHint.GivesFont})
    if (font != nullptr) DeleteObject(font);
  gHint.KeyFont = MessageFontFor(gHint.Dpi, kKeyPercent);
  gHint.GivesFont = MessageFontFor(gHint.Dpi, kGivesPercent);
  HDC dc = GetDC(gHint.Window);
  gHint.KeyWidth = gHint.CellWidth = gHint.RowHeight = 0;
  int givesWidth = 0;
  for (const klctl::THintEntry& e : gHint.Entries) {
    const SIZE key = Extent(dc, gHint.KeyFont, Utf16FromUtf8(e.Key)), gives = Extent(dc, gHint.GivesFont, Utf16FromUtf8(e.Gives));
    gHint.KeyWidth = std::max<int>(gHint.KeyWidth, key.cx);
    givesWidth = std::max<int>(givesWidth, gives.cx);
    gHint.RowHeight = std::max<int>({gHint.RowHeight, key.cy, gives.cy});
  }
  ReleaseDC(gHint.Window, dc);
  const int gap = Scaled(kCellGap, gHint.Dpi), padding = Scaled(kPadding, gHint.Dpi);
  gHint.CellWidth = gHint.KeyWidth + gap / 2 + givesWidth + gap;
  const int count = static_cast<int>(gHint.Entries.size());
  const int rows = std::min(count, kRowsPerColumn), columns = (count + kRowsPerColumn - 1) / kRowsPerColumn;
  return {columns * gHint.CellWidth - gap + 2 * padding + 2, rows * gHint.RowHeight + 2 * padding + 2};
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT all;
  GetClientRect(window, &all);
  FillRect(dc, &all, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  const int padding = Scaled(kPadding, gHint.Dpi), gap = Scaled(kCellGap, gHint.Dpi);
  for (std::size_t i = 0; i < gHint.Entries.size(); ++i) {
    const int column = static_cast<int>(i) / kRowsPerColumn, row = static_cast<int>(i) % kRowsPerColumn;
    const int x = 1 + padding + column * gHint.CellWidth, y = 1 + padding + row * gHint.RowHeight;
    RECT key{x, y, x + gHint.KeyWidth, y + gHint.RowHeight};
    RECT gives{x + gHint.KeyWidth + gap / 2, y, x + gHint.CellWidth, y + gHint.RowHeight};
    const std::wstring keyText = Utf16FromUtf8(gHint.Entries[i].Key), givesText = Utf16FromUtf8(gHint.Entries[i].Gives);
    SelectObject(dc, gHint.KeyFont);
    DrawTextW(dc, keyText.c_str(), -1, &key, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    SelectObject(dc, gHint.GivesFont);
    DrawTextW(dc, givesText.c_str(), -1, &gives, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: Paint(window); return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Where the hint goes: under the caret of the window in front, or beside
// the mouse where that window shows no caret.
POINT Anchor() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND front = GetForegroundWindow();
  if (front != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) &&
      info.hwndCaret != nullptr) {
    POINT p{info.rcCaret.left, info.rcCaret.bottom};
    ClientToScreen(info.hwndCaret, &p);
    p.y += kFromCaret;
    return p;
  }
  POINT p{};
  GetCursorPos(&p);
  return {p.x + kFromMouse, p.y + kFromMouse};
}

}  // namespace

bool CreateHintWindow(HINSTANCE instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = kHintClass;
  if (RegisterClassW(&windowClass) == 0) return false;
  gHint.Window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kHintClass, L"", WS_POPUP, 0, 0, 1,
                             1, nullptr, nullptr, instance, nullptr);
  return gHint.Window != nullptr;
}

void ShowHint(const std::vector<klctl::THintEntry>& entries) {
  if (gHint.Window == nullptr) return;
  if (entries.empty()) {
    HideHint();
    return;
  }
  gHint.Entries = entries;
  // On the monitor of the anchor, at its DPI, kept inside its work area.
  POINT at = Anchor();
  SetWindowPos(gHint.Window, HWND_TOPMOST, at.x, at.y, 1, 1, SWP_NOACTIVATE | SWP_HIDEWINDOW);
  gHint.Dpi = DpiOf(gHint.Window);
  const SIZE size = Measure();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - size.cx));
    if (at.y + size.cy > work.bottom) at.y = std::max<LONG>(work.top, at.y - size.cy - 2 * kFromMouse);
  }
  // The window's text lists the entries, for screen readers and tests.
  std::wstring text;
  for (const klctl::THintEntry& e : entries) text += (text.empty() ? L"" : L"  ") + Utf16FromUtf8(e.Key) + L" " + Utf16FromUtf8(e.Gives);
  SetWindowTextW(gHint.Window, text.c_str());
  SetWindowPos(gHint.Window, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(gHint.Window, nullptr, TRUE);
}

void HideHint() {
  if (gHint.Window != nullptr && IsWindowVisible(gHint.Window)) ShowWindow(gHint.Window, SW_HIDE);
}

}  // namespace keyloom
