// keyloom-ctl [SETTINGS.ini]: loads Keyloom32.dll from the program's folder,
// configures it from the settings file (default.ini next to the program when
// none is named; without a table in it, the bundled table of the system's
// ANSI code page next to the program), installs the keyboard hook and prints
// each notification until it is told to stop.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "console.h"
#include "control_window.h"
#include "controller/library.h"
#include "controller/settings.h"

namespace {

constexpr int kExitBadSetup = 2;  // bad settings, arguments or library
constexpr int kExitNoHook = 1;    // the system would not install the hook

klctl::TKeyloom Keyloom;
std::string SettingsPath;
klctl::TSettingsContext Context;  // the files, the system's code page, the bundled tables

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string FullPath(const char* path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full, length) : std::string(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return content;
}

// Runs on the window's thread when "reload" arrives. A settings file that no
// longer reads leaves the library as it was.
void Reload() {
  klctl::TSettingsResult result = klctl::LoadSettings(SettingsPath, Context);
  if (!result.Settings) {
    klctl::PrintError(result.Error.Message());
    klctl::PrintLine("reload failed");
    return;
  }
  klctl::ApplySettings(Keyloom, *result.Settings);
  klctl::PrintLine("reloaded");
}

}  // namespace

int main(int argc, char** argv) {
  klctl::SetUpOutput();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    klctl::PrintLine("usage: keyloom-ctl [SETTINGS.ini]   (default: default.ini next to the program)");
    return 0;
  }
  if (argc > 2) {
    klctl::PrintError("keyloom-ctl: one settings file at most; usage: keyloom-ctl [SETTINGS.ini]");
    return kExitBadSetup;
  }

  std::string folder = ProgramFolder();
  std::string error;
  if (!klctl::LoadKeyloom(folder + KEYLOOM_DLL_NAME, Keyloom, error)) {
    klctl::PrintError(error);
    return kExitBadSetup;
  }
  klctl::PrintLine(klctl::IdentLine(Keyloom));

  SettingsPath = argc == 2 ? FullPath(argv[1]) : folder + "default.ini";
  Context = {ReadWholeFile, klctl::SystemCodePage(GetACP()), folder};
  klctl::TSettingsResult result = klctl::LoadSettings(SettingsPath, Context);
  if (!result.Settings) {
    klctl::PrintError(result.Error.Message());
    return kExitBadSetup;
  }
  klctl::PrintLine(klctl::TableLine(*result.Settings, Context.CodePage));
  klctl::ApplySettings(Keyloom, *result.Settings);

  HWND window = klctl::CreateControlWindow(Reload);
  if (window == nullptr) {
    klctl::PrintError("keyloom-ctl: cannot create the notification window (error " +
                      std::to_string(GetLastError()) + ")");
    return kExitNoHook;
  }
  klctl::WatchConsole(window);
  std::int32_t status = Keyloom.SetKeyboardHook(window);
  if (status != 0) {
    klctl::PrintError("keyloom-ctl: the keyboard hook is not installed (SetKeyboardHook returned " +
                      std::to_string(status) + ")");
    return kExitNoHook;
  }
  klctl::PrintLine("ready");
  klctl::ReadCommands(window);

  klctl::RunMessageLoop();
  Keyloom.RemoveKeyboardHook();
  klctl::PrintLine("stopped");
  klctl::SignalStopped();
  return 0;
}
