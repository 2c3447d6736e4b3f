// The tray program's state and what changes it: the library's notifications,
// the menu's items and the reloads of the settings file. Plain functions over
// explicit state; the window code carries out the actions they return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/settings.h"

namespace klctl {

struct TTrayState {
  bool Enabled = true;      // the user's choice (the menu's Enabled)
  bool Configured = false;  // settings have been handed to the library
  bool Composing = false;   // between the compose start and compose end notifications
  bool Paused = false;      // a full-screen program is in front (and the settings let that pause)
};

// The hook is in place exactly when the user wants it, the library has
// settings to work with and no full-screen program is in front.
inline bool HookWanted(const TTrayState& state) { return state.Enabled && state.Configured && !state.Paused; }

enum class TTrayPicture { tpOff, tpOn, tpComposing, tpPaused };
TTrayPicture PictureOf(const TTrayState& state);
// The icon's tooltip, in the language in use: "Keyloom: on", "Keyloom: off",
// "Keyloom: composing", "Keyloom: paused...".
std::string TooltipOf(const TTrayState& state);

// What the shell says of the foreground (SHQueryUserNotificationState's
// QUNS_ values): a program in exclusive full screen (QUNS_RUNNING_D3D_FULL_SCREEN,
// 3) or a presentation (QUNS_PRESENTATION_MODE, 4) pauses Keyloom, so that
// its library enters no game; nothing else does.
bool FullScreenInFront(int shellState);

// The foreground as the shell reports it now; pauseSetting: PauseInFullScreen=.
// Pausing removes the hooks, the end of the pause installs them again
// (OnForeground, below).

// What the window code does after a notification or a menu item.
enum class TTrayAction {
  taNone,
  taInstallHook,
  taRemoveHook,
  taShowSequences,
  taShowMacros,
  taEditSettings,
  taReloadSettings,
  taToggleStartWithWindows,
  taShowAbout,
  taShowHelp,  // README.txt beside the program
  taExit,
  taShowHint,  // a key of a sequence was taken, which goes on: what the next can give
  taHideHint,  // the sequence ended
};

TTrayAction OnForeground(TTrayState& state, int shellState, bool pauseSetting);

// A notification code the library posted (KEYLOOM_NC_...).
TTrayAction OnNotification(TTrayState& state, std::uintptr_t code);

// The menu's items, in order; their values are the menu's command ids.
enum class TMenuItem : unsigned {
  miEnabled = 100,
  miSequences,
  miEditSettings,
  miReloadSettings,
  miStartWithWindows,
  miAbout,
  miHelp,
  miExit,
};

struct TMenuEntry {
  TMenuItem Item;
  const char* Label;
  bool Checked = false;
  bool Default = false;         // shown in bold; what a double click does
  bool SeparatorAfter = false;
};

// The menu as it is to be shown now.
std::vector<TMenuEntry> MenuOf(const TTrayState& state, bool startsWithWindows);

// What choosing item does; Enabled also changes the state.
TTrayAction OnMenuItem(TTrayState& state, TMenuItem item);

// The file reload's memory: what was last applied and which error was last
// shown, so that a save that changes nothing applies nothing again, and one
// error is shown once however often the folder changes.
struct TReloadState {
  std::string AppliedFiles;  // the bytes of every file the last applied settings came from
  std::string ShownError;    // the message last shown; empty after a good reload
};

enum class TReloadStep { rsApply, rsShowError, rsNothing };

// files: the bytes of every file the reader read for result, in order.
TReloadStep OnReload(TReloadState& reload, const TSettingsResult& result, const std::string& files);

// Reads the settings file at path in context, and puts into files what
// OnReload compares: each file read, named, with its bytes. The window's
// size lives in a file of its own that the reader never reads
// (controller/tray/window_size.h), so keeping it is no change.
TSettingsResult ReadSettingsRecorded(const std::string& path, const TSettingsContext& context, std::string& files);

}  // namespace klctl
