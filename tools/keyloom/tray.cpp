#include "tray.h"

#include <shellapi.h>

#include "controller/files.h"
#include "controller/helper.h"
#include "controller/start_with_windows.h"
#include "controller/tray_state.h"
#include "dpi.h"
#include "icons.h"
#include "sequences_window.h"
#include "system.h"
#include "window_names.h"

namespace keyloom {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT_PTR kReloadTimer = 1;
// Editors write a file in several steps: the reload waits for the folder
// to stay quiet this long.
constexpr UINT kReloadSettleMs = 300;

struct TTray {
  klctl::TKeyloom Keyloom;
  klctl::TUserSettings User;
  klctl::TSettingsContext Context;
  std::string TableLine;    // which tables the library has, for About
  std::string LibraryNote;  // an older library's lack, for About
  klctl::TTrayState State;
  klctl::TReloadState Reload;
  HWND Window = nullptr;
  HICON Icons[3] = {};
  bool IconShown = false;
  UINT TaskbarCreated = 0;
  std::string Folder;              // the program's, where the other width's helper lies
  std::optional<klctl::TWidthPlan> Plan;  // which widths are served, from the first settings applied
  klctl::THelper Helper;
  bool HookedHere = false;
  int Nested = 0;              // boxes and helper starts open, each dispatching messages
  bool ReloadPending = false;  // a reload that waits for them to end
} T;

void ShowIcon(DWORD how) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = T.Window;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = T.Icons[static_cast<int>(klctl::PictureOf(T.State))];
  std::wstring tip = Wide(klctl::TooltipOf(T.State));
  lstrcpynW(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip));
  if (how == NIM_ADD) {
    T.IconShown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  } else if (T.IconShown) {
    Shell_NotifyIconW(how, &data);
    if (how == NIM_DELETE) T.IconShown = false;
  }
  // The hidden window carries the tooltip as its title, for whoever looks
  // for the program's state without a notification area.
  SetWindowTextW(T.Window, tip.c_str());
}

void UpdateIcon() { ShowIcon(T.IconShown ? NIM_MODIFY : NIM_ADD); }

// The pictures at the size the notification area has at the DPI of the
// program's window (the primary monitor's, where the taskbar begins).
void LoadIcons() {
  for (HICON& icon : T.Icons)
    if (icon != nullptr) DestroyIcon(icon);
  for (auto picture : {klctl::TTrayPicture::tpOff, klctl::TTrayPicture::tpOn, klctl::TTrayPicture::tpComposing})
    T.Icons[static_cast<int>(picture)] = TrayIcon(picture, DpiOf(T.Window));
}

// Runs a call that dispatches this thread's messages (a box, a helper start
// or stop), holding back the reloads meanwhile.
template <typename TCall>
void Nested(TCall call) {
  ++T.Nested;
  call();
  --T.Nested;
  if (T.Nested == 0 && T.ReloadPending && T.Window != nullptr) {
    T.ReloadPending = false;
    SetTimer(T.Window, kReloadTimer, kReloadSettleMs, nullptr);
  }
}

// The hooks of both widths, as the plan says: this program's library's here,
// the other width's through the helper.
void InstallHooks() {
  const klctl::TWidthPlan& plan = *T.Plan;
  if (plan.Refused) {
    T.State.Enabled = false;
    ShowBox(Wide(plan.Line) + L"\n\nKeyloom is off.", MB_ICONERROR);
    return;
  }
  if (plan.HookHere) {
    std::int32_t status = T.Keyloom.SetKeyboardHook(T.Window);
    T.HookedHere = status == 0;
    if (!T.HookedHere) {
      T.State.Enabled = false;
      ShowBox(L"The keyboard hook could not be installed (error " + std::to_wstring(status) +
                  L"). Keyloom is off; choose Enabled to try again.",
              MB_ICONERROR);
      return;
    }
  }
  if (plan.StartHelper) {
    std::string error;
    bool started = false;
    Nested([&] { started = klctl::StartHelper(T.Folder, T.Window, T.Helper, error); });
    if (!started)
      ShowBox(Wide(std::to_string(klctl::OtherWidth()) + "-bit programs are not served: " + error), MB_ICONWARNING);
  }
}

