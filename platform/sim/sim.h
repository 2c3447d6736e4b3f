// The simulated Windows that the host build links in place of the real one.
//
// One World stands for the machine as seen from one thread of one process:
// a test sets it up, drives the library, and reads back what the library did.
// Nothing here sleeps or reads the real clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace kl::sim {

using win::DWORD;
using win::HWND;
using win::LPARAM;
using win::UINT;
using win::WPARAM;

// Key flags as a keyboard's key carries them into the hook: repeat count 1
// and a scan code (the A key's; the library reads no scan code), pressed,
// held down and released. The library's own posts carry no scan code.
inline constexpr std::uint32_t kTypedDown = 0x001E0001;
inline constexpr std::uint32_t kTypedRepeat = 0x401E0001;
inline constexpr std::uint32_t kTypedUp = 0xC01E0001;

struct Post {
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool Wide = false;  // posted with PostMessageW
  bool operator==(const Post&) const = default;
};

struct Hook {
  int Id;
  win::HOOKPROC Proc;
  win::HINSTANCE Module;
  DWORD ThreadId;
  win::HHOOK Handle;
};

struct NextHookCall {
  win::HHOOK Hook;
  int Code;
  WPARAM WParam;
  LPARAM LParam;
};

struct MessageBox {
  HWND Owner;
  std::string Text;
  std::string Caption;
  UINT Type;
};

struct Process {
  DWORD Id;
  std::string ExeFile;
};

// A keyboard layout: VkKeyScanA's answer for each character (-1: no key).
using Layout = std::map<char, std::int16_t>;
Layout UsLayout();
// A German-style layout: AltGr characters (Ctrl+Alt bits set) on keys that
// also type plain characters, and characters that no key types.
Layout AltGrLayout();

// An edit control's text and caret, as the thread's window procedure keeps
// them (see ThreadModel).
struct Edit {
  std::string Text;
  std::size_t Caret = 0;
  bool Overwrite = false;  // Insert switches it
};

// The hooked thread as a program runs it, for the tests of what reaches a
// window and in which order. Off unless a test sets On; with it:
// - a post to one of the thread's windows (those in Edits) goes to the back
//   of Queue, as Windows queues it;
// - PeekMessageA takes the posted messages first, then (unless asked for
//   posted ones only, PM_QS_POSTMESSAGE) the user's Input,
//   and hands each key message it removes to KeyHook first, as Windows calls
//   a keyboard hook; posted ones only with PostedKeysPassHook (Windows passes
//   them to the hook, Wine does not). A key the hook swallows is gone;
// - TranslateMessage posts the character that a key-down types (the
//   layout's unshifted character, Enter, Tab, Backspace, Esc, the keypad
//   with Num Lock) to the back of Queue, behind what is already there;
// - DispatchMessageA gives WM_CHAR and the editing keys to the window's Edit.
struct ThreadModel {
  bool On = false;
  bool PostedKeysPassHook = true;
  std::deque<win::MSG> Input;  // the user's key messages, not yet taken
  std::map<HWND, Edit> Edits;
  std::function<win::LRESULT(int code, WPARAM wParam, LPARAM lParam)> KeyHook;
  int HookCalls = 0;
  // The next so many PeekMessageA calls that ask for certain messages only
  // (PM_QS_*) handle a message sent from another thread instead, and then
  // return none, as the system does, whatever is queued.
  int SentDuringPeeks = 0;
};

// A keyboard layout from its keys' side: what each virtual key types (UTF-16)
// with no modifier, with Shift, with AltGr (Ctrl+Alt) and with Shift+AltGr,
// 0 for nothing; a dead key types its character and sets no state here.
struct KeyCaps {
  wchar_t Plain = 0, Shift = 0, AltGr = 0, ShiftAltGr = 0;
  bool Dead = false;
};
using KeysLayout = std::map<int, KeyCaps>;
KeysLayout UsKeys();
KeysLayout FrenchKeys();  // AZERTY: digits with Shift, à & é " ' ( - è _ ç without; AltGr @ ~ # { [ | ` \\ ^, ] }; ^ dead
KeysLayout GermanKeys();  // QWERTZ: AltGr @ on Q, { [ ] } on 7 8 9 0, \\ on ß, ~ on +, | on <; ^ and ` dead
// What VkKeyScanA answers for a layout given by its keys: the first key in
// ascending order that types the character, its shift state (Shift 1,
// Ctrl+Alt 6).
Layout ScanOf(const KeysLayout& keys);
inline constexpr std::uintptr_t kUsLayout = 0x04090409, kFrenchLayout = 0x040C040C, kGermanLayout = 0x04070407;

struct World {
  // Input state.
  bool Toggled[256] = {};  // GetKeyState bit 0
  Layout KeyLayout;        // empty: every character gives -1
  // The layouts installed, by handle, and the one of the calling thread
  // (GetKeyboardLayout); ToUnicodeEx answers from them.
  std::map<std::uintptr_t, KeysLayout> Layouts;
  std::uintptr_t ThreadLayout = 0;
  std::map<DWORD, std::uintptr_t> OtherThreadLayouts;  // other threads' (none: 0, as for a thread that is gone)
  std::vector<unsigned> ToUnicodeFlags;  // the flags of every ToUnicodeEx call

