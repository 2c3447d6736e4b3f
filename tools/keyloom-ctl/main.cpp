// keyloom-ctl [--widths both|32|64] [SETTINGS.ini]: loads Keyloom32.dll from
// the program's folder (Keyloom64.dll when built 64-bit), configures it from
// the settings file (default.ini next to the program when none is named;
// without a table in it, the bundled table of the system's ANSI code page next
// to the program), installs the keyboard hook, starts the helper that installs
// the hook of the other width, and prints each notification until it is told
// to stop.
#include <windows.h>

#include <string>
#include <vector>

#include "console.h"
#include "control_window.h"
#include "controller/config/settings.h"
#include "controller/library/files.h"
#include "controller/library/helper.h"
#include "controller/library/library.h"
#include "controller/library/utf16.h"
#include "controller/low_level/low_level_hook.h"

namespace {

constexpr int kExitBadSetup = 2;  // bad settings, arguments or library
constexpr int kExitNoHook = 1;    // the system would not install the hook

constexpr char kUsage[] = "usage: keyloom-ctl [--widths both|32|64] [SETTINGS.ini]";

klctl::TKeyloom Keyloom;
std::string SettingsPath;
klctl::TSettingsContext Context;  // the files, the system's code page, the bundled tables
std::string LibraryPath;
kl::TComposeKey ComposeKeyInUse = kl::ckCtrl;

std::string FullPath(const std::string& path) {
  const std::wstring wide = klctl::Utf16FromUtf8(path);
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  return length > 0 && length < full.size() ? klctl::Utf8FromUtf16(std::wstring_view(full.data(), length)) : path;
}

// The line that says the library reads no compatibility file, if any.
void PrintCompatPathNote(const std::string& note) {
  if (!note.empty()) klctl::PrintError("keyloom-ctl: " + note);
}

// Which key starts a sequence: said when it is not the Ctrl tap, and again
// when a reload changes it; and, in one line on standard error, when the
// library cannot honour it (tested after ApplySettings, with the session's
// mapping made).
void PrintComposeKey(kl::TComposeKey key, bool reload) {
  if (reload ? key != ComposeKeyInUse : key != kl::ckCtrl) klctl::PrintLine(klctl::ComposeKeyUseLine(key));
  ComposeKeyInUse = key;
  if (const std::string note = klctl::OlderComposeKeyNote(key, klctl::HasUnicodeExtension(), LibraryPath); !note.empty())
    klctl::PrintError("keyloom-ctl: " + note);
}

// What the user's own sequences shadow, turn off and leave out.
void PrintUnicodeNotes(const klctl::TSettings& settings) {
  if (Keyloom.SetUnicodeTable == nullptr) return;
  for (const std::string& note : settings.UnicodeNotes) klctl::PrintError("keyloom-ctl: " + note);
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
  PrintUnicodeNotes(*result.Settings);
  PrintCompatPathNote(klctl::ApplySettings(Keyloom, *result.Settings));
  PrintComposeKey(result.Settings->ComposeKey, true);
  klctl::ReloadLowLevelHook();
  klctl::PrintLine("reloaded");
}

}  // namespace

