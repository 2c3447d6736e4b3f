// Windows build: each declaration of win32_api.h forwards to the real call.
// This is the one file of the library that includes the system's headers.
#include "platform/win32_api.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>

namespace kl::win {
namespace {

static_assert(sizeof(kl::win::MSG) == sizeof(::MSG));
static_assert(offsetof(kl::win::MSG, message) == offsetof(::MSG, message));
static_assert(offsetof(kl::win::MSG, wParam) == offsetof(::MSG, wParam));
static_assert(offsetof(kl::win::MSG, lParam) == offsetof(::MSG, lParam));
static_assert(sizeof(kl::win::PROCESSENTRY32) == sizeof(::PROCESSENTRY32));
static_assert(sizeof(kl::win::PROCESSENTRY32) == kProcessEntrySize);
static_assert(offsetof(kl::win::PROCESSENTRY32, th32ProcessID) == offsetof(::PROCESSENTRY32, th32ProcessID));
static_assert(offsetof(kl::win::PROCESSENTRY32, szExeFile) == offsetof(::PROCESSENTRY32, szExeFile));
static_assert(sizeof(kl::win::INPUT) == sizeof(::INPUT));
static_assert(offsetof(kl::win::INPUT, ki) == offsetof(::INPUT, ki));
static_assert(offsetof(kl::win::KEYBDINPUT, dwFlags) == offsetof(::KEYBDINPUT, dwFlags));
static_assert(offsetof(kl::win::KEYBDINPUT, dwExtraInfo) == offsetof(::KEYBDINPUT, dwExtraInfo));
static_assert(sizeof(kl::win::SID) == sizeof(::SID));
static_assert(offsetof(kl::win::SID, SubAuthorityCount) == offsetof(::SID, SubAuthorityCount));
static_assert(offsetof(kl::win::SID, SubAuthority) == offsetof(::SID, SubAuthority));
static_assert(sizeof(kl::win::TOKEN_MANDATORY_LABEL) == sizeof(::TOKEN_MANDATORY_LABEL));
static_assert(TokenIntegrityLevel == ::TokenIntegrityLevel);
static_assert(TokenIsAppContainer == ::TokenIsAppContainer);

::HWND Sys(HWND w) { return reinterpret_cast<::HWND>(w); }
::MSG* Sys(MSG* m) { return reinterpret_cast<::MSG*>(m); }
const ::MSG* Sys(const MSG* m) { return reinterpret_cast<const ::MSG*>(m); }
::PROCESSENTRY32* Sys(PROCESSENTRY32* e) { return reinterpret_cast<::PROCESSENTRY32*>(e); }

// The token calls live in advapi32, which is not among the library's imports:
// every hooked program would load it and what it needs. advapi32 makes them
// through ntdll, which every process has loaded, and so does the library,
// looking them up at each call: only a start-up that fails asks, and a module
// that is already there is found without loading anything under the loader lock.
template <typename T>
T Ntdll(const char* name) {
  ::HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll ? reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name))) : nullptr;
}
using TNtOpenProcessToken = LONG(NTAPI*)(::HANDLE process, ::ACCESS_MASK access, ::HANDLE* token);
using TNtQueryInformationToken = LONG(NTAPI*)(::HANDLE token, int infoClass, void* info, ::ULONG length,
                                              ::ULONG* returned);

}  // namespace

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return reinterpret_cast<HHOOK>(::SetWindowsHookExA(idHook, reinterpret_cast<::HOOKPROC>(proc),
                                                     reinterpret_cast<::HINSTANCE>(module), threadId));
}
BOOL UnhookWindowsHookEx(HHOOK hook) { return ::UnhookWindowsHookEx(reinterpret_cast<::HHOOK>(hook)); }
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  return ::CallNextHookEx(reinterpret_cast<::HHOOK>(hook), code, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(Sys(window), message, wParam, lParam);
}
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(Sys(window), message, wParam, lParam);
}
HWND GetFocus() { return reinterpret_cast<HWND>(::GetFocus()); }
HWND GetForegroundWindow() { return reinterpret_cast<HWND>(::GetForegroundWindow()); }
SHORT GetKeyState(int virtualKey) { return ::GetKeyState(virtualKey); }
SHORT VkKeyScanA(char ch) { return ::VkKeyScanA(ch); }
HKL GetKeyboardLayout(DWORD threadId) { return reinterpret_cast<HKL>(::GetKeyboardLayout(threadId)); }
UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL layout) {
  return ::MapVirtualKeyExA(code, mapType, reinterpret_cast<::HKL>(layout));
}
int ToUnicodeEx(UINT virtualKey, UINT scanCode, const std::uint8_t* keyState, wchar_t* buffer, int size, UINT flags,
                HKL layout) {
  return ::ToUnicodeEx(virtualKey, scanCode, keyState, buffer, size, flags, reinterpret_cast<::HKL>(layout));
}
BOOL MessageBeep(UINT type) { return ::MessageBeep(type); }
UINT SendInput(UINT count, const INPUT* inputs, int size) {
  return ::SendInput(count, const_cast<::INPUT*>(reinterpret_cast<const ::INPUT*>(inputs)), size);
}
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return ::PeekMessageA(Sys(msg), Sys(window), filterMin, filterMax, removeFlags);
}
BOOL TranslateMessage(const MSG* msg) { return ::TranslateMessage(Sys(msg)); }
LRESULT DispatchMessageA(const MSG* msg) { return ::DispatchMessageA(Sys(msg)); }
void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }
BOOL AllowSetForegroundWindow(DWORD processId) { return ::AllowSetForegroundWindow(processId); }

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  return ::GetWindowThreadProcessId(Sys(window), reinterpret_cast<::DWORD*>(processId));
}
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  return ::MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
}