  // Windows and messages.
  HWND Focus = nullptr;
  std::vector<Post> Posts;  // every PostMessageA, in order
  std::function<void(const Post&)> OnPost;  // after each post is recorded, e.g. to move the focus
  std::deque<win::MSG> Queue;  // the thread's queue, drained by PeekMessageA
  std::vector<win::MSG> Translated;
  std::vector<win::MSG> Dispatched;
  std::function<void(const win::MSG&)> OnDispatch;  // e.g. a nested hook call
  std::vector<int> QuitPosts;  // PostQuitMessage codes
  int PeekCalls = 0;
  // MsgWaitForMultipleObjects: the timeout of every call, in order. A call
  // returns at once (a message, or a wakeup with nothing to show for it);
  // with WaitsSleep one that finds the queue empty moves the counter on by
  // its timeout, as a sleep through it would.
  std::vector<DWORD> Waits;
  bool WaitsSleep = false;
  std::map<HWND, DWORD> WindowProcess;  // owner process id of each window
  std::vector<DWORD> ForegroundAllowed;  // every AllowSetForegroundWindow, in order
  // The window the user types into, and the thread that owns each window;
  // GetWindowThreadProcessId gives 0 for a window not listed here.
  HWND Foreground = nullptr;
  std::map<HWND, DWORD> WindowThread;
  DWORD CurrentThreadId = 2000;

  // The millisecond counter: each GetTickCount returns Ticks, then adds TickStep.
  DWORD Ticks = 0;
  DWORD TickStep = 1;
  std::function<void(DWORD now)> OnTick;

  // Hooks.
  std::vector<Hook> Hooks;  // installed, oldest first
  bool FailSetHook = false;
  std::uintptr_t NextHookHandle = 0x100;
  win::LRESULT NextHookResult = 0;
  std::vector<NextHookCall> NextHookCalls;

  std::vector<UINT> Beeps;
  // SendInput: each key event put into the input, in order.
  struct KeyEvent {
    int Vk;
    bool Up;
    bool operator==(const KeyEvent&) const = default;
  };
  std::vector<KeyEvent> KeyEvents;
  std::vector<MessageBox> MessageBoxes;

  // Named file mappings. Handles and views count down to no holder, at which
  // point the mapping is discarded, as Windows does.
  struct Mapping {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    int Holders = 0;
  };
  std::map<std::string, std::shared_ptr<Mapping>> Mappings;  // by name
  std::map<win::HANDLE, std::shared_ptr<Mapping>> MappingHandles;
  std::vector<std::pair<const void*, std::shared_ptr<Mapping>>> Views;
  bool FailCreateMapping = false;
  std::string FailMappingName;  // a mapping of this name cannot be created
  bool FailMapView = false;
  bool FailUnmapView = false;
  bool FailCloseHandle = false;
  int MappingCalls = 0;  // every mapping-related call, to see that none was made
  DWORD LastError = 0;

  // Processes and the settings files.
  DWORD CurrentProcessId = 1000;
  std::vector<Process> Processes;
  bool FailSnapshot = false;
  int OpenSnapshots = 0;
  DWORD LastSnapshotProcessId = 0;
  // file -> section -> key -> text of the value; keys compare without case.
  // Names are UTF-8, as the file system has them: GetPrivateProfileIntA reads
  // its names in the ANSI code page (Latin-1 here), GetPrivateProfileIntW in
  // UTF-16, so a file that the page cannot spell is found by the wide call alone.
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> IniFiles;
  std::vector<std::string> IniReads;  // "file|section|key" of every lookup, in UTF-8
  int WideIniReads = 0;               // how many of them were GetPrivateProfileIntW

  // This process's token: whether it is an AppContainer, and its integrity
  // level (the last sub-authority of its label's SID). An older Windows knows
  // no TokenIsAppContainer; a token may not be openable at all.
  bool TokenAppContainer = false;
  DWORD TokenIntegrity = win::SECURITY_MANDATORY_MEDIUM_RID;
  bool NoTokenIsAppContainer = false;
  bool FailOpenToken = false;
  int OpenTokens = 0;   // opened and not yet closed
  int TokenQueries = 0;  // GetTokenInformation calls

  // Modules: file name of each handle (UTF-8, as the file system has it);
  // null stands for the program's image. GetModuleFileNameA gives the name in
  // the ANSI code page, a character that the page lacks as '?'.
  std::map<win::HMODULE, std::string> Modules;

  std::vector<UINT> ExitCodes;  // ExitProcess throws ProcessExit after recording

  ThreadModel Thread;

  // The name of every Windows call made while RecordCalls is on, in order.
  bool RecordCalls = false;
  std::vector<std::string> Calls;
};

struct ProcessExit {
  UINT Code;
};

World& W();
void Reset();
// Each simulated call notes itself here first (World::Calls).
void Called(const char* name);

// Names as the simulated Windows records and finds them (UTF-8): one in the
// ANSI code page as the A functions take it, one in UTF-16 as the W ones do.
std::string Utf8OfAnsi(const char* ansi);
std::string Utf8OfWide(const char16_t* wide);

inline HWND Window(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }
inline win::MSG Msg(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, HWND window = nullptr) {
  win::MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// The user presses (or releases) key vk in window: a key message with a
// keyboard's flags at the back of Thread.Input.
void Press(HWND window, std::uint32_t vk, bool up = false);
// Both.
void Tap(HWND window, std::uint32_t vk);
// The program's own loop: PeekMessageA, TranslateMessage, DispatchMessageA
// until the queue and the input are empty or a WM_QUIT is taken (true then).
bool RunMessageLoop();

// Posts of one message number, or to one window, in order.
std::vector<Post> PostsOf(UINT message);
std::vector<Post> PostsTo(HWND window);

// A post in words, e.g. "WM_KEYUP vk 13 lParam 0xC0000001 to window 0x7";
// gtest prints Posts with it.
std::string Describe(const Post& post);
void PrintTo(const Post& post, std::ostream* os);

}  // namespace kl::sim
