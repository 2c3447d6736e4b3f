#include "controller/low_level/console_writer.h"

#include <tlhelp32.h>

#include <atomic>

#include "controller/library/child_process.h"
#include "controller/low_level/low_level_hook.h"

namespace klctl {
namespace {

// One request to the console writer: the console's window and its host's
// process, then Count records.
#pragma pack(push, 1)
struct TWriteRequest {
  std::uint32_t Window;
  std::uint32_t ProcessId;
  std::uint32_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TWriteRequest) == 12);
constexpr std::uint32_t kMaxRecords = 64;

}  // namespace

void TConsoleWriterClient::Close() {
  if (pipe_ != nullptr) CloseHandle(pipe_);
  if (event_ != nullptr) CloseHandle(event_);
  if (process_ != nullptr) {
    // Its input is closed, so it ends by itself; one that hangs is ended.
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }
  pipe_ = event_ = process_ = nullptr;
}

bool TConsoleWriterClient::Start() {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\keyloom-console-writer-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++serial);
  pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe_ == INVALID_HANDLE_VALUE) {
    pipe_ = nullptr;
    return false;
  }
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The child's end, inheritable, and handed to it alone (StartChild): no
  // other handle that another thread makes inheritable meanwhile goes along.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE child = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (event_ == nullptr || child == INVALID_HANDLE_VALUE) {
    if (child != INVALID_HANDLE_VALUE) CloseHandle(child);
    Close();
    return false;
  }
  TChildStart start;
  start.Program = program_;
  start.Command = "\"" + program_ + "\" " + kConsoleWriterOption;
  // No console of its own: it attaches to the one it writes into.
  start.Flags = DETACHED_PROCESS;
  start.Inherited = {child};
  start.StdInput = start.StdOutput = child;
  PROCESS_INFORMATION started{};
  const bool ok = StartChild(start, started);
  CloseHandle(child);
  if (!ok) {
    Close();
    return false;
  }
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  return true;
}

bool TConsoleWriterClient::Transfer(bool write, void* buffer, DWORD size) {
  while (size > 0) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    DWORD done = 0;
    const BOOL at_once = write ? WriteFile(pipe_, buffer, size, &done, &overlapped)
                               : ReadFile(pipe_, buffer, size, &done, &overlapped);
    if (!at_once && GetLastError() != ERROR_IO_PENDING) return false;
    if (!at_once && WaitForSingleObject(event_, kWriterWait) != WAIT_OBJECT_0) {
      // Cancelled, the operation ends at once; its buffer is ours again
      // only after that.
      CancelIo(pipe_);
      GetOverlappedResult(pipe_, &overlapped, &done, TRUE);
      return false;
    }
    if (!GetOverlappedResult(pipe_, &overlapped, &done, FALSE) || done == 0) return false;
    buffer = static_cast<char*>(buffer) + done;
    size -= done;
  }
  return true;
}

bool TConsoleWriterClient::Write(HWND window, DWORD host, const std::vector<TConsoleKey>& keys) {
  if (keys.empty()) return true;
  if (keys.size() > kMaxRecords) return false;
  if (process_ == nullptr && !Start()) return false;
  TWriteRequest request{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)), host,
                        static_cast<std::uint32_t>(keys.size())};
  std::vector<TConsoleKey> records = keys;
  char answer = 0;
  if (Transfer(true, &request, sizeof request) &&
      Transfer(true, records.data(), static_cast<DWORD>(records.size() * sizeof(TConsoleKey))) &&
      Transfer(false, &answer, 1))
    return answer == 1;
  Close();  // it ended or hangs: the next request starts another
  return false;
}

// ---- The console writer's own side ----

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

// The modifier bits of a key record, from the keys written down so far.
DWORD ControlKeysOf(const BYTE (&state)[256]) {
  DWORD bits = 0;
  if (state[VK_SHIFT] & 0x80) bits |= SHIFT_PRESSED;
  if (state[VK_LCONTROL] & 0x80) bits |= LEFT_CTRL_PRESSED;
  if (state[VK_RCONTROL] & 0x80) bits |= RIGHT_CTRL_PRESSED;
  if (state[VK_LMENU] & 0x80) bits |= LEFT_ALT_PRESSED;
  if (state[VK_RMENU] & 0x80) bits |= RIGHT_ALT_PRESSED;
  if (state[VK_CAPITAL] & 1) bits |= CAPSLOCK_ON;
  return bits;
}

// A user's key as a record: its character read in the console's layout
// with the keys held down that the writer knows of (those the system has
// seen, and those it wrote itself).
INPUT_RECORD KeyRecord(const TConsoleKey& key, BYTE (&state)[256], HKL layout) {
  const bool down = key.Kind == TConsoleKey::kDown;
  const BYTE mark = down ? 0x80 : 0;
  state[key.Vk] = (state[key.Vk] & 1) | mark;
  auto either = [&](int generic, int left, int right) {
    state[generic] = ((state[left] | state[right]) & 0x80) | (state[generic] & 1);
  };
  either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  either(VK_MENU, VK_LMENU, VK_RMENU);
  if (down && key.Vk == VK_CAPITAL) state[VK_CAPITAL] ^= 1;
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key.Vk;
  record.Event.KeyEvent.wVirtualScanCode = key.Scan;
  record.Event.KeyEvent.dwControlKeyState = ControlKeysOf(state) | (key.Extended ? ENHANCED_KEY : 0);
  if (down) {
    wchar_t out[4] = {};
    // Flag 4: the layout's dead-key state is left alone.
    if (ToUnicodeEx(key.Vk, key.Scan, state, out, 4, 4, layout) == 1) record.Event.KeyEvent.uChar.UnicodeChar = out[0];
  }
  return record;
}

}  // namespace

int RunConsoleWriter() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  HWND attached = nullptr;
  HANDLE input = INVALID_HANDLE_VALUE;
  TWriteRequest request;
  std::vector<TConsoleKey> keys;
  BYTE state[256] = {};
  HKL layout = nullptr;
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
        // The keys the system has down now; the writer's own come on top.
        for (int vk = 1; vk < 256; ++vk)
          state[vk] = static_cast<BYTE>(((GetAsyncKeyState(vk) & 0x8000) ? 0x80 : 0) | (GetKeyState(vk) & 1));
        layout = GetKeyboardLayout(GetWindowThreadProcessId(window, nullptr));
        if (layout == nullptr) layout = GetKeyboardLayout(0);
      }
    }
    if (input != INVALID_HANDLE_VALUE) {
      std::vector<INPUT_RECORD> records;
      for (const TConsoleKey& key : keys) {
        if (key.Kind != TConsoleKey::kTyped) {
          records.push_back(KeyRecord(key, state, layout));
          continue;
        }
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
