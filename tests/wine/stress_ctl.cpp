// keyloom-stress-ctl.exe: the controlling program of the stress test.
//
//   keyloom-stress-ctl.exe --script FILE --record FILE [--seed N] [--steps N]
//   keyloom-stress-ctl.exe --check-only --record FILE [--seed N] [--steps N]
//
// It writes the target's script for the plan (stress_plan.h), loads
// Keyloom32.dll from its folder, configures it and installs the hook the way
// keyloom-ctl does, and prints "ready". Until the line "quit" (or the end of
// standard input) it then
//   - rewrites the translation table, the options and the macros in a tight
//     loop on a thread of its own, going round the configurations of the plan;
//   - sends the target's window a message every 100 ms and notes how long
//     each takes to come back (more than 1 s is a failure);
//   - records the notifications the library posts to its window.
// After "quit" it removes the hook, looks for error boxes left open, reads
// the target's record and checks it against the plan, compares the
// notifications with the plan's, prints a report and "stopped", and exits
// with 0 when everything is accounted for, 1 when something is not, 2 when
// it could not start. --check-only checks a record kept from an earlier run
// against the plan of the same seed and steps, without loading the library.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/library/helper.h"
#include "controller/library/library.h"
#include "stress_check.h"
#include "stress_plan.h"

namespace {

constexpr UINT WM_APP_QUIT = WM_APP + 1;
constexpr char kWindowClass[] = "KeyloomStressCtlWindow";
constexpr char kTargetClass[] = "KeyloomTargetWindow";
constexpr DWORD kProbeInterval = 100;
constexpr DWORD kProbeLimit = 1000;

klctl::TKeyloom Keyloom;
std::vector<klctl::TSettings> Rounds;
HWND Window = nullptr;
volatile LONG Stop = 0;
std::vector<std::uint32_t> Notifications;  // main thread only

// Written by their threads, read once those have ended.
unsigned long RewriteRounds = 0;
unsigned long RewriteCalls = 0;
long Probes = 0;
double SlowestProbe = 0;
std::vector<std::string> ProbeFailures;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

DWORD WINAPI Rewrite(void*) {
  unsigned long round = 1;
  while (!Stop) {
    const klctl::TSettings& settings = Rounds[round % Rounds.size()];
    klctl::ApplySettings(Keyloom, settings);
    RewriteCalls += 4 + settings.Macros.size();  // path, table, options, clear, one per macro
    ++round;
  }
  RewriteRounds = round - 1;
  return 0;
}

// Sends the target's window WM_NULL every 100 ms while it exists; before it
// appears and after it is gone there is nothing to probe.
DWORD WINAPI Probe(void*) {
  HWND target = nullptr;
  while (!Stop) {
    Sleep(kProbeInterval);
    if (target == nullptr) {
      target = FindWindowA(kTargetClass, nullptr);
      continue;
    }
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL, kProbeLimit, &result);
    const DWORD error = GetLastError();
    QueryPerformanceCounter(&after);
    if (!IsWindow(target)) break;  // the target ended: the last probe may have missed it
    const double ms = Milliseconds(before, after);
    ++Probes;
    if (ms > SlowestProbe) SlowestProbe = ms;
    if (sent == 0 || ms > kProbeLimit) {
      char line[128];
      std::snprintf(line, sizeof line, "probe %ld: the target's window took %.0f ms to answer%s", Probes, ms,
                    sent == 0 ? (error == ERROR_TIMEOUT ? " (timed out)" : " (failed)") : "");
      ProbeFailures.push_back(line);
    }
  }
  return 0;
}

DWORD WINAPI ReadCommands(void*) {
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "quit", 4) == 0) break;
  }
  PostMessageA(Window, WM_APP_QUIT, 0, 0);
  return 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
      Notifications.push_back(static_cast<std::uint32_t>(wParam));
      return 0;
    case WM_APP_QUIT:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

