#include "dpi.h"

namespace keyloom {
namespace {

// The calls of Windows 10 (1607 and later), looked up where they exist.
template <typename TCall>
TCall User32Call(const char* name) {
  // Null where this Windows lacks the call, so callers test before using it.
  return reinterpret_cast<TCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT DpiOf(HWND window) {
  static const auto forWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  // 0 stands for no answer, from a missing call, a null window or a failed call.
  const UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
  return dpi != 0 ? dpi : SystemDpi();
}

int MetricFor(int index, UINT dpi) {
  static const auto forDpi = User32Call<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  if (forDpi != nullptr) return forDpi(index, dpi);
  // A 16 pixel icon at a system DPI of 96 becomes 24 at 144.
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

HFONT MessageFontFor(UINT dpi, int percent, int weight) {
  static const auto forDpi = User32Call<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT)>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW& font = metrics.lfMessageFont;
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  } else {
    font = LOGFONTW{};
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    lstrcpyW(font.lfFaceName, L"Segoe UI");
  }
  font.lfHeight = MulDiv(font.lfHeight, percent, 100);
  if (weight != 0) font.lfWeight = weight;
  return CreateFontIndirectW(&font);
}

HWND ChildControl(HWND parent, const wchar_t* windowClass, DWORD style, DWORD extended, int id) {
  return CreateWindowExW(extended, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

}  // namespace keyloom
