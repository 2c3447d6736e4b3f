// What the controller's low-level path costs, through Wine's message path,
// timed with QueryPerformanceCounter:
//
// 1. A key in a window that the library serves (this process's own window):
//    from SendInput to the key message in the queue, with no low-level hook,
//    with a minimal one (a thread of its own that hands every key on), and
//    with the low-level path (LowLevel=auto), in blocks that take turns
//    (KeyLatency says how they are compared). The path's figure minus no
//    hook is what every key costs more with it; minus the minimal hook, its
//    own part, the rest being the system's calling of any low-level hook.
//    Beside them a minimal hook that also asks for the foreground window,
//    the one question that the path's callback puts to the system: under
//    Wine 8 a call to its server, the bulk of the path's own part.
// 2. The whole gesture through the path (LowLevel=all, so that it composes in
//    this window): from the SendInput of Ctrl, e, ' to the character typed
//    (the VK_PACKET key message that SendInput's KEYEVENTF_UNICODE makes).
// 3. Classifying a window (probe_cost.cpp), with the bundled compat.ini:
//    what the callback paid for the first key in each new window before the
//    classifier thread took it over.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/wine/bench_programs.h"
#include "bench/wine/focus_window.h"
#include "bench/wine/timing.h"
#include "controller/library/library.h"
#include "controller/low_level/low_level_hook.h"

namespace klbench {

bool ProbeCost(HWND window, const std::string& compatFile, int runs, TSamples& samples);

namespace {

HWND Window = nullptr;

void Inject(const std::vector<std::pair<WORD, bool>>& keys) {
  std::vector<INPUT> inputs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i].first;
    inputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyA(keys[i].first, MAPVK_VK_TO_VSC));
    inputs[i].ki.dwFlags = keys[i].second ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Waits for a key message of vk and gives the time since start.
bool WaitKey(UINT message, WPARAM vk, long long start, TSamples& samples) {
  for (int spin = 0; spin < 2000000; ++spin) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      if (msg.message == message && msg.wParam == vk) {
        samples.Add(TicksToMicroseconds(Now() - start));
        return true;
      }
      continue;
    }
    if (spin > 1000) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_KEY);
  }
  return false;
}

void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// ---- The minimal low-level hook ----

LRESULT CALLBACK HandOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

HWND volatile gForeground = nullptr;

LRESULT CALLBACK AskAndHandOn(int code, WPARAM wParam, LPARAM lParam) {
  gForeground = GetForegroundWindow();
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct TMinimal {
  HOOKPROC Proc = HandOn;
  HANDLE Thread = nullptr;
  DWORD ThreadId = 0;
  HANDLE Ready = nullptr;
};

DWORD WINAPI MinimalThread(void* parameter) {
  auto& m = *static_cast<TMinimal*>(parameter);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, m.Proc, GetModuleHandleW(nullptr), 0);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before anyone posts to it
  SetEvent(m.Ready);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnhookWindowsHookEx(hook);
  return 0;
}

bool StartMinimal(TMinimal& m, HOOKPROC proc) {
  m.Proc = proc;
  m.Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m.Thread = CreateThread(nullptr, 0, MinimalThread, &m, 0, &m.ThreadId);
  return m.Thread != nullptr && WaitForSingleObject(m.Ready, 5000) == WAIT_OBJECT_0;
}

