// The library's headers before the system's: these declare names that
// <windows.h> makes macros of.
#include "controller/low_level/low_level_path.h"
#include "engine/key_chars.h"
#include "engine/keystrokes.h"
#include "frame/shared_memory.h"
#include "frame/startup.h"
#include "frame/token.h"
#include "frame/unicode_memory.h"

#include "controller/low_level/low_level_hook.h"

#include <tlhelp32.h>

#include <cstring>
#include <memory>
#include <vector>

#include "controller/library/child_process.h"
#include "controller/library/integrity.h"
#include "controller/library/utf16.h"

namespace klctl {
namespace {

// PROCESS_MITIGATION_POLICY's ProcessExtensionPointDisablePolicy, and the
// call, from Windows 8 on: looked up at run time.
constexpr int kExtensionPointDisablePolicy = 6;
using TGetMitigationPolicy = BOOL(WINAPI*)(HANDLE, int, PVOID, SIZE_T);

// One request to the console writer: the console's window and its host's
// process, then Count key records.
#pragma pack(push, 1)
struct TWriteRequest {
  std::uint32_t Window;
  std::uint32_t ProcessId;
  std::uint32_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TWriteRequest) == 12);
static_assert(sizeof(TConsoleKey) == 4);
constexpr std::uint32_t kMaxRecords = 64;

bool IsConsoleClass(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return std::strcmp(name, "ConsoleWindowClass") == 0 || std::strcmp(name, "WineConsoleClass") == 0;
}

::HWND Sys(TWindow window) { return reinterpret_cast<::HWND>(window); }
TWindow Ours(::HWND window) { return reinterpret_cast<TWindow>(window); }

TWindowFacts ProbeWindow(const kl::TProcess& blocks, HWND window, TWindowEntry& entry) {
  TWindowFacts facts;
  facts.Console = IsConsoleClass(window);
  DWORD pid = 0;
  entry.ThreadId = GetWindowThreadProcessId(window, &pid);
  entry.ProcessId = pid;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return facts;
  if (std::optional<std::uint32_t> level = kl::IntegrityOf(process)) {
    facts.Known = true;
    facts.Integrity = *level;
  }
  facts.AppContainer = kl::IsAppContainer(process);
  static const auto getPolicy = reinterpret_cast<TGetMitigationPolicy>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessMitigationPolicy")));
  DWORD policy = 0;
  if (getPolicy != nullptr && getPolicy(process, kExtensionPointDisablePolicy, &policy, sizeof policy))
    facts.ExtensionPointsOff = (policy & 1) != 0;
  // The image's path in UTF-16, whatever folder it lies in; its file name in
  // the ANSI code page, as the process list gives it to the library.
  wchar_t path[1024] = {};
  DWORD size = sizeof path / sizeof path[0];
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    const std::wstring_view image(path, size);
    const std::wstring_view file = image.substr(image.find_last_of(L"\\/") + 1);
    char name[kl::kExePathMax + 1] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, file.data(), static_cast<int>(file.size()), name,
                                           static_cast<int>(kl::kExePathMax), nullptr, nullptr);
    if (length > 0) std::memcpy(entry.ExeName, name, static_cast<std::size_t>(length));
  }
  CloseHandle(process);
  // The program's value from the settings file the library reads.
  kl::TProcess reader;
  reader.Block = blocks.Block;
  reader.UnicodeExtension = blocks.UnicodeExtension;
  std::memcpy(reader.TargetExePath, entry.ExeName, sizeof reader.TargetExePath);
  facts.Compat = kl::ReadCompatFlags(reader);
  return facts;
}

// The console writer, a child process with a pipe each way.
struct TWriter {
  HANDLE Process = nullptr;
  HANDLE In = nullptr;   // its standard input
  HANDLE Out = nullptr;  // its standard output

  void Close() {
    if (In) CloseHandle(In);
    if (Out) CloseHandle(Out);
    if (Process) {
      if (WaitForSingleObject(Process, 1000) != WAIT_OBJECT_0) TerminateProcess(Process, 1);
      CloseHandle(Process);
    }
    *this = {};
  }

