// A do-nothing Windows for the benchmarks: every call returns at once with a
// fixed value, records nothing and allocates nothing, so that a measurement
// of the hook path holds the library's own work and the price of the calls
// themselves, not a simulation's bookkeeping. The functions live in their own
// translation unit, so the compiler cannot fold them away at the call sites.
#include "platform/win32_api.h"

#include <cstdlib>

namespace kl::win {
namespace {

HWND const kFocus = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
HHOOK const kHook = reinterpret_cast<HHOOK>(std::uintptr_t{0x5678});
HANDLE const kHandle = reinterpret_cast<HANDLE>(std::uintptr_t{0x9ABC});

// Every reading moves the counter a long way, so that a macro's waits end
// after their first poll.
DWORD gTicks = 0;

}  // namespace

HHOOK SetWindowsHookExA(int, HOOKPROC, HINSTANCE, DWORD) { return kHook; }
BOOL UnhookWindowsHookEx(HHOOK) { return 1; }
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

BOOL PostMessageA(HWND, UINT, WPARAM, LPARAM) { return 1; }
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) { return 1; }
HWND GetFocus() { return kFocus; }
HWND GetForegroundWindow() { return kFocus; }
SHORT GetKeyState(int) { return 0; }
SHORT VkKeyScanA(char) { return -1; }
BOOL MessageBeep(UINT) { return 1; }
BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return 0; }
BOOL TranslateMessage(const MSG*) { return 0; }
LRESULT DispatchMessageA(const MSG*) { return 0; }
void PostQuitMessage(int) {}
DWORD GetWindowThreadProcessId(HWND, DWORD* processId) {
  if (processId) *processId = 1;
  return 1;
}
DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD, DWORD) { return WAIT_TIMEOUT; }
DWORD GetQueueStatus(UINT) { return 0; }
int MessageBoxA(HWND, const char*, const char*, UINT) { return 1; }

HANDLE CreateFileMappingA(HANDLE, void*, DWORD, DWORD, DWORD, const char*) { return kHandle; }
void* MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, std::size_t) { return nullptr; }
BOOL UnmapViewOfFile(const void*) { return 1; }
BOOL CloseHandle(HANDLE) { return 1; }
DWORD GetLastError() { return 0; }
HANDLE CreateToolhelp32Snapshot(DWORD, DWORD) { return INVALID_HANDLE_VALUE; }
BOOL Process32First(HANDLE, PROCESSENTRY32*) { return 0; }
BOOL Process32Next(HANDLE, PROCESSENTRY32*) { return 0; }
UINT GetPrivateProfileIntA(const char*, const char*, int fallback, const char*) { return static_cast<UINT>(fallback); }
DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
HMODULE GetModuleHandleA(const char*) { return nullptr; }
DWORD GetCurrentProcessId() { return 1; }
DWORD GetCurrentThreadId() { return 1; }
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }
BOOL OpenProcessToken(HANDLE, DWORD, HANDLE*) { return 0; }
BOOL GetTokenInformation(HANDLE, int, void*, DWORD, DWORD*) { return 0; }
DWORD GetTickCount() { return gTicks += 1u << 20; }
void ExitProcess(UINT exitCode) { std::_Exit(static_cast<int>(exitCode)); }

}  // namespace kl::win
