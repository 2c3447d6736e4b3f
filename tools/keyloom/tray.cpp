#include "tray.h"

#include <commctrl.h>
#include <shellapi.h>

#include "controller/library/files.h"
#include "controller/library/helper.h"
#include "controller/low_level/low_level_hook.h"
#include "controller/tray/about.h"
#include "controller/tray/start_with_windows.h"
#include "controller/tray/tray_state.h"
#include "dpi.h"
#include "hint_window.h"
#include "hooks.h"
#include "icons.h"
#include "sequences_window.h"
#include "system.h"
#include "text.h"
#include "window_names.h"

namespace keyloom {
namespace {

using klctl::Tr;

constexpr UINT kIconId = 1;
constexpr UINT_PTR kReloadTimer = 1;
// The shell tells no one when a full-screen program comes to the front: it
// is asked this often.
constexpr UINT_PTR kForegroundTimer = 2;
constexpr UINT kForegroundPollMs = 1000;
// Editors write a file in several steps: the reload waits for the folder
// to stay quiet this long.
constexpr UINT kReloadSettleMs = 300;

struct TTray {
  klctl::TKeyloom Keyloom;
  klctl::TUserSettings User;
  klctl::TSettingsContext Context;
  std::string LibraryNote;  // an older library's lack, for About
  klctl::TTrayState State;
  std::string Language;  // the one of the catalog in use
  klctl::TReloadState Reload;
  std::optional<klctl::TSettings> Settings;  // those in force
  HWND Window = nullptr;
  HICON Icons[4] = {};
  bool IconShown = false;
  UINT TaskbarCreated = 0;
  std::string Folder;              // the program's, where the other width's helper lies
  std::optional<klctl::TWidthPlan> Plan;  // which widths are served, from the first settings applied
  klctl::TWidths Choice = klctl::TWidths::wBoth;  // and the choice it was made for
  std::optional<klctl::TLowLevelMode> LowLevel;  // who types where, from the first settings applied
  std::string Typed;           // the keys of the sequence open, as the library told them (FollowKeys)
  bool FromKeys = false;       // the action under way comes of keys typed (a notification), not of the menu
  int Nested = 0;              // boxes open, each dispatching messages
  bool ReloadPending = false;  // a reload that waits for them to end
  UINT_PTR Reads = 0;          // the settings read so far
  int Switching = 0;           // hook installs and removals asked for and not yet done
  UINT_PTR Looks = 0;          // the looks at the shell so far
} gTray;

void ShowIcon(DWORD how) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = gTray.Window;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = gTray.Icons[static_cast<int>(klctl::PictureOf(gTray.State))];
  std::wstring tip = Utf16FromUtf8(klctl::TooltipOf(gTray.State));
  lstrcpynW(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip));
  if (how == NIM_ADD) {
    gTray.IconShown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  } else if (gTray.IconShown) {
    Shell_NotifyIconW(how, &data);
    if (how == NIM_DELETE) gTray.IconShown = false;
  }
  // The hidden window carries the tooltip as its title, for whoever looks
  // for the program's state without a notification area.
  SetWindowTextW(gTray.Window, tip.c_str());
}

// While hooks are being installed or removed, the icon keeps what it showed:
// it tells the state once the hooks are as it says (ShowHookOutcome).
void UpdateIcon() {
  if (gTray.Switching == 0) ShowIcon(gTray.IconShown ? NIM_MODIFY : NIM_ADD);
}

// The pictures at the size the notification area has at the DPI of the
// program's window (the primary monitor's, where the taskbar begins).
void LoadIcons() {
  for (HICON& icon : gTray.Icons)
    if (icon != nullptr) DestroyIcon(icon);
  for (auto picture : {klctl::TTrayPicture::tpOff, klctl::TTrayPicture::tpOn, klctl::TTrayPicture::tpComposing,
                       klctl::TTrayPicture::tpPaused})
    gTray.Icons[static_cast<int>(picture)] = TrayIcon(picture, DpiOf(gTray.Window));
}

// A settings error as the box shows it. Its file is a path, in UTF-8; what
// follows quotes the file's text in the system's code page, or in UTF-8
// where the reader says which character the page lacks.
std::wstring ErrorText(const klctl::TSettingsError& error) {
  const std::string text = error.Text();
  const std::string rest = text.substr(std::min(error.File.size(), text.size()));
  return Utf16FromUtf8(error.File) +
         (klctl::Utf8FaultAt(rest) == std::string::npos ? Utf16FromUtf8(rest) : Utf16FromAnsi(rest));
}

