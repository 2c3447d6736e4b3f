#include "pump_thread.h"

#include <memory>

namespace keyloom {
namespace {

// A thread message that carries a call (lParam: a std::function on the heap).
constexpr UINT kRunCall = WM_APP + 0x31;

DWORD WINAPI Pump(LPVOID started) {
  // A thread has a message queue once it asks for a message: made here, before
  // the starter is told, so that nothing posted to it is lost.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetEvent(static_cast<HANDLE>(started));
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kRunCall) {
      std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(message.lParam));
      (*call)();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

bool StartPumpThread(TPumpThread& thread) {
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (started == nullptr) return false;
  thread.Thread = CreateThread(nullptr, 0, Pump, started, 0, &thread.Id);
  // The thread sets the event before it waits for anything: a bound here only
  // guards against a system that never schedules it.
  const bool running = thread.Thread != nullptr && WaitForSingleObject(started, 10000) == WAIT_OBJECT_0;
  CloseHandle(started);
  if (!running && thread.Thread != nullptr) {
    PostThreadMessageW(thread.Id, WM_QUIT, 0, 0);
    CloseHandle(thread.Thread);
    thread = {};
  }
  return running;
}

bool RunOn(const TPumpThread& thread, std::function<void()> call) {
  if (thread.Thread == nullptr) return false;
  auto* held = new std::function<void()>(std::move(call));
  if (PostThreadMessageW(thread.Id, kRunCall, 0, reinterpret_cast<LPARAM>(held))) return true;
  delete held;
  return false;
}

bool RunOnAndWait(const TPumpThread& thread, std::function<void()> call, DWORD timeoutMs) {
  // The event is shared with the call, which may outlive a wait that ran out.
  auto done = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE e) {
    if (e != nullptr) CloseHandle(e);
  });
  if (done.get() == nullptr) return false;
  if (!RunOn(thread, [call = std::move(call), done] {
        call();
        SetEvent(done.get());
      }))
    return false;
  return WaitForSingleObject(done.get(), timeoutMs) == WAIT_OBJECT_0;
}

void StopPumpThread(TPumpThread& thread, DWORD timeoutMs) {
  if (thread.Thread == nullptr) return;
  if (PostThreadMessageW(thread.Id, WM_QUIT, 0, 0)) WaitForSingleObject(thread.Thread, timeoutMs);
  CloseHandle(thread.Thread);
  thread = {};
}

}  // namespace keyloom