void RemoveHooks() {
  if (T.HookedHere) T.Keyloom.RemoveKeyboardHook();
  T.HookedHere = false;
  Nested([] { klctl::StopHelper(T.Helper); });
}

// Reads the settings file and the files it names, recording their bytes.
klctl::TSettingsResult ReadSettings(std::string& files) {
  klctl::TSettingsContext recording = T.Context;
  recording.ReadFile = [&files](const std::string& path) {
    std::optional<std::string> text = T.Context.ReadFile(path);
    files += path + '\0' + (text ? *text : std::string("\1")) + '\0';
    return text;
  };
  return klctl::LoadSettings(T.User.Path, recording);
}

void Reload() {
  if (T.Nested > 0) {
    T.ReloadPending = true;
    return;
  }
  std::string files;
  klctl::TSettingsResult result = ReadSettings(files);
  switch (klctl::OnReload(T.Reload, result, files)) {
    case klctl::TReloadStep::rsApply: {
      const bool hooked = klctl::HookWanted(T.State);
      klctl::ApplySettings(T.Keyloom, *result.Settings);
      SetSequences(*result.Settings, T.Context.CodePage);
      T.TableLine = klctl::TableLine(*result.Settings, T.Context.CodePage) + "\n" + klctl::UnicodeLine(*result.Settings);
      T.State.Configured = true;
      if (!T.Plan) T.Plan = klctl::PlanWidthsHere(result.Settings->Widths, T.Folder);  // read at start only
      if (!hooked && klctl::HookWanted(T.State)) InstallHooks();
      UpdateIcon();
      break;
    }
    case klctl::TReloadStep::rsShowError:
      ShowBox(Wide(result.Error.Text()) +
                  (T.State.Configured ? L"\n\nKeyloom keeps the settings it had." : L"\n\nKeyloom stays off until "
                                                                                     L"the file is mended."),
              MB_ICONWARNING);
      break;
    case klctl::TReloadStep::rsNothing: break;
  }
}

void ToggleStartWithWindows() {
  std::wstring current = ReadRunValue();
  bool done = klctl::RunToggle(current) == klctl::TRunChange::rcWrite ? WriteRunValue(klctl::RunCommand(ProgramPath()))
                                                                      : RemoveRunValue();
  if (!done) ShowBox(L"The Run value could not be changed.", MB_ICONERROR);
}

void Carry(klctl::TTrayAction action) {
  using klctl::TTrayAction;
  switch (action) {
    case TTrayAction::taNone: break;
    case TTrayAction::taInstallHook: InstallHooks(); break;
    case TTrayAction::taRemoveHook: RemoveHooks(); break;
    case TTrayAction::taShowSequences: ShowSequences(false); break;
    case TTrayAction::taShowMacros: ShowSequences(true); break;
    case TTrayAction::taEditSettings: OpenInEditor(T.User.Path); break;
    case TTrayAction::taReloadSettings:
      T.Reload = {};  // asked for: apply again, and show an error again
      Reload();
      break;
    case TTrayAction::taToggleStartWithWindows: ToggleStartWithWindows(); break;
    case TTrayAction::taShowAbout:
      ShowBox(L"Keyloom " KEYLOOM_VERSION L"\n" + Wide(klctl::IdentLine(T.Keyloom)) + L"\n\nSettings: " +
                  Wide(T.User.Path) + L"\n" + Wide(T.TableLine) +
                  (T.Plan && !T.Plan->Line.empty() ? L"\n" + Wide(T.Plan->Line) : std::wstring()) +
                  (T.LibraryNote.empty() ? std::wstring() : L"\n" + Wide(T.LibraryNote)) +
                  L"\n\nTap Ctrl alone, then type two keys. H H lists them.",
              MB_ICONINFORMATION);
      break;
    case TTrayAction::taExit:
      RemoveHooks();
      DestroyWindow(T.Window);
      return;
  }
  UpdateIcon();
}

