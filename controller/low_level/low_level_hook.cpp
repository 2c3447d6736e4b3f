// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/low_level_path.h"
#include "engine/key_chars.h"
#include "engine/keystrokes.h"
#include "frame/shared_memory.h"
#include "frame/startup.h"
#include "frame/token.h"
#include "frame/unicode_memory.h"
#include "engine/compose.h"

#include "controller/low_level/low_level_hook.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller/library/integrity.h"
#include "controller/low_level/console_writer.h"
#include "controller/low_level/path_start.h"
#include "controller/low_level/system_playback.h"
#include "controller/low_level/window_probe.h"

namespace klctl {
namespace {

TWindow Ours(::HWND window) { return reinterpret_cast<TWindow>(window); }

constexpr UINT_PTR kWatchdogTimer = 1;
constexpr UINT kReclassify = WM_APP + 1;  // to the classifier: the settings were read again
constexpr DWORD kStopWait = 2000;         // ms that the stop waits for each thread before it lets go of it
constexpr DWORD kLookEvery = 100;         // ms between the classifier's own looks at the window in front

// Everything of one running path. Its threads and the program each hold a
// reference; the last to let go frees it, so that a thread the stop could
// not wait for never finds its state gone.
struct TRunningPath {
  TRunningPath() { InitializeCriticalSection(&Lock); }
  ~TRunningPath() {
    if (Wake) CloseHandle(Wake);
    if (Stop) CloseHandle(Stop);
    if (Ready) CloseHandle(Ready);
    if (Look) CloseHandle(Look);
    if (Notes) CloseHandle(Notes);
    DeleteCriticalSection(&Lock);
  }
  TRunningPath(const TRunningPath&) = delete;
  TRunningPath& operator=(const TRunningPath&) = delete;

