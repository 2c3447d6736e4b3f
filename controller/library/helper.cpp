#include "controller/library/helper.h"

#include <vector>

#include "controller/config/helper_command.h"
#include "controller/library/child_process.h"
#include "controller/library/files.h"
#include "controller/library/utf16.h"

namespace klctl {
namespace {

constexpr DWORD kStartTimeout = 10000;  // ms for the helper to load its library and install the hook
constexpr DWORD kStopTimeout = 2000;
constexpr DWORD kRetryPause = 250;

// Null when the system has no event to give.
HANDLE InheritableEvent() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateEventW(&inherit, TRUE, FALSE, nullptr);
}

void Close(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

DWORD WaitDispatching(const HANDLE* handles, DWORD count, DWORD timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (timeout != INFINITE) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeout) return count;
      left = timeout - spent;
    }
    const DWORD result = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
    if (result < WAIT_OBJECT_0 + count) return result - WAIT_OBJECT_0;
    // A wait that failed (a handle that is no handle) fails again at once:
    // taken for a time-out, a caller waiting without end would spin.
    if (result == WAIT_FAILED) return kWaitFailed;
    if (result != WAIT_OBJECT_0 + count) return count;  // timed out
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return kWaitQuit;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

int OwnWidth() { return sizeof(void*) == 8 ? 64 : 32; }
int OtherWidth() { return 96 - OwnWidth(); }

bool SystemRunsOtherWidth() {
  if (OwnWidth() == 64) return true;  // 64-bit Windows runs 32-bit programs
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string ProgramFolder() {
  // The buffer grows until the path fits: a path may be longer than MAX_PATH.
  std::vector<wchar_t> path(MAX_PATH);
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size() &&
         path.size() < 32768)
    path.resize(path.size() * 2);
  const std::string folder = Utf8FromUtf16(std::wstring_view(path.data(), length < path.size() ? length : 0));
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

TWidthFacts WidthFactsHere(const std::string& folder) {
  const int other = OtherWidth();
  TWidthFacts facts;
  facts.OwnWidth = OwnWidth();
  facts.SystemRunsOther = SystemRunsOtherWidth();
  facts.HelperFilesFound = FileExists(folder + HelperFileName(other)) && FileExists(folder + LibraryFileName(other));
  return facts;
}

TWidthPlan PlanWidthsHere(TWidths choice, const std::string& folder) {
  return PlanWidths(choice, WidthFactsHere(folder));
}

bool StartHelper(const std::string& folder, HWND window, THelper& helper, std::string& error) {
  const std::string program = folder + HelperFileName(OtherWidth());
  // The error of the first call that gave no handle, read before another
  // call can set its own.
  DWORD handleError = 0;
  auto noted = [&handleError](HANDLE handle) {
    if (handle == nullptr && handleError == 0) handleError = GetLastError();
    return handle;
  };
  HANDLE controller = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &controller, SYNCHRONIZE, TRUE,
                       0))
    controller = nullptr;
  noted(controller);
  HANDLE ready = noted(InheritableEvent());
  helper.Stop = noted(InheritableEvent());
  THelperArgs args;
  args.Window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
  args.Controller = reinterpret_cast<std::uintptr_t>(controller);
  args.Ready = reinterpret_cast<std::uintptr_t>(ready);
  args.Stop = reinterpret_cast<std::uintptr_t>(helper.Stop);
  TChildStart child;
  child.Program = program;
  child.Command = HelperCommandLine(program, args);
  child.Folder = folder;
  child.Inherited = {controller, ready, helper.Stop};

  PROCESS_INFORMATION process{};
  // A start that fails outright is tried once more: a busy system can fail
  // to create a process now and then (Wine did, once, with make test's
  // groups running side by side), which is no reason to leave a width unserved.
  auto create = [&] { return StartChild(child, process); };
  const bool handles = controller != nullptr && ready != nullptr && helper.Stop != nullptr;
  bool started = handles && (create() || (Sleep(kRetryPause), create()));
  if (!handles) {
    error = HelperFileName(OtherWidth()) + " did not start: the system gave no handle for it (error " +
            std::to_string(handleError) + ")";
  } else if (!started) {
    error = HelperFileName(OtherWidth()) + " did not start (error " + std::to_string(GetLastError()) + ")";
  } else {
    CloseHandle(process.hThread);
    helper.Process = process.hProcess;
    const HANDLE handles[] = {ready, helper.Process};
    const DWORD which = WaitDispatching(handles, 2, kStartTimeout);
    if (which != 0) {
      DWORD code = STILL_ACTIVE;
      GetExitCodeProcess(helper.Process, &code);
      error = HelperFileName(OtherWidth()) + " did not install its hook: " +
              (which == 1             ? HelperFailure(code)
               : which == kWaitQuit   ? std::string("the program was told to stop meanwhile")
               : which == kWaitFailed ? "the wait for it failed (error " + std::to_string(GetLastError()) + ")"
                                      : std::string("no answer within 10 s"));
      started = false;
    }
  }
  Close(controller);
  Close(ready);
  if (!started) {
    if (helper.Process != nullptr) TerminateProcess(helper.Process, 1);
    Close(helper.Process);
    Close(helper.Stop);
  }
  return started;
}

void StopHelper(THelper& helper) {
  if (helper.Process == nullptr) return;
  SetEvent(helper.Stop);
  DWORD which;
  while ((which = WaitDispatching(&helper.Process, 1, kStopTimeout)) == kWaitQuit) {
    // The quit is for the caller's loop, which has ended already.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  if (which != 0) TerminateProcess(helper.Process, 1);
  Close(helper.Process);
  Close(helper.Stop);
}

}  // namespace klctl