int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(klctl::Utf8FromUtf16(wideArgv[i]));
  if (argc == 2 && argv[1] == klctl::kConsoleWriterOption) return klctl::RunConsoleWriter();
  klctl::SetUpOutput();
  if (argc == 2 && (argv[1] == "--help" || argv[1] == "/?")) {
    klctl::PrintLine(std::string(kUsage) + "   (default: default.ini next to the program, both widths)");
    return 0;
  }
  std::optional<klctl::TWidths> widthsOption;
  const std::string* settingsArgument = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--widths") {
      widthsOption = i + 1 < argc ? klctl::ParseWidths(argv[++i]) : std::nullopt;
      if (!widthsOption) {
        klctl::PrintError(std::string("keyloom-ctl: --widths takes both, 32 or 64; ") + kUsage);
        return kExitBadSetup;
      }
    } else if (settingsArgument == nullptr) {
      settingsArgument = &argv[i];
    } else {
      klctl::PrintError(std::string("keyloom-ctl: one settings file at most; ") + kUsage);
      return kExitBadSetup;
    }
  }

  std::string folder = klctl::ProgramFolder();
  std::string error;
  LibraryPath = folder + KEYLOOM_DLL_NAME;
  if (!klctl::LoadKeyloom(LibraryPath, Keyloom, error)) {
    klctl::PrintError("keyloom-ctl: " + error);
    return kExitBadSetup;
  }
  if (std::string note = klctl::OlderLibraryNote(Keyloom, LibraryPath); !note.empty())
    klctl::PrintError("keyloom-ctl: " + note);
  klctl::PrintLine(klctl::IdentLine(Keyloom));

  SettingsPath = settingsArgument != nullptr ? FullPath(*settingsArgument) : folder + "default.ini";
  Context = klctl::SettingsContextHere(folder);
  klctl::TSettingsResult result = klctl::LoadSettings(SettingsPath, Context);
  if (!result.Settings) {
    klctl::PrintError(result.Error.Message());
    return kExitBadSetup;
  }
  const klctl::TWidthPlan plan = klctl::PlanWidthsHere(widthsOption.value_or(result.Settings->Widths), folder);
  if (plan.Refused) {
    klctl::PrintError("keyloom-ctl: " + plan.Line);
    return kExitBadSetup;
  }
  klctl::PrintLine(klctl::TableLine(*result.Settings, Context.CodePage));
  if (Keyloom.SetUnicodeTable != nullptr) {
    if (!result.Settings->UnicodeNote.empty()) klctl::PrintError(result.Settings->UnicodeNote);
    klctl::PrintLine(klctl::UnicodeLine(*result.Settings));
  }
  PrintUnicodeNotes(*result.Settings);
  PrintCompatPathNote(klctl::ApplySettings(Keyloom, *result.Settings));
  PrintComposeKey(result.Settings->ComposeKey, false);

  HWND window = klctl::CreateControlWindow(Reload);
  if (window == nullptr) {
    klctl::PrintError("keyloom-ctl: cannot create the notification window (error " +
                      std::to_string(GetLastError()) + ")");
    return kExitNoHook;
  }
  klctl::WatchConsole(window);
  // With LowLevel=all the controller's low-level path types everywhere, and
  // no library hook is installed.
  const klctl::TLowLevelMode lowLevel = result.Settings->LowLevel;
  const bool libraryHook = lowLevel != klctl::TLowLevelMode::mAll;
  const bool hookHere = plan.HookHere && libraryHook;
  if (hookHere) {
    std::int32_t status = Keyloom.SetKeyboardHook(window);
    if (status != 0) {
      klctl::PrintError("keyloom-ctl: the keyboard hook is not installed (SetKeyboardHook returned " +
                        std::to_string(status) + ")");
      return kExitNoHook;
    }
  }
  if (!plan.Line.empty() && libraryHook) klctl::PrintLine(plan.Line);
  // The helper installs the other width's hook after ours and sends its
  // notifications to the same window.
  klctl::THelper helper;
  if (plan.StartHelper && libraryHook) {
    const std::string other = std::to_string(klctl::OtherWidth()) + "-bit programs";
    if (klctl::StartHelper(folder, window, helper, error)) {
      klctl::PrintLine(other + ": " + klctl::HelperFileName(klctl::OtherWidth()) + " has installed their hook");
    } else {
      klctl::PrintError("keyloom-ctl: " + other + " are not served: " + error);
      if (!plan.HookHere) return kExitNoHook;
    }
  }
  klctl::TLowLevelStart lowLevelStart;
  lowLevelStart.Mode = lowLevel;
  lowLevelStart.NotifyWindow = window;
  lowLevelStart.ConsoleWriter = folder + klctl::kConsoleWriterProgram;
  lowLevelStart.OnReinstalled = [] {
    klctl::PrintLine("low-level path: the system had removed its hook; it is installed again");
  };
  lowLevelStart.OnRefused = [] {
    klctl::PrintLine("low-level path: the system refused input that it typed (a window above its integrity?)");
  };
  if (!klctl::StartLowLevelHook(lowLevelStart, error)) {
    klctl::PrintError("keyloom-ctl: " + error);
    if (!libraryHook) return kExitNoHook;
  } else {
    klctl::PrintLine(klctl::LowLevelLine(lowLevel));
  }
  klctl::PrintLine("ready");
  klctl::ReadCommands(window);

  klctl::RunMessageLoop();
  klctl::StopLowLevelHook();
  if (hookHere) Keyloom.RemoveKeyboardHook();
  klctl::StopHelper(helper);
  klctl::PrintLine("stopped");
  klctl::SignalStopped();
  return 0;
}