  TLowLevelStart Start;
  std::unique_ptr<TLowLevelPath> Path;
  CRITICAL_SECTION Lock;
  HANDLE HookThread = nullptr;
  DWORD HookThreadId = 0;
  HANDLE PlaybackThread = nullptr;
  HANDLE ClassifierThread = nullptr;
  DWORD ClassifierThreadId = 0;
  HANDLE NotifierThread = nullptr;
  HANDLE Wake = nullptr;  // auto-reset: steps are waiting
  HANDLE Stop = nullptr;  // manual-reset: the path is ending
  HANDLE Ready = nullptr; // the hook thread has tried to install the hook
  HANDLE Look = nullptr;  // auto-reset: the classifier is to look at the window in front
  HANDLE Notes = nullptr; // auto-reset: the machine told something, for the notifier to tell
  DWORD HookError = 0;    // GetLastError on the hook thread when the hook could not be installed
  HHOOK Hook = nullptr;
  volatile LONG LastCall = 0;      // GetTickCount of the hook's last call
  volatile LONG LastKeyboard = 0;  // of the last keyboard input seen by raw input
  TWatchdog Watchdog;
  std::atomic<bool> Reinstalled{false};
  std::unique_ptr<TConsoleWriterClient> Writer;
};

using TShared = std::shared_ptr<TRunningPath>;

// A thread's reference, handed to it through CreateThread's parameter.
TShared Take(void* parameter) {
  std::unique_ptr<TShared> held(static_cast<TShared*>(parameter));
  return std::move(*held);
}

class TCriticalLock final : public TPathLock {
 public:
  explicit TCriticalLock(CRITICAL_SECTION& section) : section_(section) {}
  void Enter() override { EnterCriticalSection(&section_); }
  void Leave() override { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION& section_;
};

TShared gPath;                     // the program's running path, if any
thread_local TRunningPath* tRun = nullptr;  // the path of the thread's hook or event hook

LRESULT CALLBACK LowLevelProc(int code, WPARAM wParam, LPARAM lParam) {
  TRunningPath* run = tRun;
  if (code != HC_ACTION || run == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
  InterlockedExchange(&run->LastCall, static_cast<LONG>(GetTickCount()));
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const kl::TLowLevelEvent event{key->vkCode, key->scanCode, key->flags, key->dwExtraInfo};
  // The one question to the system is the foreground window: the rest is
  // decided from memory (the classifier's entries and key tables), under a
  // lock that the other threads hold only while they read or write those.
  // Besides, it may wake the other threads (SetEvent, which never waits):
  // the playback thread for steps, the notifier for what the machine told,
  // the classifier for a window it has not seen, which it then looks at at
  // once. Wine reports no foreground changes of other processes' windows to
  // an event hook; this is how the classifier learns of them there.
  TCriticalLock lock(run->Lock);
  TWake wake;
  const bool swallow = DecideHookedKey(*run->Path, lock, event, key->time, wake);
  if (wake.Playback) SetEvent(run->Wake);
  if (wake.Notes) SetEvent(run->Notes);
  if (wake.Classifier) SetEvent(run->Look);
  return swallow ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

bool InstallHook(TRunningPath& run) {
  run.Hook = SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelProc, GetModuleHandleW(nullptr), 0);
  if (run.Hook == nullptr) run.HookError = GetLastError();
  InterlockedExchange(&run.LastCall, static_cast<LONG>(GetTickCount()));
  return run.Hook != nullptr;
}

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TRunningPath* run = tRun;
  if (run != nullptr && message == WM_INPUT) {
    InterlockedExchange(&run->LastKeyboard, static_cast<LONG>(GetTickCount()));
  } else if (run != nullptr && message == WM_TIMER && wParam == kWatchdogTimer) {
    const TWatch watch =
        Watch(run->Watchdog, static_cast<std::uint32_t>(run->LastCall), static_cast<std::uint32_t>(run->LastKeyboard));
    if (watch != TWatch::wNothing) {
      if (run->Hook != nullptr) UnhookWindowsHookEx(run->Hook);
      // Said reinstalled only when it is: a failed install is tried again
      // at the next look.
      if (InstallHook(*run)) {
        run->Reinstalled = true;
        if (watch == TWatch::wReinstallAndSay && run->Start.OnReinstalled) run->Start.OnReinstalled();
      } else if (watch == TWatch::wReinstallAndSay) {
        run->Watchdog.Said = false;
      }
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The hook's thread: the hook, the raw keyboard input that tells the
// watchdog the keyboard was used, its timer, and the message loop that the
// system needs to call the hook.
DWORD WINAPI HookThread(void* parameter) {
  const TShared held = Take(parameter);
  TRunningPath& run = *held;
  tRun = &run;
  WNDCLASSW type{};
  type.lpfnWndProc = WatchWindowProc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"KeyloomLowLevelWatch";
  RegisterClassW(&type);
  HWND watch = CreateWindowW(type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (watch != nullptr) {
    RAWINPUTDEVICE keyboard{0x01, 0x06, RIDEV_INPUTSINK, watch};
    // Without raw input the watchdog never finds the hook removed.
    if (RegisterRawInputDevices(&keyboard, 1, sizeof keyboard)) SetTimer(watch, kWatchdogTimer, 1000, nullptr);
  }
  const bool installed = InstallHook(run);
  SetEvent(run.Ready);
  if (installed) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (run.Hook != nullptr) UnhookWindowsHookEx(run.Hook);
  }
  if (watch != nullptr) DestroyWindow(watch);
  tRun = nullptr;
  return installed ? 0 : 1;
}

// ---- The classifier ----

// What the classifier keeps between its looks: each program's value, read
// once per reload, and the key table of each layout it has seen, built once.
struct TClassifierMemory {
  std::map<std::string, std::int32_t> Values;
  TLayoutTables Tables;
};

// Classifies a window: by its class at once, then by its process, then its
// thread's layout. The entries reach the path under its lock, the probe and
// the layout's table outside it. The table comes last: built the first time
// a layout is seen, it takes longer than the rest, and until it is there
// the window's keys type through the shared table, which is better than
// their going the way of the mode alone. A window classified before has its
// layout looked at again: the user may have switched it since.
void ClassifyWindow(TRunningPath& run, HWND window, TClassifierMemory& memory) {
  if (window == nullptr) return;
  TCriticalLock lock(run.Lock);
  lock.Enter();
  const TWindowEntry* known = run.Path->Entry(Ours(window));
  const bool probed = known != nullptr && known->Classified;
  const DWORD thread = known != nullptr ? known->ThreadId : 0;
  const std::uint32_t layout = known != nullptr ? known->Layout : 0;
  const TLowLevelMode mode = run.Path->Mode();
  const std::uint32_t own = run.Path->OwnIntegrity();
  lock.Leave();
  auto lookAtLayout = [&](DWORD of, std::uint32_t before) {
    const std::uint32_t now = memory.Tables.Prepare(*run.Path, lock, of);
    if (now == before) return;
    lock.Enter();
    run.Path->LayoutChanged(Ours(window), now);
    lock.Leave();
  };
  if (probed) {
    lookAtLayout(thread, layout);
    return;
  }
  TWindowFacts facts;
  TWindowEntry entry;
  entry.Window = Ours(window);
  ReadWindowClass(window, facts, entry);
  entry.Reach = ReachOfClass(facts.Console, facts.Terminal, mode);
  lock.Enter();
  run.Path->Classified(entry);
  lock.Leave();
  ProbeProcess(run.Path->Process(), facts, entry, memory.Values);
  entry.Compat = facts.Compat;
  entry.Reach = Classify(facts, own, mode);
  entry.Classified = true;
  lock.Enter();
  run.Path->Classified(entry);
  lock.Leave();
  lookAtLayout(entry.ThreadId, 0);
}

thread_local TClassifierMemory* tMemory = nullptr;  // the classifier thread's

void CALLBACK ForegroundChanged(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (tRun != nullptr && tMemory != nullptr && object == OBJID_WINDOW) ClassifyWindow(*tRun, window, *tMemory);
}

// The classifier's thread: an event hook for each change of the foreground
// window, and the message loop that the system calls it from.
DWORD WINAPI ClassifierThread(void* parameter) {
  const TShared held = Take(parameter);
  TRunningPath& run = *held;
  tRun = &run;
  TClassifierMemory memory;
  tMemory = &memory;
  TCriticalLock lock(run.Lock);
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue, for PostThreadMessage
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, ForegroundChanged,
                                       0, 0, WINEVENT_OUTOFCONTEXT);
  LookAtLights(*run.Path, lock);
  ClassifyWindow(run, GetForegroundWindow(), memory);
  for (bool running = true; running;) {
    // A look at the window in front when the hook asks (a key in a window
    // not classified yet) and every kLookEvery besides: Wine tells an event
    // hook of no foreground change in another process, and a window that
    // came to the front is then classified before the user types into it.
    // The look also finds a layout switched and the lock keys' lights.
    const DWORD woken = MsgWaitForMultipleObjects(1, &run.Look, FALSE, kLookEvery, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_TIMEOUT) {
      LookAtLights(*run.Path, lock);
      ClassifyWindow(run, GetForegroundWindow(), memory);
      continue;
    }
    if (woken != WAIT_OBJECT_0 + 1) break;  // the event is gone: nothing to wait on
    while (running && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        running = false;
      } else if (message.hwnd == nullptr && message.message == kReclassify) {
        // The settings were read again: every program's value is read
        // again, once, and every window classified anew.
        memory.Values.clear();
        EnterCriticalSection(&run.Lock);
        run.Path->ForgetWindows();
        LeaveCriticalSection(&run.Lock);
        ClassifyWindow(run, GetForegroundWindow(), memory);
      } else {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  if (hook != nullptr) UnhookWinEvent(hook);
  tMemory = nullptr;
  tRun = nullptr;
  return 0;
}

// ---- Playback ----

// The playback thread: the steps in order, each outside the lock.
DWORD WINAPI PlaybackThread(void* parameter) {
  const TShared held = Take(parameter);
  TRunningPath& run = *held;
  TSystemPlayback system({&run.Lock, run.Stop, run.Writer.get(), run.Start.OnRefused});
  TPlaybackState state;
  const HANDLE handles[] = {run.Stop, run.Wake};
  while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
    if (!PlayWaiting(*run.Path, system, state, KeyScanHere)) break;
  run.Writer->Close();
  return 0;
}

// ---- The notifier ----

// Tells what the machine told inside the callback, in order: its
// notifications to the controller's window, and the beep.
DWORD WINAPI NotifierThread(void* parameter) {
  const TShared held = Take(parameter);
  TRunningPath& run = *held;
  const kl::TSharedBlock& block = *run.Path->Process().Block;
  const HANDLE handles[] = {run.Stop, run.Notes};
  while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    for (;;) {
      kl::TNote notes[TLowLevelPath::kNotes];
      EnterCriticalSection(&run.Lock);
      const int count = run.Path->TakeNotes(notes, TLowLevelPath::kNotes);
      LeaveCriticalSection(&run.Lock);
      if (count == 0) break;
      for (int i = 0; i < count; ++i) kl::TellNow(block, notes[i]);
    }
  }
  return 0;
}

// Waits a while for a thread to end, and lets go of it either way: a thread
// that has not ended still holds its reference to what it uses.
void LetGo(HANDLE thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread, kStopWait);
  CloseHandle(thread);
}

// The start's system side (path_start.h) for one path. Each error is read
// right after the call that failed.
class TWindowsStarter final : public TPathStarter {
 public:
  TWindowsStarter(TShared run, const TLowLevelStart& start, const kl::TProcess& blocks)
      : run_(std::move(run)), blocks_(blocks) {
    run_->Start = start;
  }

  bool MakeEvents() override {
    for (auto [event, manual] : {std::pair{&run_->Wake, FALSE}, {&run_->Stop, TRUE}, {&run_->Ready, TRUE},
                                 {&run_->Look, FALSE}, {&run_->Notes, FALSE}}) {
      *event = CreateEventW(nullptr, manual, FALSE, nullptr);
      if (*event == nullptr) return Failed();
    }
    return true;
  }

  void MakePath() override {
    kl::TSharedBlock& block = *blocks_.Block;
    const TLowLevelStart& start = run_->Start;
    if (start.Mode == TLowLevelMode::mAll) {
      // What SetKeyboardHook does besides installing the library's hook.
      kl::BuildKeyCharTable(block);
      block.NotifyWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(start.NotifyWindow));
    }
    std::uint32_t ansi[256] = {};
    for (int c = 1; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      wchar_t wide = 0;
      ansi[c] = MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) == 1 ? wide : 0xFFFD;
    }
    const std::uint32_t own = kl::IntegrityOf(GetCurrentProcess()).value_or(kIntegrityMedium);
    run_->Path =
        std::make_unique<TLowLevelPath>(&block, blocks_.Unicode, own, start.Mode, ansi, blocks_.UnicodeExtension);
    run_->Writer = std::make_unique<TConsoleWriterClient>(start.ConsoleWriter);
    gPath = run_;
  }

  bool StartThread(TThread thread) override {
    TRunningPath& run = *run_;
    switch (thread) {
      case tPlayback: return (run.PlaybackThread = Started(PlaybackThread)) != nullptr;
      case tNotifier: return (run.NotifierThread = Started(NotifierThread)) != nullptr;
      case tClassifier: return (run.ClassifierThread = Started(ClassifierThread, &run.ClassifierThreadId)) != nullptr;
      case tHook: return (run.HookThread = Started(HookThread, &run.HookThreadId)) != nullptr;
    }
    return false;
  }

  bool AwaitHook() override {
    WaitForSingleObject(run_->Ready, INFINITE);
    return run_->Hook != nullptr;
  }
  std::uint32_t LastError() override { return error_; }
  std::uint32_t HookError() override { return run_->HookError; }
  void Stop() override { StopLowLevelHook(); }

 private:
  bool Failed() {
    error_ = GetLastError();
    return false;
  }
  // A thread holding its reference to the path: none when CreateThread
  // failed, with its error read before the reference is freed.
  HANDLE Started(LPTHREAD_START_ROUTINE routine, DWORD* id = nullptr) {
    auto reference = std::make_unique<TShared>(run_);
    HANDLE thread = CreateThread(nullptr, 0, routine, reference.get(), 0, id);
    if (thread == nullptr) {
      Failed();
      return nullptr;
    }
    reference.release();  // the thread's now
    return thread;
  }

  TShared run_;
  const kl::TProcess& blocks_;
  DWORD error_ = 0;
};

}  // namespace

bool StartLowLevelHook(const TLowLevelStart& start, std::string& error) {
  if (gPath != nullptr || start.Mode == TLowLevelMode::mOff) return true;
  // Both blocks are mapped once: their views stay until the program ends,
  // however often the path stops and starts (Enabled, a full-screen pause).
  static kl::TProcess blocks;
  if (blocks.Block == nullptr) {
    static kl::TSharedMemory memory;
    if (memory.SetName(kl::kBlockName).Failed ||
        memory.SetSize(static_cast<std::int32_t>(sizeof(kl::TSharedBlock))).Failed) {
      error = "the shared block cannot be opened (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    blocks.Block = static_cast<kl::TSharedBlock*>(memory.View());
    kl::UnicodeMemoryStartup(blocks);
  }
  kl::TSharedBlock* const block = blocks.Block;
  TWindowsStarter starter(std::make_shared<TRunningPath>(), start, blocks);
  if (!StartPath(starter, error)) return false;
  // Windows Terminal is this path's in auto: the library stands aside there.
  block->LowLevelTerminals = start.Mode == TLowLevelMode::mAuto ? 1 : 0;
  return true;
}

void StopLowLevelHook() {
  const TShared run = std::move(gPath);
  if (run == nullptr) return;
  gPath = nullptr;
  run->Path->Process().Block->LowLevelTerminals = 0;
  SetEvent(run->Stop);
  if (run->HookThread != nullptr) PostThreadMessageW(run->HookThreadId, WM_QUIT, 0, 0);
  if (run->ClassifierThread != nullptr) PostThreadMessageW(run->ClassifierThreadId, WM_QUIT, 0, 0);
  LetGo(run->HookThread);
  LetGo(run->ClassifierThread);
  LetGo(run->PlaybackThread);
  LetGo(run->NotifierThread);
}

void ReloadLowLevelHook() {
  const TShared& run = gPath;
  if (run == nullptr) return;
  EnterCriticalSection(&run->Lock);
  run->Path->ForgetWindows();
  LeaveCriticalSection(&run->Lock);
  PostThreadMessageW(run->ClassifierThreadId, kReclassify, 0, 0);
}

bool LowLevelHookReinstalled() { return gPath != nullptr && gPath->Reinstalled; }

std::string LowLevelLine(TLowLevelMode mode) {
  switch (mode) {
    case TLowLevelMode::mOff: return "low-level path: off (the library alone)";
    case TLowLevelMode::mAll: return "low-level path: all (every window, no library hook)";
    default: return "low-level path: auto (consoles, sandboxed programs and those listed with 4)";
  }
}

}  // namespace klctl