  bool Start(const std::string& program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &In, &inherit, 0)) return false;
    if (!CreatePipe(&Out, &childOut, &inherit, 0)) {
      CloseHandle(childIn);
      return false;
    }
    SetHandleInformation(In, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(Out, HANDLE_FLAG_INHERIT, 0);
    TChildStart child;
    child.Program = program;
    child.Command = "\"" + program + "\" " + kConsoleWriterOption;
    // No console of its own: it attaches to the one it writes into. Its
    // pipe ends alone are its own: with the helper's events, say, a writer
    // that outlived them would keep them alive.
    child.Flags = DETACHED_PROCESS;
    child.Inherited = {childIn, childOut};
    child.StdInput = childIn;
    child.StdOutput = childOut;
    PROCESS_INFORMATION started{};
    const bool ok = StartChild(child, started);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!ok) {
      Close();
      return false;
    }
    CloseHandle(started.hThread);
    Process = started.hProcess;
    return true;
  }

  // Writes the records into the console and waits for the writer's answer,
  // so that what follows goes after them.
  bool Write(HWND window, DWORD pid, const std::vector<TConsoleKey>& keys, const std::string& program) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (Process == nullptr && !Start(program)) return false;
      TWriteRequest request{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)), pid,
                            static_cast<std::uint32_t>(keys.size())};
      DWORD done = 0;
      char answer = 0;
      if (WriteFile(In, &request, sizeof request, &done, nullptr) && done == sizeof request &&
          WriteFile(In, keys.data(), static_cast<DWORD>(keys.size() * sizeof(TConsoleKey)), &done, nullptr) &&
          ReadFile(Out, &answer, 1, &done, nullptr) && done == 1)
        return answer == 1;
      Close();  // it ended: start it again once
    }
    return false;
  }
};

// Everything of one running path. One per program: the hook procedure
// finds it through gPath.
struct TRunning {
  TLowLevelStart Start;
  std::unique_ptr<TLowLevelPath> Path;
  CRITICAL_SECTION Lock;
  HANDLE HookThread = nullptr;
  DWORD HookThreadId = 0;
  HANDLE PlaybackThread = nullptr;
  HANDLE Wake = nullptr;  // auto-reset: steps are waiting
  HANDLE Stop = nullptr;  // manual-reset: the path is ending
  HANDLE Ready = nullptr; // the hook thread has tried to install the hook
  HHOOK Hook = nullptr;
  volatile LONG LastCall = 0;      // GetTickCount of the hook's last call
  volatile LONG LastKeyboard = 0;  // of the last keyboard input seen by raw input
  DWORD LastConsoleReplay = 0;  // GetTickCount (never 0) of the last key typed again into a console
  TWatchdog Watchdog;
  bool Reinstalled = false;
  TWriter Writer;
};

TRunning* gPath = nullptr;
constexpr DWORD kConsoleReplaySettle = 30;  // ms
constexpr UINT_PTR kWatchdogTimer = 1;

