// keyloom.exe: Keyloom in the notification area. It loads Keyloom32.dll from
// its own folder, configures it from the user's settings file
// (%APPDATA%\Keyloom\keyloom.ini, made from the bundled default.ini on the
// first start), installs the keyboard hook and shows its state in an icon
// whose menu switches it, lists what can be typed and sets it to start with
// Windows. One runs per session: a second start brings the first one's
// Sequences window up.
#include <windows.h>

#include "controller/library/files.h"
#include "controller/library/helper.h"
#include "controller/library/integrity.h"
#include "controller/library/library.h"
#include "controller/tray/user_settings.h"
#include "system.h"
#include "text.h"
#include "tray.h"
#include "window_names.h"

namespace {

constexpr int kExitRefused = 1;    // more rights than the desktop
constexpr int kExitBadSetup = 2;   // no library, no settings folder, no window
constexpr wchar_t kInstanceName[] = L"Local\\Keyloom.TrayProgram";

int Fail(const std::wstring& text, int code) {
  keyloom::ShowBox(text, MB_ICONERROR);
  return code;
}

// Another start holds the session: ask it to show its Sequences window. Its
// window may not exist yet when both start at once.
int HandOver() {
  for (int tries = 0; tries < 50; ++tries) {
    if (HWND first = FindWindowW(keyloom::kTrayClass, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(first, &pid);
      AllowSetForegroundWindow(pid);
      PostMessageW(first, keyloom::kShowSequences, 0, 0);
      return 0;
    }
    Sleep(100);
  }
  return 0;
}

// Settings made before the release that shipped a compatibility file get
// the bundled one (a copy beside them, unless a file of that name is there
// already) and a line that names it.
void AddBundledCompatibility(const klctl::TUserSettings& user, const std::string& programFolder) {
  using keyloom::Utf16FromUtf8;
  const std::string bundled = programFolder + klctl::kBundledCompatibility;
  if (!klctl::FileExists(bundled)) return;
  const std::optional<std::string> settings = klctl::ReadWholeFile(user.Path);
  if (!settings) return;
  const std::optional<std::string> updated = klctl::WithBundledCompatibility(*settings);
  if (!updated) return;
  const std::string copy = user.Folder + "\\" + klctl::kBundledCompatibility;
  CopyFileW(Utf16FromUtf8(bundled).c_str(), Utf16FromUtf8(copy).c_str(), TRUE);
  if (klctl::FileExists(copy)) klctl::WriteInPlace(user.Path, *updated);
}

// Copies the bundled settings and the files they read to the user's folder,
// leaving any file already there as the user has it; settings there already
// are brought up to date (AddBundledCompatibility).
bool MakeUserSettings(const klctl::TUserSettings& user, const std::string& programFolder) {
  using keyloom::Utf16FromUtf8;
  CreateDirectoryW(Utf16FromUtf8(user.Folder).c_str(), nullptr);
  if (!klctl::FileExists(user.Folder)) return false;
  if (klctl::FileExists(user.Path)) {
    AddBundledCompatibility(user, programFolder);
    return true;
  }
  for (const klctl::TFileCopy& copy : user.FirstStart) {
    std::string folder = copy.To.substr(0, copy.To.find_last_of('\\'));
    CreateDirectoryW(Utf16FromUtf8(folder).c_str(), nullptr);
    CopyFileW(Utf16FromUtf8(copy.From).c_str(), Utf16FromUtf8(copy.To).c_str(), TRUE);
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using keyloom::TrW;
  keyloom::UseLanguage("auto");  // Windows' own, until the settings choose
  if (klctl::RunsAboveShell(keyloom::OwnIntegrity(), keyloom::ShellIntegrity()))
    return Fail(TrW("Keyloom was started with more rights than the desktop (as administrator).\n\nOrdinary "
                    "programs could not share its settings, and each of them would report the library's start-up "
                    "failure. Start Keyloom without administrator rights."),
                kExitRefused);

  HANDLE instanceMutex = CreateMutexW(nullptr, FALSE, kInstanceName);
  if (instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) return HandOver();

  const std::string folder = klctl::ProgramFolder();
  keyloom::DeleteMovedAside(folder);
  klctl::TKeyloom keyloom;
  std::string error;
  if (!klctl::LoadKeyloom(folder + KEYLOOM_DLL_NAME, keyloom, error))
    return Fail(TrW("Keyloom cannot start: its library cannot be loaded.") + L"\n\n" + keyloom::Utf16FromUtf8(error),
                kExitBadSetup);

  klctl::TSettingsContext context = klctl::SettingsContextHere(folder);
  klctl::TUserSettings user;
  if (klctl::FileExists(folder + klctl::kPortableSettings) || klctl::FileExists(folder + klctl::kPortableMarker)) {
    user = klctl::PlanPortableSettings(folder);
  } else {
    std::string appData = keyloom::AppDataFolder();
    if (appData.empty())
      // xgettext:no-c-format
      return Fail(TrW("Keyloom cannot start: the folder for application data (%APPDATA%) is unknown."), kExitBadSetup);
    user = klctl::PlanUserSettings(appData, folder + "default.ini", context);
  }
  context.UserFolder = user.Folder + "\\";  // the user's own sequences lie beside the settings, portable too
  if (!MakeUserSettings(user, folder))
    return Fail(keyloom::Utf16FromUtf8(klctl::Format(klctl::Tr("Keyloom cannot start: the settings folder %s cannot be created."),
                                             {user.Folder})),
                kExitBadSetup);

  if (!keyloom::StartTray(instance, keyloom, user, context))
    return Fail(keyloom::Utf16FromUtf8(klctl::Format(klctl::Tr("Keyloom cannot start: its window cannot be created (error %s)."),
                                             {std::to_string(GetLastError())})),
                kExitBadSetup);
  int code = keyloom::RunTray();
  CloseHandle(instanceMutex);
  return code;
}
