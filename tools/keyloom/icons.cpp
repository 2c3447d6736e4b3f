/*
 * Loads the program's own icon resources at the size MetricFor gives for a DPI, choosing the tray
 * picture by state.
 */
#include "icons.h"

#include "dpi.h"

namespace keyloom {
namespace {

// Loaded without LR_SHARED, so each icon is the caller's to destroy; null on failure.
HICON Load(int id, int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

HICON TrayIcon(klctl::TTrayPicture picture, UINT dpi) {
  const int id = picture == klctl::TTrayPicture::tpOn          ? kProgramIcon
                 : picture == klctl::TTrayPicture::tpComposing ? kComposingIcon
                 : picture == klctl::TTrayPicture::tpPaused    ? kPausedIcon
                                                               : kOffIcon;
  return Load(id, MetricFor(SM_CXSMICON, dpi));
}

HICON ProgramIcon(int metric, UINT dpi) { return Load(kProgramIcon, MetricFor(metric, dpi)); }

}  // namespace keyloom
