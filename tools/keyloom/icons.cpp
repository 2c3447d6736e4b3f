#include "icons.h"

namespace keyloom {

HICON MakeTrayIcon(klctl::TTrayPicture picture) {
  const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
  COLORREF colour = picture == klctl::TTrayPicture::tpOn          ? RGB(0x1F, 0x5F, 0xC8)
                    : picture == klctl::TTrayPicture::tpComposing ? RGB(0xE8, 0x7A, 0x00)
                                                                  : RGB(0x8C, 0x8C, 0x8C);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colourBitmap = CreateCompatibleBitmap(screen, size, size);
  HBITMAP maskBitmap = CreateBitmap(size, size, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);

  // The mask: white is transparent, black shows the colour bitmap.
  HGDIOBJ old = SelectObject(dc, maskBitmap);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Ellipse(dc, 0, 0, size, size);

  SelectObject(dc, colourBitmap);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  Ellipse(dc, 0, 0, size, size);
  HFONT font = CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  DrawTextW(dc, L"K", 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = maskBitmap;
  info.hbmColor = colourBitmap;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(font);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(colourBitmap);
  DeleteObject(maskBitmap);
  DeleteDC(dc);
  return icon;
}

}  // namespace keyloom
