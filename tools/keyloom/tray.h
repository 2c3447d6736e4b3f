// The tray program's running part: the hidden window with the icon and its
// menu, the library's notifications, and the settings file's reloads. Each
// event goes through controller/tray_state, which says what to do.
#pragma once

#include <windows.h>

#include <string>

#include "controller/library/library.h"
#include "controller/tray/user_settings.h"

namespace keyloom {

// Creates the window, reads the settings, installs the hook and shows the
// icon; false when the window cannot be created.
// context: how the settings are read on this system.
bool StartTray(HINSTANCE instance, const klctl::TKeyloom& keyloom, const klctl::TUserSettings& user,
               const klctl::TSettingsContext& context);

// Dispatches messages and watches the settings folder until Exit; then the
// hook is removed and the icon goes.
int RunTray();

// A box of this program's, owned by its window.
void ShowBox(const std::wstring& text, UINT icon);

}  // namespace keyloom
