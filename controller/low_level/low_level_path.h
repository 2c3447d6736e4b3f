// The controller's low-level path: the compose machine of engine/, driven by
// a low-level keyboard hook (WH_KEYBOARD_LL) on a thread of the controller,
// for the windows that the library cannot serve (a console, a sandboxed
// program, one that turns extension points off, one below the controller's
// integrity, one the user lists with the Compatibility value 4).
//
// The machine runs over the same shared block with a compose state of its
// own (Process), and types through an output that queues steps. The hook's
// callback only decides and queues: a playback thread takes the steps one by
// one (SendInput, the console writer, a macro's pause), so that no call of
// the hook waits. While steps are waiting, the keys that the machine would
// deliver are swallowed and queued too, and typed again after them: what the
// user types during a macro keeps its place after the macro's output.
//
// Everything here is plain logic over explicit state; the thread, the hook,
// the locks and the system's calls are in low_level_hook.cpp. Every call
// into a TLowLevelPath is made under one lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/low_level_mode.h"
#include "engine/low_level_event.h"
#include "engine/output.h"
#include "engine/process.h"

namespace klctl {

using TWindow = kl::win::HWND;

// dwExtraInfo of every event the path injects: the hook hands them on.
inline constexpr std::uintptr_t kInjectedTag = 0x4B4C4C50;  // "KLLP"

// Why a window is served or left alone.
enum class TReach : std::uint8_t {
  rLibrary,          // the library composes there
  rElevated,         // above the controller's integrity: out of reach, keys go on untouched
  rOff,              // the user's Compatibility value has cfKeyloomOff: left alone, keys go on untouched
  rConsole,          // a console window (WineConsoleClass, ConsoleWindowClass)
  rAppContainer,     // a sandboxed (packaged) program
  rExtensionPoints,  // a process that refuses hook libraries
  rLowIntegrity,     // below the controller's integrity
  rListed,           // the user's Compatibility value has cfControllerTypes
  rAll,              // mode all
};
inline bool Serves(TReach reach) { return reach >= TReach::rConsole; }

// What is known of a window and its process.
struct TWindowFacts {
  bool Console = false;           // its class is a console's
  bool Known = false;             // its process could be opened and its token read
  bool AppContainer = false;
  bool ExtensionPointsOff = false;
  std::uint32_t Integrity = 0;    // the token's mandatory level (integrity.h)
  std::int32_t Compat = 0;        // the program's Compatibility value
};

// The rule: elevated windows first (neither path reaches them), then the
// programs where the user turned Keyloom off, then mode all, then each kind
// of window the library cannot serve. A process that
// cannot be opened counts as elevated.
TReach Classify(const TWindowFacts& facts, std::uint32_t ownIntegrity, TLowLevelMode mode);

// One window as the path has classified it.
struct TWindowEntry {
  TWindow Window = nullptr;
  TReach Reach = TReach::rLibrary;
  std::uint32_t ProcessId = 0;                 // the window's owner: for a console, its host
  std::uint32_t ThreadId = 0;                  // its thread, whose keyboard layout the keys are read in
  char ExeName[kl::kExePathMax + 1] = {};       // the program's image file name
  std::int32_t Compat = 0;
};

// What the path asks of the system about a window: its facts, its owner's
// id and the program's file name. Called only for a window not yet known.
using TProbe = std::function<TWindowFacts(TWindow window, TWindowEntry& entry)>;

// The windows classified last, so that a key costs a lookup, not a process
// open. A window not seen for a while drops out; a window handle that the
// system gives again to a new window keeps the old window's entry until then.
class TWindowCache {
 public:
  static constexpr int kSize = 16;
  const TWindowEntry* Find(TWindow window) const;
  const TWindowEntry& Add(const TWindowEntry& entry);
  void Clear();

 private:
  TWindowEntry entries_[kSize];
  int used_ = 0;
  int next_ = 0;
};

// One thing the playback thread does.
struct TStep {
  enum TKind : std::uint8_t {
    sText,    // Value: a code point
    sKey,     // Value: a virtual key, pressed and released
    sTyped,   // Value: a character typed by the key that types it (the keypad decimal replacement)
    sPause,   // Value: milliseconds
    sReplay,  // Event: a key of the user's, held back behind the steps before it
  };
  TKind Kind = sText;
  std::uint32_t Value = 0;
  kl::TLowLevelEvent Event;
  TWindow Window = nullptr;     // the window it is for
  bool Console = false;      // for a console: typed through the console writer, a replay excepted
  std::uint32_t ProcessId = 0;  // the console's host, for the writer
};

class TLowLevelPath {
 public:
  // ansi gives each byte of the system's ANSI code page its code point;
  // extension is the Unicode mapping's page behind the block, which says the
  // compose key and the time limit (null: the Ctrl tap and no limit).
  TLowLevelPath(kl::TSharedBlock* block, kl::TUnicodeBlock* unicode, std::uint32_t ownIntegrity,
                TLowLevelMode mode, TProbe probe, const std::uint32_t (&ansi)[256],
                kl::TUnicodeExtension* extension = nullptr);
  TLowLevelPath(const TLowLevelPath&) = delete;
  TLowLevelPath& operator=(const TLowLevelPath&) = delete;