BOOL CALLBACK NoteDialog(HWND window, LPARAM found) {
  char className[64] = {}, title[256] = {};
  GetClassNameA(window, className, sizeof className);
  if (IsWindowVisible(window) && std::strcmp(className, "#32770") == 0) {
    GetWindowTextA(window, title, sizeof title);
    reinterpret_cast<std::vector<std::string>*>(found)->push_back(title);
  }
  return TRUE;
}

bool ReadFileText(const std::string& path, std::string& text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return true;
}

bool WriteFileText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

const char* NotificationName(std::uint32_t code) {
  const char* name = klctl::NotificationName(code);
  return name ? name : "another code";
}

// The notifications must be the plan's, in order: each gesture's start,
// first key, command and end, whatever the configuration it met.
void CheckNotifications(const std::vector<std::uint32_t>& expected, std::vector<std::string>& failures) {
  std::size_t i = 0;
  while (i < expected.size() && i < Notifications.size() && expected[i] == Notifications[i]) ++i;
  if (i == expected.size() && i == Notifications.size()) return;
  char line[192];
  std::snprintf(line, sizeof line, "notifications: %lu planned, %lu received; the first difference at %lu: "
                "planned %s, received %s", static_cast<unsigned long>(expected.size()),
                static_cast<unsigned long>(Notifications.size()), static_cast<unsigned long>(i),
                i < expected.size() ? NotificationName(expected[i]) : "none",
                i < Notifications.size() ? NotificationName(Notifications[i]) : "none");
  failures.push_back(line);
}

// Every injected key event is accounted for: delivered, swallowed inside a
// sequence, or a keypad decimal press replaced by its character.
void CheckRecordFile(const klstress::TPlan& plan, const std::string& path, std::vector<std::string>& failures) {
  std::string record;
  if (!ReadFileText(path, record)) {
    failures.push_back("cannot read the target's record " + path);
    return;
  }
  const klstress::TCheckReport report = klstress::CheckRecord(plan, record);
  failures.insert(failures.end(), report.Failures.begin(), report.Failures.end());
  const long accounted = report.KeysReceived + plan.Swallowed + report.DecimalReplaced;
  if (report.Failures.empty() && accounted != plan.KeyEvents)
    failures.push_back("key events: " + std::to_string(accounted) + " accounted for, " +
                       std::to_string(plan.KeyEvents) + " typed");
  Print("received: %ld key messages from the keyboard, %ld posted by the library", report.KeysReceived,
        report.Posted);
  Print("accounted: %ld delivered + %ld swallowed + %ld decimal presses replaced = %ld of %ld key events",
        report.KeysReceived, plan.Swallowed, report.DecimalReplaced, accounted, plan.KeyEvents);
  Print("outcomes: varying pairs %ld typed, %ld nothing; macros %ld played (%ld of them a mix of texts read while "
        "rewritten), %ld absent; keypad decimal %ld replaced, %ld delivered",
        report.VariableTyped, report.VariableSilent, report.MacroPlays, report.MacroMixed, report.MacroSilent,
        report.DecimalReplaced, report.DecimalDelivered);
}