LRESULT CALLBACK LowLevelProc(int code, WPARAM wParam, LPARAM lParam) {
  TRunning* run = gPath;
  if (code != HC_ACTION || run == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
  InterlockedExchange(&run->LastCall, static_cast<LONG>(GetTickCount()));
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const kl::TLowLevelEvent event{key->vkCode, key->scanCode, key->flags, key->dwExtraInfo};
  bool swallow = false, busy = false;
  if (event.Extra != kInjectedTag) {
    const HWND foreground = GetForegroundWindow();
    EnterCriticalSection(&run->Lock);
    swallow = run->Path->OnKey(event, Ours(foreground));
    busy = run->Path->Busy();
    LeaveCriticalSection(&run->Lock);
  }
  if (busy) SetEvent(run->Wake);
  return swallow ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

bool InstallHook(TRunning& run) {
  run.Hook = SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelProc, GetModuleHandleW(nullptr), 0);
  InterlockedExchange(&run.LastCall, static_cast<LONG>(GetTickCount()));
  return run.Hook != nullptr;
}

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TRunning* run = gPath;
  if (run != nullptr && message == WM_INPUT) {
    InterlockedExchange(&run->LastKeyboard, static_cast<LONG>(GetTickCount()));
  } else if (run != nullptr && message == WM_TIMER && wParam == kWatchdogTimer) {
    const TWatch watch =
        Watch(run->Watchdog, static_cast<std::uint32_t>(run->LastCall), static_cast<std::uint32_t>(run->LastKeyboard));
    if (watch != TWatch::wNothing) {
      UnhookWindowsHookEx(run->Hook);
      InstallHook(*run);
      run->Reinstalled = true;
      if (watch == TWatch::wReinstallAndSay && run->Start.OnReinstalled) run->Start.OnReinstalled();
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The hook's thread: the hook, the raw keyboard input that tells the
// watchdog the keyboard was used, its timer, and the message loop that the
// system needs to call the hook.
DWORD WINAPI HookThread(void* parameter) {
  TRunning& run = *static_cast<TRunning*>(parameter);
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
  if (!installed) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UnhookWindowsHookEx(run.Hook);
  if (watch != nullptr) DestroyWindow(watch);
  return 0;
}

void Type(TRunning& run, const TStep& step) {
  if (step.Kind == TStep::sPause) {
    WaitForSingleObject(run.Stop, step.Value);
    return;
  }
  if (step.Console && step.Kind != TStep::sReplay) {
    // A key typed again goes through the console's window, which takes it in
    // its own time, while the writer's records go straight into the
    // console's input: they wait a moment behind it.
    const DWORD since = GetTickCount() - run.LastConsoleReplay;
    if (run.LastConsoleReplay != 0 && since < kConsoleReplaySettle)
      WaitForSingleObject(run.Stop, kConsoleReplaySettle - since);
    run.Writer.Write(Sys(step.Window), step.ProcessId, ConsoleKeysOf(step), run.Start.ConsoleWriter);
    return;
  }
  if (step.Console) run.LastConsoleReplay = GetTickCount() | 1;
  const std::vector<TKeyInput> keys = InputsOf(step, [](char16_t c) { return VkKeyScanW(c); });
  std::vector<INPUT> inputs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i].Vk;
    inputs[i].ki.wScan = keys[i].Scan;
    inputs[i].ki.dwFlags = keys[i].Flags;
    inputs[i].ki.dwExtraInfo = kInjectedTag;
  }
  if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The playback thread: the steps in order, each outside the lock.
DWORD WINAPI PlaybackThread(void* parameter) {
  TRunning& run = *static_cast<TRunning*>(parameter);
  const HANDLE handles[] = {run.Stop, run.Wake};
  while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    for (;;) {
      TStep step;
      EnterCriticalSection(&run.Lock);
      const bool took = run.Path->TakeStep(step);
      LeaveCriticalSection(&run.Lock);
      if (!took || WaitForSingleObject(run.Stop, 0) == WAIT_OBJECT_0) break;
      Type(run, step);
      EnterCriticalSection(&run.Lock);
      run.Path->StepDone();
      LeaveCriticalSection(&run.Lock);
    }
  }
  run.Writer.Close();
  return 0;
}

void FreeRunning(TRunning* run) {
  if (run->Wake) CloseHandle(run->Wake);
  if (run->Stop) CloseHandle(run->Stop);
  if (run->Ready) CloseHandle(run->Ready);
  DeleteCriticalSection(&run->Lock);
  delete run;
}

}  // namespace

bool StartLowLevelHook(const TLowLevelStart& start, std::string& error) {
  if (gPath != nullptr || start.Mode == TLowLevelMode::mOff) return true;
  auto* run = new TRunning;
  run->Start = start;
  InitializeCriticalSection(&run->Lock);
  // Both blocks are mapped once: their views stay until the program ends,
  // however often the path stops and starts (Enabled, a full-screen pause).
  static kl::TProcess blocks;
  if (blocks.Block == nullptr) {
    static kl::TSharedMemory memory;
    if (memory.SetName(kl::kBlockName).Failed ||
        memory.SetSize(static_cast<std::int32_t>(sizeof(kl::TSharedBlock))).Failed) {
      error = "the shared block cannot be opened (error " + std::to_string(GetLastError()) + ")";
      FreeRunning(run);
      return false;
    }
    blocks.Block = static_cast<kl::TSharedBlock*>(memory.View());
    kl::UnicodeMemoryStartup(blocks);
  }
  kl::TSharedBlock* const block = blocks.Block;
  if (start.Mode == TLowLevelMode::mAll) {
    // What SetKeyboardHook does besides installing the library's hook.
    kl::BuildKeyCharTable(*block);
    block->NotifyWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(start.NotifyWindow));
  }
  std::uint32_t ansi[256] = {};
  for (int c = 1; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    wchar_t wide = 0;
    ansi[c] = MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) == 1 ? wide : 0xFFFD;
  }
  const std::uint32_t own = kl::IntegrityOf(GetCurrentProcess()).value_or(kIntegrityMedium);
  run->Path = std::make_unique<TLowLevelPath>(
      block, blocks.Unicode, own, start.Mode,
      [](TWindow window, TWindowEntry& entry) { return ProbeWindow(blocks, Sys(window), entry); }, ansi,
      blocks.UnicodeExtension);
  run->Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  run->Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  run->Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without its events no thread could be woken, stopped or waited for.
  if (run->Wake == nullptr || run->Stop == nullptr || run->Ready == nullptr) {
    error = "the low-level path has no events (error " + std::to_string(GetLastError()) + ")";
    FreeRunning(run);
    return false;
  }
  gPath = run;
  run->PlaybackThread = CreateThread(nullptr, 0, PlaybackThread, run, 0, nullptr);
  run->HookThread = CreateThread(nullptr, 0, HookThread, run, 0, &run->HookThreadId);
  if (run->HookThread != nullptr) WaitForSingleObject(run->Ready, INFINITE);
  if (run->HookThread == nullptr || run->PlaybackThread == nullptr || run->Hook == nullptr) {
    error = "the low-level keyboard hook is not installed (error " + std::to_string(GetLastError()) + ")";
    StopLowLevelHook();
    return false;
  }
  return true;
}

