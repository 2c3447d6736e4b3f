// The pictures: the program's icon and the notification area's, one for
// each state (keyloom.ico and the keyloom-*.ico of the build, all drawn
// from tools/resources/keyloom.svg), taken from the program's resources at
// the size Windows asks for at a DPI.
#pragma once

#include <windows.h>

#include "controller/tray/tray_state.h"

namespace keyloom {

// The resource ids of the pictures (tools/keyloom/CMakeLists.txt).
inline constexpr int kProgramIcon = 1;  // also the state on
inline constexpr int kComposingIcon = 2;
inline constexpr int kOffIcon = 3;
inline constexpr int kPausedIcon = 4;

// The state's picture at the small icon size of dpi; the caller destroys it.
HICON TrayIcon(klctl::TTrayPicture picture, UINT dpi);

// The program's icon at the size of metric (SM_CXSMICON or SM_CXICON) at dpi.
HICON ProgramIcon(int metric, UINT dpi);

}  // namespace keyloom