void StopMinimal(TMinimal& m) {
  PostThreadMessageW(m.ThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(m.Thread, 5000);
  CloseHandle(m.Thread);
  CloseHandle(m.Ready);
  m = {};
}

enum TSetting { sNone, sMinimal, sAsking, sPath, kSettings };
const char* const kNames[kSettings] = {"no low-level hook", "a minimal low-level hook",
                                       "a minimal one that asks for the foreground window",
                                       "the low-level path (auto)"};

bool StartPath(klctl::TLowLevelMode mode) {
  klctl::TLowLevelStart start;
  start.Mode = mode;
  start.NotifyWindow = Window;
  std::string error;
  if (klctl::StartLowLevelHook(start, error)) return true;
  std::printf("error: %s\n", error.c_str());
  return false;
}

// Under Wine a key's time moves with the load of the machine, by several
// times within one run, and far less within one round of the three blocks.
// Each round therefore measures the settings one after the other, in an
// order that turns with the round, and the path is compared with the
// minimal hook within each round: the figure is the median over the rounds
// of the path's block median against the minimal hook's of the same round,
// so that a slow moment of the machine weighs on both sides of one ratio.
// A block's first keys are typed and not counted: they find the hook's
// thread just started, and the path's classifier looking at the window.
struct TLatency {
  TSamples Keys[kSettings];  // every counted key message of the setting, all rounds
  TSamples PathToMinimal;    // per round: the path's block median over the minimal hook's
  TSamples AskingToMinimal;  // per round: the asking minimal hook's over the minimal hook's
};

// One key down and up, both messages timed into samples (or into none).
bool TypeKey(TSamples* samples) {
  constexpr WORD kKey = 'X';
  TSamples ignored;
  TSamples& into = samples != nullptr ? *samples : ignored;
  long long start = Now();
  Inject({{kKey, false}});
  if (!WaitKey(WM_KEYDOWN, kKey, start, into)) return std::printf("error: no WM_KEYDOWN\n"), false;
  start = Now();
  Inject({{kKey, true}});
  if (!WaitKey(WM_KEYUP, kKey, start, into)) return std::printf("error: no WM_KEYUP\n"), false;
  return true;
}

bool KeyLatency(int rounds, TLatency& latency) {
  constexpr int kWarmUpKeys = 5, kKeysPerBlock = 20;
  for (int round = 0; round < rounds; ++round) {
    double blockMedian[kSettings] = {};
    for (int i = 0; i < kSettings; ++i) {
      const auto s = static_cast<TSetting>((round + i) % kSettings);
      TMinimal minimal;
      if (!TakeFocus(Window)) return std::printf("error: the window lost the focus\n"), false;
      if ((s == sMinimal || s == sAsking) && !StartMinimal(minimal, s == sAsking ? AskAndHandOn : HandOn))
        return std::printf("error: no minimal hook\n"), false;
      if (s == sPath && !StartPath(klctl::TLowLevelMode::mAuto)) return false;
      Drain();
      TSamples block;
      bool ok = true;
      for (int key = 0; key < kWarmUpKeys && ok; ++key) ok = TypeKey(nullptr);
      for (int key = 0; key < kKeysPerBlock && ok; ++key) ok = TypeKey(&block);
      if (s == sMinimal || s == sAsking) StopMinimal(minimal);
      if (s == sPath) klctl::StopLowLevelHook();
      if (!ok) return false;
      blockMedian[s] = block.Median();
      latency.Keys[s].AddAll(block);
    }
    latency.PathToMinimal.Add(blockMedian[sPath] / blockMedian[sMinimal]);
    latency.AskingToMinimal.Add(blockMedian[sAsking] / blockMedian[sMinimal]);
  }
  return true;
}

bool Gesture(int runs, TSamples& samples) {
  if (!TakeFocus(Window) || !StartPath(klctl::TLowLevelMode::mAll)) return false;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    Drain();
    const long long start = Now();
    Inject({{VK_CONTROL, false}, {VK_CONTROL, true}, {'E', false}, {'E', true}, {VK_OEM_7, false}, {VK_OEM_7, true}});
    ok = WaitKey(WM_KEYDOWN, VK_PACKET, start, samples);
    Sleep(5);  // the released quote key, held back behind the character
  }
  klctl::StopLowLevelHook();
  if (!ok) std::printf("error: the gesture typed nothing\n");
  return ok;
}

}  // namespace

// The gesture and the classifying of a window are timed as often whatever
// the rounds of the key's blocks.
constexpr int kGestureRuns = 100, kProbeRuns = 200;

// "  label ......  +median%  (p10 to p90, n rounds)" of ratios.
void PrintRatio(const char* label, const TSamples& ratios) {
  std::printf("  %-62s %+8.1f %%   (%+.1f to %+.1f, %zu rounds)\n", label, 100 * (ratios.Median() - 1),
              100 * (ratios.Quantile(0.1) - 1), 100 * (ratios.Quantile(0.9) - 1), ratios.Count());
}

