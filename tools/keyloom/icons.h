// The notification-area pictures: a letter K on a disc whose colour tells
// the state, drawn at the system's small icon size.
#pragma once

#include <windows.h>

#include "controller/tray_state.h"

namespace keyloom {

HICON MakeTrayIcon(klctl::TTrayPicture picture);

}  // namespace keyloom
