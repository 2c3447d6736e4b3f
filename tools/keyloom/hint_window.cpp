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
constexpr int kFromEdge = 8;         // the least room between the hint and its monitor's work area's edge
constexpr int kRowsPerColumn = 8;    // unless the monitor is too narrow for the columns that makes
constexpr int kKeyPercent = 130;     // the keys, larger than the text, so that ' ` , . are told apart
constexpr int kGivesPercent = 170;   // a character a key gives, larger still

struct THintWindow {
  HWND Window = nullptr;
  UINT Dpi = 96;
  HFONT TextFont = nullptr;   // the line, and what a key gives that is a text (a command's work, a macro's text)
  HFONT KeyFont = nullptr;
  HFONT GivesFont = nullptr;  // what a key gives that is a character
  klctl::THint Hint;
  // The layout, at the window's DPI: the line's height (0: none), the grid's
  // columns and their measures.
  int LineHeight = 0, Rows = 0, KeyWidth = 0, GivesWidth = 0, CellWidth = 0, RowHeight = 0;
} gHint;

SIZE Extent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // Puts the old font back, so that the measured one is in no device context when it is deleted.
  SelectObject(dc, old);
  return size;
}

HFONT GivesFontOf(const klctl::THintEntry& e) { return e.Large ? gHint.GivesFont : gHint.TextFont; }

// The fonts of the window's DPI, and the layout of the hint no wider than
// maxWidth: the line cut with "…" where it is wider, the entries in columns
// of kRowsPerColumn (more rows where the columns would not fit), a text an
// entry gives cut to its column.
SIZE Measure(int maxWidth) {
  for (HFONT font : {gHint.TextFont, gHint.KeyFont, gHint.GivesFont})
    if (font != nullptr) DeleteObject(font);
  gHint.TextFont = MessageFontFor(gHint.Dpi);
  gHint.KeyFont = MessageFontFor(gHint.Dpi, kKeyPercent, FW_SEMIBOLD);
  gHint.GivesFont = MessageFontFor(gHint.Dpi, kGivesPercent);
  const int gap = Scaled(kCellGap, gHint.Dpi), padding = Scaled(kPadding, gHint.Dpi);
  const int inside = std::max(maxWidth - 2 * padding - 2, 1);
  HDC dc = GetDC(gHint.Window);
  int lineWidth = 0;
  gHint.LineHeight = 0;
  if (!gHint.Hint.Line.empty()) {
    const SIZE line = Extent(dc, gHint.TextFont, Utf16FromUtf8(gHint.Hint.Line));
    lineWidth = std::min<int>(line.cx, inside);
    gHint.LineHeight = line.cy;
  }
  gHint.KeyWidth = gHint.GivesWidth = gHint.RowHeight = 0;
  for (const klctl::THintEntry& e : gHint.Hint.Entries) {
    const SIZE key = Extent(dc, gHint.KeyFont, Utf16FromUtf8(e.Key)), gives = Extent(dc, GivesFontOf(e), Utf16FromUtf8(e.Gives));
    gHint.KeyWidth = std::max<int>(gHint.KeyWidth, key.cx);
    gHint.GivesWidth = std::max<int>(gHint.GivesWidth, gives.cx);
    gHint.RowHeight = std::max<int>({gHint.RowHeight, key.cy, gives.cy});
  }
  ReleaseDC(gHint.Window, dc);
  const int count = static_cast<int>(gHint.Hint.Entries.size());
  gHint.GivesWidth = std::min(gHint.GivesWidth, std::max(inside - gHint.KeyWidth - gap / 2, 1));
  gHint.CellWidth = gHint.KeyWidth + gap / 2 + gHint.GivesWidth + gap;
  const int fit = std::max(1, (inside + gap) / gHint.CellWidth);  // the columns the monitor has room for
  gHint.Rows = count == 0 ? 0 : std::max(std::min(count, kRowsPerColumn), (count + fit - 1) / fit);
  const int columns = count == 0 ? 0 : (count + gHint.Rows - 1) / gHint.Rows;
  const int gridWidth = columns * gHint.CellWidth - (columns > 0 ? gap : 0);
  const int between = gHint.LineHeight > 0 && count > 0 ? padding : 0;
  return {std::max(lineWidth, gridWidth) + 2 * padding + 2,
          gHint.LineHeight + between + gHint.Rows * gHint.RowHeight + 2 * padding + 2};
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT all;
  GetClientRect(window, &all);
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const int padding = Scaled(kPadding, gHint.Dpi), gap = Scaled(kCellGap, gHint.Dpi);
  constexpr UINT kOneLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  int top = 1 + padding;
  if (gHint.LineHeight > 0) {
    RECT line{1 + padding, top, all.right - 1 - padding, top + gHint.LineHeight};
    SelectObject(dc, gHint.TextFont);
    DrawTextW(dc, Utf16FromUtf8(gHint.Hint.Line).c_str(), -1, &line, kOneLine | DT_LEFT);
    top += gHint.LineHeight + padding;
  }
  for (std::size_t i = 0; i < gHint.Hint.Entries.size(); ++i) {
    const klctl::THintEntry& e = gHint.Hint.Entries[i];
    const int column = static_cast<int>(i) / gHint.Rows, row = static_cast<int>(i) % gHint.Rows;
    const int x = 1 + padding + column * gHint.CellWidth, y = top + row * gHint.RowHeight;
    RECT key{x, y, x + gHint.KeyWidth, y + gHint.RowHeight};
    RECT gives{x + gHint.KeyWidth + gap / 2, y, x + gHint.KeyWidth + gap / 2 + gHint.GivesWidth, y + gHint.RowHeight};
    SelectObject(dc, gHint.KeyFont);
    DrawTextW(dc, Utf16FromUtf8(e.Key).c_str(), -1, &key, kOneLine | DT_RIGHT);
    SelectObject(dc, GivesFontOf(e));
    DrawTextW(dc, Utf16FromUtf8(e.Gives).c_str(), -1, &gives, kOneLine | DT_LEFT);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: Paint(window); return 0;
    // A click must not activate the window, or the focus would leave the program being typed in.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Where the hint goes: the caret of the window in front (its rectangle on
// the screen), or, where that window shows no caret, a point beside the
// mouse.
RECT Anchor() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND front = GetForegroundWindow();
  if (front != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) &&
      info.hwndCaret != nullptr) {
    RECT caret = info.rcCaret;
    MapWindowPoints(info.hwndCaret, nullptr, reinterpret_cast<POINT*>(&caret), 2);
    return caret;
  }
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y, p.x + kFromMouse, p.y + kFromMouse};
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