int RunLowLevelCost(const TPaths& paths, int rounds) {
  klctl::TKeyloom keyloom;
  std::string error;
  if (!klctl::LoadKeyloom(paths.Keyloom, keyloom, error)) return std::printf("error: %s\n", error.c_str()), 1;
  keyloom.SetIniFilePath("");
  keyloom.SetTranslationTable("e'\xE9");
  Window = FocusWindow();
  if (Window == nullptr) return std::printf("error: the window did not get the focus\n"), 1;

  TLatency latency;
  if (!KeyLatency(rounds, latency)) return 1;
  const TSamples(&key)[kSettings] = latency.Keys;
  std::printf("A key in a window the library serves: SendInput to its key message in the queue\n"
              "(an ordinary key, down and up), medians, microseconds per message\n");
  for (int s = 0; s < kSettings; ++s) PrintFigure(kNames[s], key[s], "us");
  const double none = key[sNone].Median(), minimal = key[sMinimal].Median(), path = key[sPath].Median();
  const double share = 100 * (path - none) / none, own = 100 * (path - minimal) / (minimal - none);
  PrintValue("the low-level path, cost per key message (minus no hook)", path - none, "us");
  PrintValue("  the system's calling of any low-level hook (minimal minus no hook)", minimal - none, "us");
  PrintValue("  the path's own part (minus the minimal hook)", path - minimal, "us");
  const TSamples& paired = latency.PathToMinimal;
  const TSamples& asking = latency.AskingToMinimal;
  std::printf("Against the minimal hook round by round: medians, the 10th and 90th percentiles\n");
  PrintRatio("the low-level path", paired);
  PrintRatio("a minimal hook that asks for the foreground window", asking);
  // Under Wine every low-level hook costs a key a round trip to the hook's
  // thread, many times the key's cost without one: the path is held to a
  // minimal low-level hook, its yardstick, round by round (KeyLatency).
  const double againstMinimal = 100 * (paired.Median() - 1);
  std::printf("|wine: low-level path, a key where the library types, against a minimal low-level hook|%+.1f%% (median "
              "of %zu rounds; all keys %.1f us / %.1f us)|<= +15%%|%s\n",
              againstMinimal, paired.Count(), path, minimal, againstMinimal <= 15 ? "met" : "MISSED");
  std::printf("|wine:   the same against no low-level hook; the path's own part of the system's cost of any|%+.1f%% "
              "(%.1f us / %.1f us); %+.1f us (%+.1f%%)|-|figure\n",
              share, path, none, path - minimal, own);
  std::printf("|wine:   a minimal low-level hook that asks for the foreground window, the same way|%+.1f%%|-|figure\n",
              100 * (asking.Median() - 1));

  TSamples gesture;
  if (!Gesture(kGestureRuns, gesture)) return 1;
  std::printf("\nThe whole gesture through the low-level path (LowLevel=all): SendInput of Ctrl, e, ' to the\n"
              "character's key message\n");
  PrintFigure("Ctrl, e, ' to the character", gesture, "us");
  std::printf("|wine: low-level path, whole gesture to its character|%.0f us|-|figure\n", gesture.Median());

  TSamples probe;
  const std::string compat = paths.Keyloom.substr(0, paths.Keyloom.find_last_of('\\') + 1) + "compat.ini";
  if (!ProbeCost(Window, compat, kProbeRuns, probe)) return std::printf("error: the window's process is unknown\n"), 1;
  std::printf("\nClassifying a window: its class, its process's token and file name, its Compatibility value\n"
              "from compat.ini (the callback's work for the first key in a new window before; the\n"
              "classifier thread's now)\n");
  PrintFigure("one window classified", probe, "us");
  std::printf("|wine: classifying a window, taken out of the low-level callback|%.0f us|-|figure\n", probe.Median());
  return 0;
}

}  // namespace klbench