void StopLowLevelHook() {
  TRunning* run = gPath;
  if (run == nullptr) return;
  SetEvent(run->Stop);
  if (run->HookThread != nullptr) {
    PostThreadMessageW(run->HookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(run->HookThread, 2000);
    CloseHandle(run->HookThread);
  }
  if (run->PlaybackThread != nullptr) {
    WaitForSingleObject(run->PlaybackThread, 3000);
    CloseHandle(run->PlaybackThread);
  }
  gPath = nullptr;
  FreeRunning(run);
}

void ReloadLowLevelHook() {
  TRunning* run = gPath;
  if (run == nullptr) return;
  EnterCriticalSection(&run->Lock);
  run->Path->ForgetWindows();
  LeaveCriticalSection(&run->Lock);
}

bool LowLevelHookReinstalled() { return gPath != nullptr && gPath->Reinstalled; }

std::string LowLevelLine(TLowLevelMode mode) {
  switch (mode) {
    case TLowLevelMode::mOff: return "low-level path: off (the library alone)";
    case TLowLevelMode::mAll: return "low-level path: all (every window, no library hook)";
    default: return "low-level path: auto (consoles, sandboxed programs and those listed with 4)";
  }
}

// ---- The console writer ----

namespace {

// Attaches to the console whose window is window: the host's own process
// first, then its parent and its children (a console program's host is its
// child in Wine, its parent's console on Windows), then any other.
bool AttachTo(HWND window, DWORD host) {
  if (GetConsoleWindow() == window && window != nullptr) return true;
  std::vector<DWORD> candidates = {host}, rest;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
      if (entry.th32ProcessID == host) {
        candidates.push_back(entry.th32ParentProcessID);
      } else if (entry.th32ParentProcessID == host) {
        candidates.push_back(entry.th32ProcessID);
      } else {
        rest.push_back(entry.th32ProcessID);
      }
    }
    CloseHandle(snapshot);
  }
  candidates.insert(candidates.end(), rest.begin(), rest.end());
  for (DWORD pid : candidates) {
    if (pid == 0 || pid == GetCurrentProcessId()) continue;
    FreeConsole();
    if (AttachConsole(pid) && GetConsoleWindow() == window) return true;
  }
  FreeConsole();
  return false;
}

bool ReadAll(HANDLE from, void* buffer, DWORD size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    DWORD done = 0;
    if (!ReadFile(from, at, size, &done, nullptr) || done == 0) return false;
    at += done;
    size -= done;
  }
  return true;
}

}  // namespace

int RunConsoleWriter() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  HWND attached = nullptr;
  HANDLE input = INVALID_HANDLE_VALUE;
  TWriteRequest request;
  std::vector<TConsoleKey> keys;
  while (ReadAll(in, &request, sizeof request)) {
    if (request.Count > kMaxRecords) return 2;
    keys.resize(request.Count);
    if (request.Count > 0 && !ReadAll(in, keys.data(), request.Count * sizeof(TConsoleKey))) return 2;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.Window));
    char answer = 0;
    if (window != attached || input == INVALID_HANDLE_VALUE) {
      if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
      input = INVALID_HANDLE_VALUE;
      attached = nullptr;
      if (AttachTo(window, request.ProcessId)) {
        input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        if (input != INVALID_HANDLE_VALUE) attached = window;
      }
    }
    if (input != INVALID_HANDLE_VALUE) {
      std::vector<INPUT_RECORD> records;
      for (const TConsoleKey& key : keys) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = key.Vk;
        record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.Vk, MAPVK_VK_TO_VSC));
        record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(key.Char);
        record.Event.KeyEvent.bKeyDown = TRUE;
        records.push_back(record);
        record.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(record);
      }
      DWORD written = 0;
      answer = records.empty() ||
               (WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) &&
                written == records.size());
    }
    DWORD done = 0;
    if (!WriteFile(out, &answer, 1, &done, nullptr)) return 0;
  }
  return 0;
}

}  // namespace klctl