// A notification of the icon's (a balloon, or a toast where Windows turns
// balloons into them) that needs no answer. The hidden window keeps its text
// as the global atom of its property KeyloomNotice, for tests.
void Notify(const std::wstring& text) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = gTray.Window;
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  lstrcpynW(data.szInfoTitle, L"Keyloom", ARRAYSIZE(data.szInfoTitle));
  lstrcpynW(data.szInfo, text.c_str(), ARRAYSIZE(data.szInfo));
  if (gTray.IconShown) Shell_NotifyIconW(NIM_MODIFY, &data);
  if (HANDLE old = RemovePropW(gTray.Window, L"KeyloomNotice")) GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<UINT_PTR>(old)));
  const ATOM atom = GlobalAddAtomW(text.substr(0, 255).c_str());
  if (atom != 0) SetPropW(gTray.Window, L"KeyloomNotice", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

// Runs a call that dispatches this thread's messages (a box), holding back
// the reloads meanwhile.
template <typename TCall>
void Nested(TCall call) {
  ++gTray.Nested;
  call();
  --gTray.Nested;
  if (gTray.Nested == 0 && gTray.ReloadPending && gTray.Window != nullptr) {
    gTray.ReloadPending = false;
    SetTimer(gTray.Window, kReloadTimer, kReloadSettleMs, nullptr);
  }
}

// The hooks of both widths, as the plan says: this program's library's, the
// other width's through the helper, and the low-level path's. They are
// installed on threads of their own (hooks.h); what failed comes back as
// kHooksSwitched, and ShowHookOutcome says it.
void InstallHooks() {
  const klctl::TWidthPlan& plan = *gTray.Plan;
  if (plan.Refused) {
    gTray.State.Enabled = false;
    ShowBox(Utf16FromUtf8(klctl::ServedPrograms(gTray.Choice, klctl::WidthFactsHere(gTray.Folder))) +
                L"\n\n" + TrW("Keyloom is off."),
            MB_ICONERROR);
    return;
  }
  THookStart start;
  start.Keyloom = gTray.Keyloom;
  start.Window = gTray.Window;
  start.Folder = gTray.Folder;
  start.HookHere = plan.HookHere;
  start.StartHelper = plan.StartHelper;
  start.LowLevel = gTray.LowLevel.value_or(klctl::TLowLevelMode::mAuto);
  ++gTray.Switching;
  InstallHooksSoon(start);
}

void RemoveHooks() {
  ++gTray.Switching;
  RemoveHooksSoon(gTray.Window);
}

void ShowHookOutcome(const THookOutcome& outcome) {
  if (gTray.Switching > 0) --gTray.Switching;
  if (outcome.Off) gTray.State.Enabled = false;
  UpdateIcon();
  for (const THookNote& note : outcome.Notes) {
    const std::string& detail = note.Detail;  // UTF-8, paths and all
    switch (note.Fault) {
      case THookFault::hfLowLevelOnly:
        ShowBox(Utf16FromUtf8(klctl::Format(Tr("The low-level keyboard hook could not be installed: %s. Keyloom is off; "
                                               "choose Enabled to try again."),
                                            {detail})),
                MB_ICONERROR);
        break;
      case THookFault::hfLibrary:
        ShowBox(Utf16FromUtf8(klctl::Format(Tr("The keyboard hook could not be installed (error %s). Keyloom is off; choose "
                                               "Enabled to try again."),
                                            {std::to_string(note.Status)})),
                MB_ICONERROR);
        break;
      case THookFault::hfHelper:
        ShowBox(Utf16FromUtf8(klctl::Format(Tr("%1$s-bit programs are not served: %2$s"),
                                            {std::to_string(klctl::OtherWidth()), detail})),
                MB_ICONWARNING);
        break;
      case THookFault::hfLowLevel:
        ShowBox(Utf16FromUtf8(klctl::Format(Tr("Consoles and sandboxed programs are not served: %s"), {detail})),
                MB_ICONWARNING);
        break;
    }
  }
}

// asked: the user chose Reload settings, and is told that it worked.
void Reload(bool asked = false) {
  if (gTray.Nested > 0) {
    gTray.ReloadPending = true;
    return;
  }
  std::string files;
  klctl::TSettingsResult result = klctl::ReadSettingsRecorded(gTray.User.Path, gTray.Context, files);
  SetPropW(gTray.Window, L"KeyloomReads", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(++gTray.Reads)));
  switch (klctl::OnReload(gTray.Reload, result, files)) {
    case klctl::TReloadStep::rsApply: {
      const bool hooked = klctl::HookWanted(gTray.State), first = !gTray.Settings;
      const std::string compatNote = klctl::ApplySettings(gTray.Keyloom, *result.Settings);
      if (!compatNote.empty()) ShowBox(Utf16FromUtf8(compatNote), MB_ICONWARNING);
      gTray.Settings = *result.Settings;
      klctl::AskForFirstKey(gTray.Settings->ComposeHint);
      if (std::string language = UseLanguage(gTray.Settings->Language); language != gTray.Language) {
        gTray.Language = std::move(language);
        RetitleSequences();
      }
      ReloadHooksSoon();
      SetSequences(*result.Settings, gTray.Context.CodePage);
      gTray.State.Configured = true;
      if (!gTray.Plan) {  // read at start only
        gTray.Choice = result.Settings->Widths;
        gTray.Plan = klctl::PlanWidthsHere(gTray.Choice, gTray.Folder);
      }
      if (!gTray.LowLevel) gTray.LowLevel = result.Settings->LowLevel;
      if (!hooked && klctl::HookWanted(gTray.State)) InstallHooks();
      UpdateIcon();
      if (!first) Notify(TrW("The settings were read again and are in use."));
      break;
    }
    case klctl::TReloadStep::rsShowError:
      ShowBox(TrW("The settings file has an error:") + L"\n\n" + ErrorText(result.Error) + L"\n\n" +
                  (gTray.State.Configured ? TrW("Keyloom keeps the settings it had until the file is mended.")
                                      : TrW("Keyloom stays off until the file is mended.")),
              MB_ICONWARNING);
      break;
    case klctl::TReloadStep::rsNothing:
      if (asked) Notify(TrW("The settings were read again and are in use."));
      break;
  }
}