void ShowHint(const klctl::THint& hint) {
  if (gHint.Window == nullptr) return;
  if (hint.Empty()) {
    HideHint();
    return;
  }
  gHint.Hint = hint;
  // On the monitor of the caret, at its DPI, inside its work area: under the
  // caret, or above it where there is no room under it.
  const RECT caret = Anchor();
  POINT at{caret.left, caret.bottom + kFromCaret};
  SetWindowPos(gHint.Window, HWND_TOPMOST, at.x, at.y, 1, 1, SWP_NOACTIVATE | SWP_HIDEWINDOW);
  gHint.Dpi = DpiOf(gHint.Window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
  const int edge = Scaled(kFromEdge, gHint.Dpi);
  const SIZE size = Measure(work.right - work.left - 2 * edge);
  at.x = std::max<LONG>(work.left + edge, std::min<LONG>(at.x, work.right - edge - size.cx));
  if (at.y + size.cy > work.bottom) at.y = std::max<LONG>(work.top, caret.top - kFromCaret - size.cy);
  // The window's text is what it shows, for screen readers and tests: the
  // line, then each key and what it gives.
  std::wstring text = Utf16FromUtf8(hint.Line);
  for (const klctl::THintEntry& e : hint.Entries)
    text += (text.empty() ? L"" : L"  ") + Utf16FromUtf8(e.Key) + L" " + Utf16FromUtf8(e.Gives);
  SetWindowTextW(gHint.Window, text.c_str());
  SetWindowPos(gHint.Window, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(gHint.Window, nullptr, TRUE);
}

void HideHint() {
  if (gHint.Window != nullptr && IsWindowVisible(gHint.Window)) ShowWindow(gHint.Window, SW_HIDE);
}

}  // namespace keyloom
