// A do-nothing Windows for the benchmarks: every call returns at once with a
// fixed value, records nothing and allocates nothing, so that a measurement
// of the hook path holds the library's own work and the price of the calls
// themselves, not a simulation's bookkeeping. The functions live in their own
// translation unit, so the compiler cannot fold them away at the call sites.
#include "platform/win32_api.h"

#include <cstdlib>

namespace kl::bench {
// What GetKeyboardLayout answers: a benchmark sets it to stand for a second layout.
std::uintptr_t gThreadLayout = 0;
}  // namespace kl::bench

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
HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(bench::gThreadLayout); }
UINT MapVirtualKeyExA(UINT code, UINT, HKL) { return code; }
int ToUnicodeEx(UINT virtualKey, UINT, const std::uint8_t* keyState, wchar_t* buffer, int, UINT, HKL) {
  // Letters and digits as a US layout types them; every other key nothing.
  const bool shift = keyState[VK_SHIFT] & 0x80, altGr = keyState[VK_CONTROL] & keyState[VK_MENU] & 0x80;
  if (altGr) return 0;
  if (virtualKey >= 'A' && virtualKey <= 'Z') buffer[0] = static_cast<wchar_t>(shift ? virtualKey : virtualKey + 32);
  else if (virtualKey >= '0' && virtualKey <= '9' && !shift) buffer[0] = static_cast<wchar_t>(virtualKey);
  else return 0;
  return 1;
}
BOOL MessageBeep(UINT) { return 1; }
UINT SendInput(UINT count, const INPUT*, int) { return count; }
BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return 0; }
BOOL TranslateMessage(const MSG*) { return 0; }
LRESULT DispatchMessageA(const MSG*) { return 0; }
void PostQuitMessage(int) {}
BOOL AllowSetForegroundWindow(DWORD) { return 1; }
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
UINT GetPrivateProfileIntW(const char16_t*, const char16_t*, int fallback, const char16_t*) {
  return static_cast<UINT>(fallback);
}
int MultiByteToWideChar(UINT, DWORD, const char*, int, char16_t*, int) { return 0; }
DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
DWORD GetCurrentProcessId() { return 1; }
DWORD GetCurrentThreadId() { return 1; }
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }
BOOL OpenProcessToken(HANDLE, DWORD, HANDLE*) { return 0; }
BOOL GetTokenInformation(HANDLE, int, void*, DWORD, DWORD*) { return 0; }
DWORD GetTickCount() { return gTicks += 1u << 20; }
void ExitProcess(UINT exitCode) { std::_Exit(static_cast<int>(exitCode)); }

}  // namespace kl::win
