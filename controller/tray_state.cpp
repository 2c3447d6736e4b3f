#include "controller/tray_state.h"

#include "include/keyloom32.h"

namespace klctl {

TTrayPicture PictureOf(const TTrayState& state) {
  if (!HookWanted(state)) return TTrayPicture::tpOff;
  return state.Composing ? TTrayPicture::tpComposing : TTrayPicture::tpOn;
}

std::string TooltipOf(const TTrayState& state) {
  switch (PictureOf(state)) {
    case TTrayPicture::tpOn: return "Keyloom: on";
    case TTrayPicture::tpComposing: return "Keyloom: composing";
    default: return state.Enabled ? "Keyloom: off (the settings have errors)" : "Keyloom: off";
  }
}

TTrayAction OnNotification(TTrayState& state, std::uintptr_t code) {
  switch (code) {
    case KEYLOOM_NC_COMPOSE_START: state.Composing = true; return TTrayAction::taNone;
    case KEYLOOM_NC_COMPOSE_END: state.Composing = false; return TTrayAction::taNone;
    case KEYLOOM_NC_COMMAND_HH: return TTrayAction::taShowSequences;
    case KEYLOOM_NC_COMMAND_MM: return TTrayAction::taShowMacros;
    default: return TTrayAction::taNone;
  }
}

std::vector<TMenuEntry> MenuOf(const TTrayState& state, bool startsWithWindows) {
  return {
      {TMenuItem::miEnabled, "&Enabled", state.Enabled, false, true},
      {TMenuItem::miSequences, "&Sequences\xE2\x80\xA6", false, true, false},
      {TMenuItem::miEditSettings, "Edit se&ttings", false, false, false},
      {TMenuItem::miReloadSettings, "&Reload settings", false, false, true},
      {TMenuItem::miStartWithWindows, "Start with &Windows", startsWithWindows, false, true},
      {TMenuItem::miAbout, "&About", false, false, false},
      {TMenuItem::miExit, "E&xit", false, false, false},
  };
}

TTrayAction OnMenuItem(TTrayState& state, TMenuItem item) {
  switch (item) {
    case TMenuItem::miEnabled:
      state.Enabled = !state.Enabled;
      state.Composing = false;
      if (!state.Configured) return TTrayAction::taNone;
      return state.Enabled ? TTrayAction::taInstallHook : TTrayAction::taRemoveHook;
    case TMenuItem::miSequences: return TTrayAction::taShowSequences;
    case TMenuItem::miEditSettings: return TTrayAction::taEditSettings;
    case TMenuItem::miReloadSettings: return TTrayAction::taReloadSettings;
    case TMenuItem::miStartWithWindows: return TTrayAction::taToggleStartWithWindows;
    case TMenuItem::miAbout: return TTrayAction::taShowAbout;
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
  // Cleared even when the files match those applied, so that an error returning after a good read
  // is shown again. An error leaves AppliedFiles alone, so undoing a bad edit applies nothing.
  reload.ShownError.clear();
  if (files == reload.AppliedFiles) return TReloadStep::rsNothing;
  reload.AppliedFiles = files;
  return TReloadStep::rsApply;
}

}  // namespace klctl
