// The tray program's state: notifications, menu items, the icon they show,
// and the reload of the settings file.
#include <gtest/gtest.h>

#include "controller/tray/tray_state.h"

#include <map>

#include "controller/tray/window_size.h"
#include "include/keyloom32.h"

namespace klctl {
namespace {

const char* Name(TTrayAction a) {
  switch (a) {
    case TTrayAction::taNone: return "nothing";
    case TTrayAction::taInstallHook: return "install the hook";
    case TTrayAction::taRemoveHook: return "remove the hook";
    case TTrayAction::taShowSequences: return "show sequences";
    case TTrayAction::taShowMacros: return "show macros";
    case TTrayAction::taEditSettings: return "edit settings";
    case TTrayAction::taReloadSettings: return "reload settings";
    case TTrayAction::taToggleStartWithWindows: return "toggle start with Windows";
    case TTrayAction::taShowAbout: return "about";
    case TTrayAction::taShowHelp: return "help";
    case TTrayAction::taExit: return "exit";
    case TTrayAction::taShowHint: return "show the hint";
    case TTrayAction::taHideHint: return "hide the hint";
  }
  return "?";
}

// A run of events from a configured, enabled program: each row is a
// notification (code) or a menu item, the action it asks for and the
// tooltip after it.
TEST(TrayState, FollowsNotificationsAndMenu) {
  struct TStep {
    std::uintptr_t Code;  // 0: the menu item below
    TMenuItem Item;
    TTrayAction Action;
    const char* Tooltip;
  };
  const TStep steps[] = {
      {KEYLOOM_NC_COMPOSE_START, {}, TTrayAction::taNone, "Keyloom: composing"},
      {KEYLOOM_NC_FIRST_KEY, {}, TTrayAction::taShowHint, "Keyloom: composing"},
      {KEYLOOM_NC_NEXT_KEY, {}, TTrayAction::taShowHint, "Keyloom: composing"},
      {KEYLOOM_NC_COMMAND_HH, {}, TTrayAction::taShowSequences, "Keyloom: composing"},
      {KEYLOOM_NC_COMPOSE_END, {}, TTrayAction::taHideHint, "Keyloom: on"},
      {KEYLOOM_NC_COMMAND_MM, {}, TTrayAction::taShowMacros, "Keyloom: on"},
      {KEYLOOM_NC_DECIMAL_TOGGLED, {}, TTrayAction::taNone, "Keyloom: on"},
      {KEYLOOM_NC_COMPOSE_START, {}, TTrayAction::taNone, "Keyloom: composing"},
      // Switching off in the middle of a sequence: the end never comes.
      {0, TMenuItem::miEnabled, TTrayAction::taRemoveHook, "Keyloom: off"},
      {0, TMenuItem::miEnabled, TTrayAction::taInstallHook, "Keyloom: on"},
      {0, TMenuItem::miSequences, TTrayAction::taShowSequences, "Keyloom: on"},
      {0, TMenuItem::miEditSettings, TTrayAction::taEditSettings, "Keyloom: on"},
      {0, TMenuItem::miReloadSettings, TTrayAction::taReloadSettings, "Keyloom: on"},
      {0, TMenuItem::miStartWithWindows, TTrayAction::taToggleStartWithWindows, "Keyloom: on"},
      {0, TMenuItem::miAbout, TTrayAction::taShowAbout, "Keyloom: on"},
      {0, TMenuItem::miHelp, TTrayAction::taShowHelp, "Keyloom: on"},
      {0, TMenuItem::miExit, TTrayAction::taExit, "Keyloom: on"},
  };
  TTrayState state{true, true, false};
  int n = 0;
  for (const TStep& step : steps) {
    ++n;
    TTrayAction action = step.Code ? OnNotification(state, step.Code) : OnMenuItem(state, step.Item);
    EXPECT_STREQ(Name(action), Name(step.Action)) << "step " << n;
    EXPECT_EQ(TooltipOf(state), step.Tooltip) << "step " << n;
  }
}

TEST(TrayState, WithoutSettingsTheHookWaitsForThem) {
  TTrayState state;  // enabled, no settings applied yet
  EXPECT_EQ(TooltipOf(state), "Keyloom: off (the settings have errors)");
  EXPECT_EQ(OnMenuItem(state, TMenuItem::miEnabled), TTrayAction::taNone) << "off: there is no hook to remove";
  EXPECT_EQ(TooltipOf(state), "Keyloom: off");
  EXPECT_EQ(OnMenuItem(state, TMenuItem::miEnabled), TTrayAction::taNone) << "on: still nothing to install";
  state.Configured = true;
  EXPECT_TRUE(HookWanted(state));
  EXPECT_EQ(PictureOf(state), TTrayPicture::tpOn);
}

// The shell's report on the foreground, polled: a full-screen program or a
// presentation pauses (when the setting lets it), anything else ends the
// pause; the hooks go and come back only across that line.
TEST(TrayState, PausesWhileAFullScreenProgramIsInFront) {
  struct TStep {
    int Shell;  // QUNS_: 1 not present, 2 busy, 3 D3D full screen, 4 presentation, 5 accepts notifications, 7 app
    bool Setting;
    TTrayAction Action;
    TTrayPicture Picture;
  };
  const TStep steps[] = {
      {5, true, TTrayAction::taNone, TTrayPicture::tpOn},
      {2, true, TTrayAction::taNone, TTrayPicture::tpOn},  // busy (a full-screen window, no exclusive mode): on
      {3, true, TTrayAction::taRemoveHook, TTrayPicture::tpPaused},
      {3, true, TTrayAction::taNone, TTrayPicture::tpPaused},
      {4, true, TTrayAction::taNone, TTrayPicture::tpPaused},
      {5, true, TTrayAction::taInstallHook, TTrayPicture::tpOn},
      {4, true, TTrayAction::taRemoveHook, TTrayPicture::tpPaused},
      {7, true, TTrayAction::taInstallHook, TTrayPicture::tpOn},
      {3, false, TTrayAction::taNone, TTrayPicture::tpOn},  // PauseInFullScreen=0
  };
  TTrayState state{true, true, false};
  int n = 0;
  for (const TStep& step : steps) {
    ++n;
    EXPECT_STREQ(Name(OnForeground(state, step.Shell, step.Setting)), Name(step.Action)) << "step " << n;
    EXPECT_EQ(PictureOf(state), step.Picture) << "step " << n;
  }
  // Switched off, a game coming and going installs nothing.
  TTrayState off{false, true, false};
  EXPECT_EQ(OnForeground(off, 3, true), TTrayAction::taNone);
  EXPECT_EQ(OnForeground(off, 5, true), TTrayAction::taNone);
  EXPECT_EQ(PictureOf(off), TTrayPicture::tpOff);
  // Paused, Enabled switched off and on keeps the hooks out until the game ends.
  TTrayState paused{true, true, false};
  OnForeground(paused, 3, true);
  EXPECT_EQ(OnMenuItem(paused, TMenuItem::miEnabled), TTrayAction::taNone);
  EXPECT_EQ(PictureOf(paused), TTrayPicture::tpOff);
  EXPECT_EQ(OnMenuItem(paused, TMenuItem::miEnabled), TTrayAction::taNone);
  EXPECT_EQ(TooltipOf(paused), "Keyloom: paused while a full-screen program is in front");
}

TEST(TrayState, MenuShowsTheStateWithExitLast) {
  TTrayState state{false, true, false};
  std::vector<TMenuEntry> menu = MenuOf(state, true);
  ASSERT_EQ(menu.size(), 8u);
  EXPECT_EQ(menu.front().Item, TMenuItem::miEnabled);
  EXPECT_FALSE(menu.front().Checked);
  EXPECT_EQ(menu.back().Item, TMenuItem::miExit);
  for (const TMenuEntry& e : menu) {
    EXPECT_EQ(e.Default, e.Item == TMenuItem::miSequences) << e.Label;
    if (e.Item == TMenuItem::miStartWithWindows) {
      EXPECT_TRUE(e.Checked);
    }
  }
  state.Enabled = true;
  EXPECT_TRUE(MenuOf(state, false).front().Checked);
  EXPECT_FALSE(MenuOf(state, false)[4].Checked);
}

TEST(TrayState, ReloadAppliesChangesAndShowsAnErrorOnce) {
  const TSettingsResult good{TSettings{}, {}};
  const TSettingsResult bad{std::nullopt, {"keyloom.ini", 3, 0, "unknown option \"x\""}};
  const TSettingsResult worse{std::nullopt, {"keyloom.ini", 4, 7, "unknown option \"y\""}};
  struct TStep {
    const TSettingsResult* Result;
    std::string Files;
    TReloadStep Step;
  };
  const TStep steps[] = {
      {&good, "a", TReloadStep::rsApply},
      {&good, "a", TReloadStep::rsNothing},  // the folder changed, the files did not
      {&bad, "b", TReloadStep::rsShowError},
      {&bad, "b", TReloadStep::rsNothing},   // the same error again: shown once
      {&bad, "b2", TReloadStep::rsNothing},  // another save, the same error
      {&worse, "c", TReloadStep::rsShowError},
      {&good, "a", TReloadStep::rsNothing},  // back to what the library holds
      {&bad, "b", TReloadStep::rsShowError}, // the error is new again once it was mended
      {&good, "d", TReloadStep::rsApply},
  };
  TReloadState reload;
  int n = 0;
  for (const TStep& s : steps) {
    ++n;
    EXPECT_EQ(static_cast<int>(OnReload(reload, *s.Result, s.Files)), static_cast<int>(s.Step)) << "step " << n;
  }
  EXPECT_EQ(bad.Error.Text(), "keyloom.ini:3: unknown option \"x\"");
  EXPECT_EQ(worse.Error.Text(), "keyloom.ini:4:7: unknown option \"y\"");
}

// keyloom.exe keeping its window's size beside the settings file changes
// nothing that a reload applies; the user's edits and the files the settings
// name still do, a line anywhere in the settings file too.
TEST(TrayState, ReloadPassesOverTheWindowsSize) {
  const std::string ini = "C:\\Keyloom\\keyloom.ini", table = "C:\\Keyloom\\table.txt", size = WindowSizePath(ini);
  std::map<std::string, std::string> files{{ini, "[options]\r\nIgnoreCase=1\r\n[table]\r\nfile=table.txt\r\n"},
                                           {table, "e'\xE9"}};
  const TSettingsContext context{[&](const std::string& path) -> std::optional<std::string> {
                                   auto it = files.find(path);
                                   if (it == files.end()) return std::nullopt;
                                   return it->second;
                                 },
                                 SystemCodePage(1252), ""};
  struct TStep {
    std::string What;
    std::function<void()> Change;
    TReloadStep Step;
  };
  const TStep steps[] = {
      {"the first read", [] {}, TReloadStep::rsApply},
      {"the size kept", [&] { files[size] = SizeFileText({640, 480}); }, TReloadStep::rsNothing},
      {"another size", [&] { files[size] = SizeFileText({700, 500}); }, TReloadStep::rsNothing},
      {"an option", [&] { files[ini].replace(files[ini].find("=1"), 2, "=0"); }, TReloadStep::rsApply},
      {"the table", [&] { files[table] = "e'\xE8"; }, TReloadStep::rsApply},
      {"the size again", [&] { files[size] = SizeFileText({640, 480}); }, TReloadStep::rsNothing},
      {"a line at the end", [&] { files[ini] += "; mine\r\n"; }, TReloadStep::rsApply},
  };
  TReloadState reload;
  for (const TStep& s : steps) {
    s.Change();
    std::string recorded;
    const TSettingsResult result = ReadSettingsRecorded(ini, context, recorded);
    ASSERT_TRUE(result.Settings) << s.What << ": " << result.Error.Text();
    EXPECT_EQ(static_cast<int>(OnReload(reload, result, recorded)), static_cast<int>(s.Step)) << s.What;
  }
}

// The user's compose.txt is read with the settings: making it, changing it
// and removing it apply; a line that does not read shows its own file and
// line once, however often it is saved so, and keeps what was in force.
TEST(TrayState, ReloadFollowsTheUsersComposeFile) {
  const std::string ini = "C:\\Keyloom\\keyloom.ini", own = "C:\\Keyloom\\compose.txt";
  std::map<std::string, std::string> files{{ini, "[table]\r\ntext=\r\n"}};
  const TSettingsContext context{[&](const std::string& path) -> std::optional<std::string> {
                                   auto it = files.find(path);
                                   if (it == files.end()) return std::nullopt;
                                   return it->second;
                                 },
                                 SystemCodePage(1252), "", "C:\\Keyloom\\", ""};
  struct TStep {
    std::string What;
    std::function<void()> Change;
    TReloadStep Step;
    std::size_t Own;  // the user's sequences in force after the step, when it applies
  };
  const TStep steps[] = {
      {"no compose.txt", [] {}, TReloadStep::rsApply, 0},
      {"compose.txt made", [&] { files[own] = "<Multi_key> <h> <i> : \"hi\"\n"; }, TReloadStep::rsApply, 1},
      {"a line that does not read", [&] { files[own] += "<Multi_key> <x>\n"; }, TReloadStep::rsShowError, 0},
      {"saved so again", [&] { files[own] += "\n"; }, TReloadStep::rsNothing, 0},
      {"mended", [&] { files[own] = "<Multi_key> <h> <i> : \"hi\"\n<Multi_key> <x> <y> : \"z\"\n"; },
       TReloadStep::rsApply, 2},
      {"removed", [&] { files.erase(own); }, TReloadStep::rsApply, 0},
  };
  TReloadState reload;
  for (const TStep& s : steps) {
    s.Change();
    std::string recorded;
    const TSettingsResult result = ReadSettingsRecorded(ini, context, recorded);
    EXPECT_EQ(static_cast<int>(OnReload(reload, result, recorded)), static_cast<int>(s.Step)) << s.What;
    if (s.Step == TReloadStep::rsApply) {
      EXPECT_EQ(result.Settings->OwnSequences.size(), s.Own) << s.What;
    }
    if (s.Step == TReloadStep::rsShowError) {
      EXPECT_EQ(result.Error.Text(), own + ":2: no ':' after the keys") << s.What;
    }
  }
}

}  // namespace
}  // namespace klctl
