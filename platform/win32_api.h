// The library's own declarations of the Windows calls it makes.
//
// Everything above this layer (engine/, output/, frame/) calls these and never
// includes a system header. The Windows build forwards each to the real
// function (platform/win32/), the host build links the simulated Windows of
// platform/sim/ instead, and the benchmark the do-nothing calls of
// platform/null/. Types keep the sizes and meanings of Windows of the
// build's width; what the library shares between processes does not depend on
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define KL_STDCALL __attribute__((stdcall))
#else
#define KL_STDCALL
#endif

namespace kl::win {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct HWND__;
struct HHOOK__;
struct HINSTANCE__;
using HWND = HWND__*;
using HHOOK = HHOOK__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HKL__;
using HKL = HKL__*;
using HANDLE = void*;

using HOOKPROC = LRESULT(KL_STDCALL*)(int code, WPARAM wParam, LPARAM lParam);

// Same layout as the system's MSG record; checked against it in platform/win32/win32_api.cpp.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  std::int32_t ptX;
  std::int32_t ptY;
};

// Same layout as the system's PROCESSENTRY32 (ANSI); 296 bytes on 32-bit
// Windows, 304 on 64-bit Windows (the heap id is pointer-sized).
struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  std::uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  std::int32_t pcPriClassBase;
  DWORD dwFlags;
  char szExeFile[260];
};
inline constexpr DWORD kProcessEntrySize = sizeof(PROCESSENTRY32);
static_assert(kProcessEntrySize == (sizeof(void*) == 4 ? 296 : 304));

// Same layouts as the system's SID (with its first sub-authority) and
// TOKEN_MANDATORY_LABEL; checked against them in platform/win32/win32_api.cpp.
struct SID {
  std::uint8_t Revision;
  std::uint8_t SubAuthorityCount;
  std::uint8_t IdentifierAuthority[6];
  DWORD SubAuthority[1];  // SubAuthorityCount of them
};
struct TOKEN_MANDATORY_LABEL {
  SID* Sid;  // points into the same buffer, behind the record
  DWORD Attributes;
};

// Same layouts as the system's INPUT record and the two records of its union
// that give its size (the mouse's is the larger); checked against them in
// platform/win32/win32_api.cpp. SendInput takes an array of them.
struct MOUSEINPUT {
  std::int32_t dx;
  std::int32_t dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  std::uintptr_t dwExtraInfo;
};
struct KEYBDINPUT {
  std::uint16_t wVk;
  std::uint16_t wScan;
  DWORD dwFlags;
  DWORD time;
  std::uintptr_t dwExtraInfo;
};
struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
  };
};
static_assert(sizeof(INPUT) == (sizeof(void*) == 4 ? 28 : 40));
inline constexpr DWORD INPUT_KEYBOARD = 1;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

inline constexpr int WH_KEYBOARD = 2;
inline constexpr int HC_ACTION = 0;
inline constexpr int HC_NOREMOVE = 3;

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_QS_POSTMESSAGE = 0x00980000;  // posted messages (and timers, hot keys) only, no input
inline constexpr DWORD QS_ALLINPUT = 0x04FF;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;

inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_PACKET = 0xE7;  // a character that SendInput types, not a key

inline constexpr UINT MAPVK_VK_TO_VSC = 0;
// ToUnicodeEx's flag that leaves the keyboard's state, dead keys included, alone.
inline constexpr UINT kToUnicodeKeepState = 1u << 2;

inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

inline constexpr UINT CP_ACP = 0;

inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr int TokenIntegrityLevel = 25;
inline constexpr int TokenIsAppContainer = 29;
inline constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// user32: hooks
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// user32: messages and input state
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetFocus();
HWND GetForegroundWindow();
SHORT GetKeyState(int virtualKey);
SHORT VkKeyScanA(char ch);
HKL GetKeyboardLayout(DWORD threadId);
UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL layout);
int ToUnicodeEx(UINT virtualKey, UINT scanCode, const std::uint8_t* keyState, wchar_t* buffer, int size, UINT flags,
                HKL layout);
BOOL MessageBeep(UINT type);
// Events put into the system's input, in one call and in order, with no
// other input between them.
UINT SendInput(UINT count, const INPUT* inputs, int size);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
BOOL AllowSetForegroundWindow(DWORD processId);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
DWORD GetQueueStatus(UINT flags);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// kernel32
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const char* name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(const void* view);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
UINT GetPrivateProfileIntA(const char* section, const char* key, int fallback, const char* file);
// The wide forms take UTF-16 (wchar_t on Windows; char16_t here, so that the
// host build's strings have the same units).
UINT GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int fallback, const char16_t* file);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* wide, int wideLength);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();

// advapi32's token calls, which the library reaches without importing
// advapi32 (see platform/win32/win32_api.cpp); the same arguments and results.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL GetTokenInformation(HANDLE token, int infoClass, void* info, DWORD length, DWORD* returned);
DWORD GetCurrentThreadId();
DWORD GetTickCount();
[[noreturn]] void ExitProcess(UINT exitCode);

}  // namespace kl::win
