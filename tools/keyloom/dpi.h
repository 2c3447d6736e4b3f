// The dots per inch a window is shown at, and the sizes and fonts that
// follow from them. The program is per-monitor aware (its manifest): each
// window takes the DPI of the monitor it is on, and is told by
// WM_DPICHANGED when that changes. On a Windows without the per-monitor
// calls every window has the system's DPI. And the child controls that the
// windows lay out by those sizes.
#pragma once

#include <windows.h>

namespace keyloom {

UINT DpiOf(HWND window);

// value, given for 96 DPI, at dpi.
inline int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// A system metric (SM_CXSMICON...) at dpi.
int MetricFor(int index, UINT dpi);

// The font Windows uses for message boxes, at dpi, its height scaled by
// percent, of weight (FW_SEMIBOLD...; 0: the font's own); the caller deletes
// it.
HFONT MessageFontFor(UINT dpi, int percent = 100, int weight = 0);

// A child control of parent, visible, with its id; placed and sized by its
// window's layout.
HWND ChildControl(HWND parent, const wchar_t* windowClass, DWORD style, DWORD extended, int id);

}  // namespace keyloom
