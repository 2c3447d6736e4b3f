#include "hooks.h"

#include <atomic>
#include <memory>

#include "controller/library/helper.h"
#include "controller/low_level/low_level_hook.h"
#include "pump_thread.h"

namespace keyloom {
namespace {

// A stop waits for the low-level path's threads (a few seconds at most) and
// for the helper (two seconds at most); the program's end waits no longer
// than this for them.
constexpr DWORD kEndWaitMs = 10000;
// Installing or removing the library's hook returns at once; this bound only
// guards against a hook thread that the system has stopped scheduling.
constexpr DWORD kHookCallMs = 5000;

TPumpThread gHookThread;    // holds the library's hook: only pumps
TPumpThread gSwitchThread;  // starts and stops, in order
std::atomic<bool> gReinstalled{false};  // set on the low-level path's thread, read on the window's
std::atomic<bool> gRefused{false};      // the same

// The switch thread's own: what it has installed.
struct TInstalled {
  klctl::TKeyloom Keyloom;
  bool HookedHere = false;
  bool LowLevel = false;
  klctl::THelper Helper;
} gInstalled;

void Post(HWND window, THookOutcome outcome) {
  auto* held = new THookOutcome(std::move(outcome));
  if (window == nullptr || !PostMessageW(window, kHooksSwitched, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

// The library's hook, installed on the hook thread. Its status, or -1 when the
// thread did not answer.
std::int32_t HookOnHookThread(const klctl::TKeyloom& keyloom, HWND window) {
  // Shared with the call, which may outlive a wait that ran out.
  auto answer = std::make_shared<std::int32_t>(-1);
  if (!RunOnAndWait(gHookThread, [keyloom, window, answer] { *answer = keyloom.SetKeyboardHook(window); }, kHookCallMs)) {
    // The call may still come: the removal after it keeps no hook that no one knows of.
    RunOn(gHookThread, [keyloom] { keyloom.RemoveKeyboardHook(); });
    return -1;
  }
  return *answer;
}

THookOutcome Install(const THookStart& start) {
  THookOutcome outcome;
  gInstalled.Keyloom = start.Keyloom;
  klctl::TLowLevelStart lowLevel;
  lowLevel.Mode = start.LowLevel;
  lowLevel.NotifyWindow = start.Window;
  lowLevel.ConsoleWriter = start.Folder + klctl::kConsoleWriterProgram;
  lowLevel.OnReinstalled = [] { gReinstalled = true; };
  lowLevel.OnRefused = [] { gRefused = true; };
  gReinstalled = false;
  gRefused = false;
  std::string error;
  // With LowLevel=all the low-level path types everywhere, without the
  // library's hook or the helper.
  if (start.LowLevel == klctl::TLowLevelMode::mAll) {
    gInstalled.LowLevel = klctl::StartLowLevelHook(lowLevel, error);
    if (!gInstalled.LowLevel) {
      outcome.Off = true;
      outcome.Notes.push_back({THookFault::hfLowLevelOnly, error});
    }
    return outcome;
  }
  if (start.HookHere) {
    const std::int32_t status = HookOnHookThread(start.Keyloom, start.Window);
    gInstalled.HookedHere = status == 0;
    if (!gInstalled.HookedHere) {
      outcome.Off = true;
      outcome.Notes.push_back({THookFault::hfLibrary, {}, status});
      return outcome;
    }
  }
  if (start.StartHelper && !klctl::StartHelper(start.Folder, start.Window, gInstalled.Helper, error))
    outcome.Notes.push_back({THookFault::hfHelper, error});
  gInstalled.LowLevel = klctl::StartLowLevelHook(lowLevel, error);
  if (!gInstalled.LowLevel) outcome.Notes.push_back({THookFault::hfLowLevel, error});
  return outcome;
}

void Remove() {
  if (gInstalled.LowLevel) klctl::StopLowLevelHook();
  gInstalled.LowLevel = false;
  if (gInstalled.HookedHere) {
    const klctl::TKeyloom keyloom = gInstalled.Keyloom;
    RunOnAndWait(gHookThread, [keyloom] { keyloom.RemoveKeyboardHook(); }, kHookCallMs);
  }
  gInstalled.HookedHere = false;
  klctl::StopHelper(gInstalled.Helper);
}

}  // namespace

bool StartHookThreads() { return StartPumpThread(gHookThread) && StartPumpThread(gSwitchThread); }

void InstallHooksSoon(const THookStart& start) {
  RunOn(gSwitchThread, [start] {
    Remove();  // nothing when nothing is installed
    Post(start.Window, Install(start));
  });
}

void RemoveHooksSoon(HWND window) {
  RunOn(gSwitchThread, [window] {
    Remove();
    Post(window, {});
  });
}

void ReloadHooksSoon() { RunOn(gSwitchThread, klctl::ReloadLowLevelHook); }

bool LowLevelHookWasReinstalled() { return gReinstalled; }

bool LowLevelInputWasRefused() { return gRefused; }

void StopHookThreads() {
  RunOn(gSwitchThread, Remove);
  StopPumpThread(gSwitchThread, kEndWaitMs);
  StopPumpThread(gHookThread, kHookCallMs);
}

THookOutcome TakeHookOutcome(LPARAM lParam) {
  std::unique_ptr<THookOutcome> held(reinterpret_cast<THookOutcome*>(lParam));
  return held ? std::move(*held) : THookOutcome{};
}

}  // namespace keyloom