void ShowMenu() {
  HMENU menu = CreatePopupMenu();
  for (const klctl::TMenuEntry& e : klctl::MenuOf(T.State, !ReadRunValue().empty())) {
    std::wstring label;
    int n = MultiByteToWideChar(CP_UTF8, 0, e.Label, -1, nullptr, 0);
    label.resize(n);
    MultiByteToWideChar(CP_UTF8, 0, e.Label, -1, label.data(), n);
    AppendMenuW(menu, MF_STRING | (e.Checked ? MF_CHECKED : 0), static_cast<UINT_PTR>(e.Item), label.c_str());
    if (e.Default) SetMenuDefaultItem(menu, static_cast<UINT>(e.Item), FALSE);
    if (e.SeparatorAfter) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  POINT at;
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is the
  // foreground window, and the message after it lets the menu go cleanly.
  SetForegroundWindow(T.Window);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, T.Window, nullptr);
  PostMessageW(T.Window, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
      Carry(klctl::OnNotification(T.State, wParam));
      return 0;
    case kTrayCallback:
      if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) ShowMenu();
      if (lParam == WM_LBUTTONDBLCLK) Carry(klctl::OnMenuItem(T.State, klctl::TMenuItem::miSequences));
      return 0;
    case kShowSequences:
      ShowSequences(false);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) >= static_cast<unsigned>(klctl::TMenuItem::miEnabled) &&
          LOWORD(wParam) <= static_cast<unsigned>(klctl::TMenuItem::miExit))
        Carry(klctl::OnMenuItem(T.State, static_cast<klctl::TMenuItem>(LOWORD(wParam))));
      return 0;
    case WM_TIMER:
      if (wParam == kReloadTimer) {
        KillTimer(window, kReloadTimer);
        Reload();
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
    case WM_DESTROY:
      RemoveHooks();
      ShowIcon(NIM_DELETE);
      PostQuitMessage(0);
      return 0;
    default:
      // The shell started again (or late): the icon is to be added anew.
      if (message == T.TaskbarCreated && T.TaskbarCreated != 0) {
        T.IconShown = false;
        ShowIcon(NIM_ADD);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

void ShowBox(const std::wstring& text, UINT icon) {
  Nested([&] { MessageBoxW(T.Window, text.c_str(), L"Keyloom", MB_OK | icon); });
}

bool StartTray(HINSTANCE instance, const klctl::TKeyloom& keyloom, const klctl::TUserSettings& user,
               const klctl::TSettingsContext& context) {
  T.Folder = context.BundledFolder;  // the program's folder: the bundled tables, the other width's helper
  T.Keyloom = keyloom;
  T.LibraryNote = klctl::OlderLibraryNote(keyloom, T.Folder + KEYLOOM_DLL_NAME);
  T.User = user;
  T.Context = context;
  T.TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kTrayClass;
  if (RegisterClassW(&windowClass) == 0) return false;
  T.Window = CreateWindowExW(0, kTrayClass, L"Keyloom", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
  if (T.Window == nullptr || CreateSequencesWindow(instance) == nullptr) return false;
  LoadIcons();
  ShowIcon(NIM_ADD);
  Reload();
  return true;
}

int RunTray() {
  HANDLE watch = FindFirstChangeNotificationA(
      T.User.Folder.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE);
  if (watch == INVALID_HANDLE_VALUE) watch = nullptr;
  MSG message;
  for (;;) {
    DWORD woke = MsgWaitForMultipleObjectsEx(watch ? 1 : 0, &watch, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (watch != nullptr && woke == WAIT_OBJECT_0) {
      FindNextChangeNotification(watch);
      SetTimer(T.Window, kReloadTimer, kReloadSettleMs, nullptr);
      continue;
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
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