DWORD GetQueueStatus(UINT flags) { return ::GetQueueStatus(flags); }
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return ::MessageBoxA(Sys(owner), text, caption, type);
}

HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const char* name) {
  return ::CreateFileMappingA(file, static_cast<::LPSECURITY_ATTRIBUTES>(security), protect, sizeHigh, sizeLow,
                              name);
}
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
  return ::MapViewOfFile(mapping, access, offsetHigh, offsetLow, bytes);
}
BOOL UnmapViewOfFile(const void* view) { return ::UnmapViewOfFile(view); }
BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
DWORD GetLastError() { return ::GetLastError(); }
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  return ::CreateToolhelp32Snapshot(flags, processId);
}
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) { return ::Process32First(snapshot, Sys(entry)); }
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) { return ::Process32Next(snapshot, Sys(entry)); }
UINT GetPrivateProfileIntA(const char* section, const char* key, int fallback, const char* file) {
  return ::GetPrivateProfileIntA(section, key, fallback, file);
}
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
UINT GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int fallback, const char16_t* file) {
  return ::GetPrivateProfileIntW(reinterpret_cast<const wchar_t*>(section), reinterpret_cast<const wchar_t*>(key),
                                 fallback, reinterpret_cast<const wchar_t*>(file));
}
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* wide, int wideLength) {
  return ::MultiByteToWideChar(codePage, flags, text, length, reinterpret_cast<wchar_t*>(wide), wideLength);
}
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  return ::GetModuleFileNameA(reinterpret_cast<::HMODULE>(module), buffer, size);
}
DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }
DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }
HANDLE GetCurrentProcess() { return ::GetCurrentProcess(); }

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  const auto open = Ntdll<TNtOpenProcessToken>("NtOpenProcessToken");
  return open != nullptr && open(process, access, token) >= 0;
}
BOOL GetTokenInformation(HANDLE token, int infoClass, void* info, DWORD length, DWORD* returned) {
  const auto query = Ntdll<TNtQueryInformationToken>("NtQueryInformationToken");
  ::ULONG got = 0;
  const bool ok = query != nullptr && query(token, infoClass, info, length, &got) >= 0;
  if (returned) *returned = got;
  return ok;
}
DWORD GetTickCount() { return ::GetTickCount(); }
void ExitProcess(UINT exitCode) { ::ExitProcess(exitCode); }

}  // namespace kl::win
