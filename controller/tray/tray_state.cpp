#include "controller/tray/tray_state.h"

#include "controller/tray/catalog.h"
#include "include/keyloom32.h"

namespace klctl {

TTrayPicture PictureOf(const TTrayState& state) {
  if (state.Enabled && state.Configured && state.Paused) return TTrayPicture::tpPaused;
  if (!HookWanted(state)) return TTrayPicture::tpOff;
  return state.Composing ? TTrayPicture::tpComposing : TTrayPicture::tpOn;
}

std::string TooltipOf(const TTrayState& state) {
  switch (PictureOf(state)) {
    case TTrayPicture::tpOn: return Tr("Keyloom: on");
    case TTrayPicture::tpComposing: return Tr("Keyloom: composing");
    case TTrayPicture::tpPaused: return Tr("Keyloom: paused while a full-screen program is in front");
    default: return state.Enabled ? Tr("Keyloom: off (the settings have errors)") : Tr("Keyloom: off");
  }
}

bool FullScreenInFront(int shellState) { return shellState == 3 || shellState == 4; }

TTrayAction OnForeground(TTrayState& state, int shellState, bool pauseSetting) {
  const bool wanted = HookWanted(state);
  state.Paused = pauseSetting && FullScreenInFront(shellState);
  if (state.Paused) state.Composing = false;
  if (wanted == HookWanted(state)) return TTrayAction::taNone;
  return wanted ? TTrayAction::taRemoveHook : TTrayAction::taInstallHook;
}

TTrayAction OnNotification(TTrayState& state, std::uintptr_t code) {
  switch (code) {
    case KEYLOOM_NC_COMPOSE_START: state.Composing = true; return TTrayAction::taNone;
    case KEYLOOM_NC_COMPOSE_END: state.Composing = false; return TTrayAction::taHideHint;
    case KEYLOOM_NC_FIRST_KEY:
    case KEYLOOM_NC_NEXT_KEY: return TTrayAction::taShowHint;
    case KEYLOOM_NC_COMMAND_HH: return TTrayAction::taShowSequences;
    case KEYLOOM_NC_COMMAND_MM: return TTrayAction::taShowMacros;
    default: return TTrayAction::taNone;
  }
}

std::vector<TMenuEntry> MenuOf(const TTrayState& state, bool startsWithWindows) {
  return {
      {TMenuItem::miEnabled, Tr("&Enabled"), state.Enabled, false, true},
      {TMenuItem::miSequences, Tr("&Sequences\xE2\x80\xA6"), false, true, false},
      {TMenuItem::miEditSettings, Tr("Edit se&ttings"), false, false, false},
      {TMenuItem::miReloadSettings, Tr("&Reload settings"), false, false, true},
      {TMenuItem::miStartWithWindows, Tr("Start with &Windows"), startsWithWindows, false, true},
      {TMenuItem::miAbout, Tr("&About"), false, false, false},
      {TMenuItem::miHelp, Tr("&Help"), false, false, true},
      {TMenuItem::miExit, Tr("E&xit"), false, false, false},
  };
}

TTrayAction OnMenuItem(TTrayState& state, TMenuItem item) {
  switch (item) {
    case TMenuItem::miEnabled: {
      const bool wanted = HookWanted(state);
      state.Enabled = !state.Enabled;
      state.Composing = false;
      if (wanted == HookWanted(state)) return TTrayAction::taNone;  // no settings yet, or paused
      return wanted ? TTrayAction::taRemoveHook : TTrayAction::taInstallHook;
    }
    case TMenuItem::miSequences: return TTrayAction::taShowSequences;
    case TMenuItem::miEditSettings: return TTrayAction::taEditSettings;
    case TMenuItem::miReloadSettings: return TTrayAction::taReloadSettings;
    case TMenuItem::miStartWithWindows: return TTrayAction::taToggleStartWithWindows;
    case TMenuItem::miAbout: return TTrayAction::taShowAbout;
    case TMenuItem::miHelp: return TTrayAction::taShowHelp;
    case TMenuItem::miExit: return TTrayAction::taExit;
  }
  return TTrayAction::taNone;
}

TReloadStep OnReload(TReloadState& reload, const TSettingsResult& result, const std::string& files) {
  if (!result.Settings) {
    std::string message = result.Error.Text();
    if (message == reload.ShownError) return TReloadStep::rsNothing;
    reload.ShownError = std::move(message);
    return TReloadStep::rsShowError;
  }
  reload.ShownError.clear();
  if (files == reload.AppliedFiles) return TReloadStep::rsNothing;
  reload.AppliedFiles = files;
  return TReloadStep::rsApply;
}

TSettingsResult ReadSettingsRecorded(const std::string& path, const TSettingsContext& context, std::string& files) {
  TSettingsContext recording = context;
  recording.ReadFile = [&](const std::string& name) {
    std::optional<std::string> text = context.ReadFile(name);
    const std::string kept = !text ? std::string("\1") : *text;
    files += name + '\0' + kept + '\0';
    return text;
  };
  return LoadSettings(path, recording);
}

}  // namespace klctl