// Loads and configures the library, installs the hook, and runs the
// rewrites, the probes and the notifications until "quit"; then removes the
// hook. Returns 2 when it could not start, else 0 with what failed in failures.
int RunSession(const klstress::TPlan& plan, std::vector<std::string>& failures) {
  std::string error;
  if (!klctl::LoadKeyloom(klctl::ProgramFolder() + KEYLOOM_DLL_NAME, Keyloom, error)) {
    std::fprintf(stderr, "keyloom-stress-ctl: %s\n", error.c_str());
    return 2;
  }
  // Every combination of table, options and macro set, in the order the
  // rounds take them.
  const klstress::TConfigurations& configurations = klstress::Configurations();
  const std::size_t combinations =
      configurations.Tables.size() * configurations.Options.size() * configurations.MacroSets.size();
  for (std::size_t r = 0; r < combinations; ++r) Rounds.push_back(configurations.Round(r));
  klctl::ApplySettings(Keyloom, Rounds[0]);

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  Window = CreateWindowExA(0, kWindowClass, "keyloom-stress-ctl", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
  if (Window == nullptr) {
    std::fprintf(stderr, "keyloom-stress-ctl: cannot create the window\n");
    return 2;
  }
  const std::int32_t status = Keyloom.SetKeyboardHook(Window);
  if (status != 0) {
    std::fprintf(stderr, "keyloom-stress-ctl: SetKeyboardHook returned %d\n", static_cast<int>(status));
    return 2;
  }
  HANDLE threads[] = {CreateThread(nullptr, 0, Rewrite, nullptr, 0, nullptr),
                      CreateThread(nullptr, 0, Probe, nullptr, 0, nullptr)};
  CloseHandle(CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr));
  Print("ready");

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  InterlockedExchange(&Stop, 1);
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  if (Keyloom.RemoveKeyboardHook() == 0) failures.push_back("RemoveKeyboardHook did not remove the hook");

  std::vector<std::string> dialogs;
  EnumWindows(NoteDialog, reinterpret_cast<LPARAM>(&dialogs));
  for (const std::string& title : dialogs) failures.push_back("a dialog box is open: \"" + title + "\"");
  CheckNotifications(plan.Notifications, failures);
  failures.insert(failures.end(), ProbeFailures.begin(), ProbeFailures.end());
  if (Probes == 0) failures.push_back("the target's window was never probed");
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: keyloom-stress-ctl.exe --script FILE --record FILE [--seed N] [--steps N]\n"
               "       keyloom-stress-ctl.exe --check-only --record FILE [--seed N] [--steps N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, for the runner that reads them
  std::string scriptPath, recordPath;
  std::uint32_t seed = 7;
  int steps = 1200;
  bool checkOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check-only") {
      checkOnly = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--script") scriptPath = argv[++i];
    else if (arg == "--record") recordPath = argv[++i];
    else if (arg == "--seed") seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--steps") steps = std::atoi(argv[++i]);
    else return Usage();
  }
  if ((scriptPath.empty() && !checkOnly) || recordPath.empty() || steps <= 0) return Usage();

  if (const std::string fault = klstress::ConfigurationFault(); !fault.empty()) {
    std::fprintf(stderr, "keyloom-stress-ctl: %s\n", fault.c_str());
    return 2;
  }
  const klstress::TPlan plan = klstress::MakePlan(seed, steps);
  std::vector<std::string> failures;
  if (!checkOnly) {
    if (!WriteFileText(scriptPath, plan.Script)) {
      std::fprintf(stderr, "keyloom-stress-ctl: cannot write %s\n", scriptPath.c_str());
      return 2;
    }
    if (RunSession(plan, failures) != 0) return 2;
  }

  Print("plan: %d steps (seed %u), %ld key events typed: %ld to be delivered + %ld to be swallowed", steps,
        static_cast<unsigned>(seed), plan.KeyEvents, static_cast<long>(plan.Keys.size()), plan.Swallowed);
  Print("gestures: %ld Ctrl taps: %ld pairs composed, %ld sequences cancelled", plan.Gestures, plan.Composed,
        plan.Cancelled);
  CheckRecordFile(plan, recordPath, failures);
  if (!checkOnly) {
    Print("notifications: %ld received, %ld planned", static_cast<long>(Notifications.size()),
          static_cast<long>(plan.Notifications.size()));
    Print("rewrites: %lu rounds, %lu calls of the exports", RewriteRounds, RewriteCalls);
    Print("probes: %ld, the slowest answered after %.1f ms", Probes, SlowestProbe);
  }
  for (const std::string& f : failures) Print("FAIL %s", f.c_str());
  if (!checkOnly) Print("stopped");
  return failures.empty() ? 0 : 1;
}