  // The hook's callback, for a key typed while window is in the foreground.
  // True: the key is swallowed.
  bool OnKey(const kl::TLowLevelEvent& event, TWindow window);

  // The playback thread: the next step, which counts as playing until
  // StepDone; false when there is none.
  bool TakeStep(TStep& step);
  void StepDone();
  bool Busy() const { return playing_ || !steps_.empty(); }

  // After the settings changed: every window is classified again.
  void ForgetWindows() { cache_.Clear(); current_ = nullptr; }

  const kl::TProcess& Process() const { return process_; }
  int Probes() const { return probes_; }

 private:
  friend struct TQueueOutput;
  void Push(TStep::TKind kind, std::uint32_t value);
  const TWindowEntry& EntryOf(TWindow window);

  kl::TProcess process_;
  std::uint32_t ownIntegrity_;
  TLowLevelMode mode_;
  TProbe probe_;
  std::uint32_t ansi_[256];
  TWindowCache cache_;
  const TWindowEntry* current_ = nullptr;  // the entry the machine's process stands for now
  kl::TKeysDown keys_;
  kl::TKeyTable keyTable_;  // the machine's own: the window's layout and AltGr
  std::deque<TStep> steps_;
  bool playing_ = false;
  int probes_ = 0;
};

// What SendInput gets for a step outside a console: KEYBDINPUT's fields.
struct TKeyInput {
  std::uint16_t Vk = 0;
  std::uint16_t Scan = 0;
  std::uint32_t Flags = 0;  // KEYEVENTF_* bits
  bool operator==(const TKeyInput&) const = default;
};
inline constexpr std::uint32_t kKeyEventExtended = 0x1, kKeyEventUp = 0x2, kKeyEventUnicode = 0x4;

// A console input record's key fields: key-down and key-up records each.
struct TConsoleKey {
  std::uint16_t Vk = 0;
  std::uint16_t Char = 0;  // a UTF-16 unit
  bool operator==(const TConsoleKey&) const = default;
};

// The key that types a character on the keyboard's layout, as VkKeyScanW
// gives it: the key in the low byte, Shift in bit 8, Ctrl and Alt in bits 9
// and 10; -1 when no key types it.
using TKeyScan = std::function<std::int16_t(char16_t c)>;

// The inputs of one step (not a pause): a character as UTF-16 units with
// KEYEVENTF_UNICODE, each down then up (a high and a low surrogate beyond
// U+FFFF); a key pressed and released; a character typed by its key (with
// Shift around it when the key needs Shift), or as a character when it needs
// Ctrl or Alt or no key types it; a user's key as it came.
std::vector<TKeyInput> InputsOf(const TStep& step, const TKeyScan& keyScan);

// The same for the console writer: a character as one record a UTF-16 unit,
// a key with the character it types (Enter's carriage return, Tab,
// Backspace, Esc; nothing for other keys).
std::vector<TConsoleKey> ConsoleKeysOf(const TStep& step);

// The watchdog's rule. The system removes a low-level hook that took too
// long, silently. When the keyboard has been used (lastKeyboard, seen apart
// from the hook) more than kHookSilence after the hook was last called
// (lastCall), the hook is gone. Ticks are GetTickCount's, compared across
// their wrap.
inline constexpr std::uint32_t kHookSilence = 1000;
bool HookLooksRemoved(std::uint32_t lastCall, std::uint32_t lastKeyboard);

// What the watchdog does at each look (once a second): nothing, install the
// hook again, or install it again and say so, which it does the first time
// only. The hook's installation counts as its last call.
enum class TWatch { wNothing, wReinstall, wReinstallAndSay };
struct TWatchdog {
  bool Said = false;
};
TWatch Watch(TWatchdog& watchdog, std::uint32_t lastCall, std::uint32_t lastKeyboard);

}  // namespace klctl