HRESULT CALLBACK AboutCallback(HWND dialog, UINT message, WPARAM, LPARAM, LONG_PTR) {
  if (message == TDN_CREATED) SetForegroundWindow(dialog);
  return S_OK;
}

void ShowAbout() {
  klctl::TAboutFacts facts;
  facts.Version = Utf8FromUtf16(KEYLOOM_VERSION);
  facts.Ident = klctl::IdentLine(gTray.Keyloom);
  facts.OlderNote = gTray.LibraryNote;
  facts.SettingsPath = gTray.User.Path;
  facts.Choice = gTray.Choice;
  facts.Widths = klctl::WidthFactsHere(gTray.Folder);
  facts.Settings = gTray.Settings ? &*gTray.Settings : nullptr;
  facts.CodePage = gTray.Context.CodePage.Number;
  const klctl::TAbout about = klctl::AboutOf(facts);
  // The low-level path: how it runs, and whether its hook had to be installed again.
  const std::string reinstalled =
      LowLevelHookWasReinstalled()
          ? std::string("\n\n") + Tr("The system had removed the low-level keyboard hook; Keyloom installed it again.")
          : std::string();
  const std::string refused =
      LowLevelInputWasRefused() || TypedInputWasRefused()
          ? std::string("\n\n") + Tr("The system refused characters that Keyloom typed (into a window above its own "
                                      "rights, such as one run as administrator).")
          : std::string();
  const std::string lowLevel = gTray.LowLevel ? "\n" + klctl::LowLevelLine(*gTray.LowLevel) : std::string();
  const std::wstring title = TrW("About Keyloom"), heading = Utf16FromUtf8(about.Heading),
                     body = Utf16FromUtf8(about.Body + reinstalled + refused), details = Utf16FromUtf8(about.Details + lowLevel), open = TrW("&Open the settings"),
                     showDetails = TrW("Details"), hideDetails = TrW("Fewer details");
  constexpr int kOpenSettings = 1001;
  TASKDIALOG_BUTTON buttons[] = {{kOpenSettings, open.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;  // a window of its own, with its taskbar button
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.hMainIcon = ProgramIcon(SM_CXICON, DpiOf(gTray.Window));
  config.dwFlags |= TDF_USE_HICON_MAIN;
  config.pszMainInstruction = heading.c_str();
  config.pszContent = body.c_str();
  config.pszExpandedInformation = details.c_str();
  config.pszExpandedControlText = hideDetails.c_str();
  config.pszCollapsedControlText = showDetails.c_str();
  config.pButtons = buttons;
  config.cButtons = ARRAYSIZE(buttons);
  config.nDefaultButton = IDOK;
  config.pfCallback = AboutCallback;
  int pressed = 0;
  Nested([&] { TaskDialogIndirect(&config, &pressed, nullptr, nullptr); });
  DestroyIcon(config.hMainIcon);
  if (pressed == kOpenSettings) OpenInEditor(gTray.User.Path);
}

void ToggleStartWithWindows() {
  if (gTray.User.Portable) {
    ShowBox(TrW("This Keyloom runs from its folder and changes nothing in Windows. To start it when you sign in, "
                "put a shortcut to keyloom.exe into your Startup folder (Win+R, then shell:startup)."),
            MB_ICONINFORMATION);
    return;
  }
  std::wstring current = ReadRunValue();
  bool done = klctl::RunToggle(current) == klctl::TRunChange::rcWrite ? WriteRunValue(klctl::RunCommand(ProgramPath()))
                                                                      : RemoveRunValue();
  if (!done) ShowBox(TrW("Keyloom could not change whether it starts with Windows (the Run value)."), MB_ICONERROR);
}

void PerformAction(klctl::TTrayAction action) {
  using klctl::TTrayAction;
  switch (action) {
    case TTrayAction::taNone: break;
    case TTrayAction::taInstallHook: InstallHooks(); break;
    case TTrayAction::taRemoveHook:
      RemoveHooks();
      HideHint();
      break;
    case TTrayAction::taShowSequences: ShowSequences(false, gTray.FromKeys); break;
    case TTrayAction::taShowMacros: ShowSequences(true, gTray.FromKeys); break;
    case TTrayAction::taEditSettings: OpenInEditor(gTray.User.Path); break;
    case TTrayAction::taReloadSettings:
      gTray.Reload = {};  // asked for: apply again, and show an error again
      Reload(true);
      break;
    case TTrayAction::taToggleStartWithWindows: ToggleStartWithWindows(); break;
    case TTrayAction::taShowAbout: ShowAbout(); break;
    case TTrayAction::taShowHelp: OpenInEditor(gTray.Folder + "README.txt"); break;
    case TTrayAction::taShowHint:
      // The library tells the key only when asked (the hint is on).
      if (gTray.Settings && gTray.Settings->ComposeHint)
        ShowHint(klctl::HintFor(SequencesInUse(), gTray.Typed, gTray.Context.CodePage));
      break;
    case TTrayAction::taHideHint: HideHint(); break;
    case TTrayAction::taExit:
      DestroyWindow(gTray.Window);
      return;
  }
  UpdateIcon();
}

void ShowMenu() {
  HMENU menu = CreatePopupMenu();
  // A compose key other than Ctrl is named at the top, for the user who
  // forgot which one the settings chose.
  if (const std::string line = gTray.Settings ? klctl::ComposeKeyLine(*gTray.Settings) : std::string(); !line.empty()) {
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, Utf16FromUtf8(line).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  for (const klctl::TMenuEntry& e : klctl::MenuOf(gTray.State, !gTray.User.Portable && !ReadRunValue().empty())) {
    const std::wstring label = Utf16FromUtf8(e.Label);
    AppendMenuW(menu, MF_STRING | (e.Checked ? MF_CHECKED : 0), static_cast<UINT_PTR>(e.Item), label.c_str());
    if (e.Default) SetMenuDefaultItem(menu, static_cast<UINT>(e.Item), FALSE);
    if (e.SeparatorAfter) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  POINT at;
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is the
  // foreground window, and the message after it lets the menu go cleanly.
  SetForegroundWindow(gTray.Window);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, gTray.Window, nullptr);
  PostMessageW(gTray.Window, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
      klctl::FollowKeys(gTray.Typed, wParam, static_cast<std::uintptr_t>(lParam));
      gTray.FromKeys = true;
      PerformAction(klctl::OnNotification(gTray.State, wParam));
      gTray.FromKeys = false;
      return 0;
    case kTrayCallback:
      if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) ShowMenu();
      if (lParam == WM_LBUTTONDBLCLK) PerformAction(klctl::OnMenuItem(gTray.State, klctl::TMenuItem::miSequences));
      return 0;
    case kShowSequences:
      ShowSequences(false, false);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) >= static_cast<unsigned>(klctl::TMenuItem::miEnabled) &&
          LOWORD(wParam) <= static_cast<unsigned>(klctl::TMenuItem::miExit))
        PerformAction(klctl::OnMenuItem(gTray.State, static_cast<klctl::TMenuItem>(LOWORD(wParam))));
      return 0;
    case WM_TIMER:
      if (wParam == kReloadTimer) {
        KillTimer(window, kReloadTimer);
        Reload();
      }
      if (wParam == kForegroundTimer && gTray.Nested == 0) {
        SetPropW(window, L"KeyloomLooks", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(++gTray.Looks)));
        QUERY_USER_NOTIFICATION_STATE shell = QUNS_ACCEPTS_NOTIFICATIONS;
        if (SHQueryUserNotificationState(&shell) != S_OK) shell = QUNS_ACCEPTS_NOTIFICATIONS;
        const klctl::TTrayAction action =
            klctl::OnForeground(gTray.State, shell, !gTray.Settings || gTray.Settings->PauseInFullScreen);
        if (action != klctl::TTrayAction::taNone) PerformAction(action);
      }
      return 0;
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
      LoadIcons();
      UpdateIcon();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case kPing:
      SetPropW(window, L"KeyloomPong", reinterpret_cast<HANDLE>(wParam));
      return 0;
    case kHooksSwitched:
      ShowHookOutcome(TakeHookOutcome(lParam));
      return 0;
    case WM_DESTROY:
      klctl::AskForFirstKey(false);
      StopHookThreads();
      ShowIcon(NIM_DELETE);
      RemovePropW(window, L"KeyloomReads");
      RemovePropW(window, L"KeyloomLooks");
      RemovePropW(window, L"KeyloomPong");
      PostQuitMessage(0);
      return 0;
    default:
      // The shell started again (or late): the icon is to be added anew.
      if (message == gTray.TaskbarCreated && gTray.TaskbarCreated != 0) {
        gTray.IconShown = false;
        ShowIcon(NIM_ADD);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// The box has no owner: a window of its own, with a taskbar button, that
// asks to come to the front and can be found however many windows cover it.
void ShowBox(const std::wstring& text, UINT icon) {
  Nested([&] { MessageBoxW(nullptr, text.c_str(), L"Keyloom", MB_OK | MB_SETFOREGROUND | icon); });
}

bool StartTray(HINSTANCE instance, const klctl::TKeyloom& keyloom, const klctl::TUserSettings& user,
               const klctl::TSettingsContext& context) {
  gTray.Folder = context.BundledFolder;  // the program's folder: the bundled tables, the other width's helper
  gTray.Language = UseLanguage("auto");  // until the settings choose
  gTray.Keyloom = keyloom;
  gTray.LibraryNote = klctl::OlderLibraryNote(keyloom, gTray.Folder + KEYLOOM_DLL_NAME);
  gTray.User = user;
  gTray.Context = context;
  gTray.TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kTrayClass;
  if (RegisterClassW(&windowClass) == 0 || !StartHookThreads()) return false;
  gTray.Window = CreateWindowExW(0, kTrayClass, L"Keyloom", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
  if (gTray.Window == nullptr || CreateSequencesWindow(instance, user.Path) == nullptr || !CreateHintWindow(instance))
    return false;
  LoadIcons();
  ShowIcon(NIM_ADD);
  Reload();
  SetTimer(gTray.Window, kForegroundTimer, kForegroundPollMs, nullptr);
  return true;
}

// A folder's changes, as the reload watches them; null when it cannot be watched.
HANDLE WatchFolder(const std::string& folder) {
  HANDLE watch = FindFirstChangeNotificationW(Utf16FromUtf8(folder).c_str(), FALSE,
                                              FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                                                  FILE_NOTIFY_CHANGE_SIZE);
  return watch == INVALID_HANDLE_VALUE ? nullptr : watch;
}

int RunTray() {
  // The settings' folder, and the profile's while the settings read the
  // .XCompose there (xcompose=yes): a save in either reads them again.
  HANDLE watches[2] = {WatchFolder(gTray.User.Folder), nullptr};
  MSG message;
  for (;;) {
    const bool profileWanted = gTray.Settings && gTray.Settings->ReadXCompose && !gTray.Context.Profile.empty();
    if (profileWanted != (watches[1] != nullptr)) {
      if (watches[1] != nullptr) FindCloseChangeNotification(watches[1]);
      watches[1] = profileWanted ? WatchFolder(gTray.Context.Profile) : nullptr;
    }
    HANDLE waited[2];
    DWORD count = 0;
    for (HANDLE watch : watches)
      if (watch != nullptr) waited[count++] = watch;
    DWORD woke = MsgWaitForMultipleObjectsEx(count, waited, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke < WAIT_OBJECT_0 + count) {
      FindNextChangeNotification(waited[woke - WAIT_OBJECT_0]);
      SetTimer(gTray.Window, kReloadTimer, kReloadSettleMs, nullptr);
      continue;
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        for (HANDLE watch : watches)
          if (watch != nullptr) FindCloseChangeNotification(watch);
        return static_cast<int>(message.wParam);
      }
      if (SequencesKeyMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace keyloom
