#include "controller/library/helper.h"

#include "controller/config/helper_command.h"

namespace klctl {
namespace {

constexpr DWORD kStartTimeout = 10000;  // ms for the helper to load its library and install the hook
constexpr DWORD kStopTimeout = 2000;
constexpr DWORD kRetryPause = 250;

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HANDLE InheritableEvent() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateEventA(&inherit, TRUE, FALSE, nullptr);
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
    if (result != WAIT_OBJECT_0 + count) return count;  // timed out, or the wait failed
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
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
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
  HANDLE controller = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &controller, SYNCHRONIZE, TRUE, 0);
  HANDLE ready = InheritableEvent();
  helper.Stop = InheritableEvent();
  THelperArgs args;
  args.Window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
  args.Controller = reinterpret_cast<std::uintptr_t>(controller);
  args.Ready = reinterpret_cast<std::uintptr_t>(ready);
  args.Stop = reinterpret_cast<std::uintptr_t>(helper.Stop);
  std::string command = HelperCommandLine(program, args);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // A start that fails outright is tried once more: a busy system can fail
  // to create a process now and then (Wine did, once, with make test's
  // groups running side by side), which is no reason to leave a width unserved.
  auto create = [&] {
    return CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                          &startup, &process) != 0;
  };
  bool started = controller != nullptr && ready != nullptr && helper.Stop != nullptr &&
                 (create() || (Sleep(kRetryPause), create()));
  if (!started) {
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
              (which == 1        ? HelperFailure(code)
               : which == kWaitQuit ? std::string("the program was told to stop meanwhile")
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
