// The controller's low-level path: the compose machine of engine/, driven by
// a low-level keyboard hook (WH_KEYBOARD_LL) on a thread of the controller,
// for the windows that the library cannot serve (a console, Windows
// Terminal, a sandboxed program, one that turns extension points off, one
// below the controller's integrity, one the user lists with the
// Compatibility value 4).
//
// The machine runs over the same shared block with a compose state of its
// own (Process), and types through an output that queues steps. Windows are
// classified outside the hook's callback (by the classifier thread of
// low_level_hook.cpp), which finds them here; the callback only looks up,
// decides and queues into a fixed ring, so that it never waits, reads a
// file or allocates. A playback
// thread takes the steps one by one (playback.h). While steps are waiting,
// the keys that the machine would deliver are held back and queued too, and
// typed again after them: what the user types during a macro keeps its place
// after the macro's output. A step types only into the window it was made
// for, and no key is held back longer than kHoldBound.
//
// The machine asks the system nothing here either: its clock is the events'
// time, Caps Lock's and Num Lock's lights are followed from the keys (and
// set right by the classifier's looks), the key table of each window's
// layout is built by the classifier, and what the machine tells (its
// notifications, the beep) waits in a fixed ring for a thread that tells it.
//
// Everything here is plain logic over explicit state; the threads, the hook,
// the locks and the system's calls are in low_level_hook.cpp. Every call
// into a TLowLevelPath is made under one lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
  rTerminal,         // Windows Terminal (CASCADIA_HOSTING_WINDOW_CLASS): SendInput's Unicode characters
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
  bool Terminal = false;          // its class is Windows Terminal's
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

// The way of a window whose process is not known yet: by its class alone
// (the classifier's first look), or by the mode alone for a window the
// classifier has not seen at all. Served only where no process's facts can
// take it back to the library: consoles and the terminal in auto, any
// window in all.
TReach ReachOfClass(bool console, bool terminal, TLowLevelMode mode);

// One window as the path has classified it.
struct TWindowEntry {
  TWindow Window = nullptr;
  TReach Reach = TReach::rLibrary;
  std::uint32_t ProcessId = 0;                 // the window's owner: for a console, its host
  std::uint32_t ThreadId = 0;                  // its thread, whose keyboard layout the keys are read in
  std::uint32_t Layout = 0;                    // that layout's low 32 bits (kl::LayoutId); 0: not read
  char ExeName[kl::kExePathMax + 1] = {};       // the program's image file name
  std::int32_t Compat = 0;
  bool Classified = false;                     // its process was probed; false: by its class alone
};

// The windows classified last, so that a key costs a lookup, not a process
// open. A window not seen for a while drops out; a window handle that the
// system gives again to a new window keeps the old window's entry until then.
// Adding a window that is there already replaces its entry.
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
  std::uint32_t Time = 0;       // a replay: when the user typed it (the hook's event time)
  TWindow Window = nullptr;     // the window it is for
  bool Console = false;         // for a console: typed through the console writer
  std::uint32_t ProcessId = 0;  // the console's host, for the writer
};

// The steps waiting, in a ring of fixed size that the hook's callback fills
// without allocating. A full ring takes nothing more.
class TStepRing {
 public:
  static constexpr int kSize = 1024;
  bool Push(const TStep& step);
  int Count() const { return count_; }
  TStep& At(int i) { return steps_[(head_ + i) % kSize]; }
  const TStep& At(int i) const { return steps_[(head_ + i) % kSize]; }
  void PopFront();
  // Removes the steps for which drop says so, keeping the order of the rest.
  template <typename F>
  int RemoveIf(F drop) {
    int kept = 0, removed = 0;
    for (int i = 0; i < count_; ++i) {
      if (drop(At(i))) {
        ++removed;
      } else {
        At(kept++) = At(i);
      }
    }
    count_ = kept;
    return removed;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  TStep steps_[kSize];
  int head_ = 0, count_ = 0;
};

// Held-back keys wait at most this long (ms) whatever the output does: once
// the first of them has waited kHoldCheck, the output ahead of it is dropped.
// The check comes between steps and within a pause's slices; the longest a
// step can take is the console writer's bound, which the two leave room for.
inline constexpr std::uint32_t kHoldBound = 500;
inline constexpr std::uint32_t kWriterWait = 200;
inline constexpr std::uint32_t kPauseSlice = 20;
inline constexpr std::uint32_t kHoldCheck = kHoldBound - kWriterWait - kPauseSlice;

// Where playback (playback.h) takes its steps from: the path's queue, or the
// steps of one output typed from outside the path (typed_macro.h). Each call
// is made under the playback system's lock.
class TStepSource {
 public:
  virtual ~TStepSource() = default;
  // The next step for the window in front at now, which counts as playing
  // until StepDone; false when there is none.
  virtual bool TakeStep(TStep& step, TWindow foreground, std::uint32_t now) = 0;
  virtual void StepDone() = 0;
  // Whether the step being played (a pause) still stands at now.
  virtual bool StillFor(const TStep& step, TWindow foreground, std::uint32_t now) const = 0;
  // The output the step was part of could not be typed: the rest of it goes.
  virtual void DropOutput() = 0;
  // A replay meant for the console writer went to the system after all.
  virtual void ReplayedToSystem(const TStep& step) = 0;
};

class TLowLevelPath final : public TStepSource {
 public:
  // ansi gives each byte of the system's ANSI code page its code point;
  // extension is the Unicode mapping's page behind the block, which says the
  // compose key and the time limit (null: the Ctrl tap and no limit).
  TLowLevelPath(kl::TSharedBlock* block, kl::TUnicodeBlock* unicode, std::uint32_t ownIntegrity,
                TLowLevelMode mode, const std::uint32_t (&ansi)[256],
                kl::TUnicodeExtension* extension = nullptr);
  TLowLevelPath(const TLowLevelPath&) = delete;
  TLowLevelPath& operator=(const TLowLevelPath&) = delete;

  // The hook's callback, for a key typed at time (the event's, which is the
  // machine's clock) while window is in the foreground. True: the key is
  // swallowed. Decides from memory: a window the classifier has not given
  // yet goes by ReachOfClass, and one whose layout has no table yet types
  // through the shared table.
  bool OnKey(const kl::TLowLevelEvent& event, TWindow window, std::uint32_t time = 0);

  // The classifier: what it found for a window (its class, then its process).
  // When the window is served and the last keys there, before it was
  // classified, were Ctrl or Shift alone, the machine takes them now (they
  // went to the window already): a tap of Ctrl typed just as the window came
  // to the front still starts a sequence.
  void Classified(const TWindowEntry& entry);
  // The classifier: the key table of a layout (kl::BuildKeyTable), kept
  // for every window of that layout unless one is kept already.
  void KeyTableReady(const kl::TKeyTable& table);
  // The classifier: the layout of a window's thread is now layout. A
  // sequence under way there keeps the layout it began with.
  void LayoutChanged(TWindow window, std::uint32_t layout);
  // The classifier: Caps Lock's and Num Lock's lights as the system shows
  // them (kCapsLight, kNumLight). Between its looks the path follows them
  // from the presses it passes on; a look counts where it differs from the
  // one before, so that a look that has not seen a press yet undoes nothing.
  static constexpr std::uint8_t kCapsLight = 1, kNumLight = 2;
  void LockLights(std::uint8_t lights);
  // What the machine told since the last take, in order, up to max: for a
  // thread that tells it (kl::TellNow). A full ring takes no more.
  static constexpr int kNotes = 64;
  int TakeNotes(kl::TNote* out, int max);
  bool HasNotes() const { return noteCount_ > 0; }
  TLowLevelMode Mode() const { return mode_; }
  std::uint32_t OwnIntegrity() const { return ownIntegrity_; }

  // The playback thread's source. Output made for another window than
  // foreground is dropped first, and the output ahead of a key held back for
  // kHoldCheck; a held-back key goes to where the user is (through the
  // console writer only while its console is in front and the system has not
  // seen the key down). A pause stands while its window is in front and no
  // key has been held back too long.
  bool TakeStep(TStep& step, TWindow foreground, std::uint32_t now) override;
  void StepDone() override;
  bool StillFor(const TStep& step, TWindow foreground, std::uint32_t now) const override;
  void DropOutput() override;
  void ReplayedToSystem(const TStep& step) override;
  // Whether the classifier has probed the window's process.
  bool Probed(TWindow window) const;
  // What the classifier has given for a window; null when nothing.
  const TWindowEntry* Entry(TWindow window) const { return cache_.Find(window); }
  bool Busy() const { return playing_ || steps_.Count() > 0; }
  // Whether the last key's window was one the classifier had not given.
  bool LastWindowUnclassified() const { return current_ == &unclassified_; }

  // After the settings changed: every window is classified again.
  void ForgetWindows() { cache_.Clear(); current_ = nullptr; }

  const kl::TProcess& Process() const { return process_; }
  // Steps that a full ring could not take, and output steps dropped.
  int Lost() const { return lost_; }
  int Dropped() const { return dropped_; }
  // Keys that the system has seen down (passed on, or typed again by
  // SendInput) and not yet up.
  const kl::TKeysDown& SystemKeys() const { return system_; }

 private:
  friend struct TQueueOutput;
  friend struct TPathAnswers;
  bool Decide(const kl::TLowLevelEvent& event, TWindow window, std::uint32_t time);
  void FollowLights(const kl::TLowLevelEvent& event, bool wentBefore);  // of Caps Lock or Num Lock
  const kl::TKeyTable* TableOf(std::uint32_t layout) const;
  void Push(TStep::TKind kind, std::uint32_t value);
  const TWindowEntry& EntryOf(TWindow window);
  void UseEntry(const TWindowEntry& entry);
  void NoteEarlyKey(const kl::TMachineEvent& key, TWindow window, std::uint32_t time);
  int FirstReplay() const;
  bool HeldTooLong(std::uint32_t now) const;

  kl::TProcess process_;
  std::uint32_t ownIntegrity_;
  TLowLevelMode mode_;
  std::uint32_t ansi_[256];
  TWindowCache cache_;
  TWindowEntry unclassified_;              // a window not seen yet, by the mode alone
  const TWindowEntry* current_ = nullptr;  // the entry the machine's process stands for now
  kl::TKeysDown keys_;
  kl::TKeysDown system_;  // what the system has seen down
  kl::TKeysDown target_;  // what has gone or will go to the target down: passed on, or held back
  // The tables of the layouts seen last, built by the classifier: the one
  // of the window the machine serves is its own (TProcess::Keys).
  static constexpr int kTables = 4;
  kl::TKeyTable tables_[kTables];
  int nextTable_ = 0;
  std::uint32_t now_ = 0;  // the time of the event being handled
  std::uint8_t lights_ = 0, lookedLights_ = 0xFF;  // as followed; as the classifier's last look saw them
  kl::TNote notes_[kNotes];
  int noteCount_ = 0;
  TStepRing steps_;
  // Ctrl and Shift typed in the window not classified yet, since its last
  // other key: for the machine to take once the window turns out served.
  static constexpr int kEarlyKeys = 4;
  kl::TMachineEvent early_[kEarlyKeys] = {};
  std::uint32_t earlyTimes_[kEarlyKeys] = {};
  int earlyCount_ = 0;
  TWindow earlyWindow_ = nullptr;
  bool playing_ = false;
  int lost_ = 0, dropped_ = 0;
};

// The lock that every call into a path is made under (a critical section in
// the program, nothing in the host tests).
class TPathLock {
 public:
  virtual ~TPathLock() = default;
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

// The classifier's looks at what the callback reads of the keyboard, made on
// its thread. A thread's layout: its table is built the first time the
// layout is seen (outside the lock) and given to the path, so that the
// callback finds it ready; the layout's id is returned, 0 when the thread
// has none.
class TLayoutTables {
 public:
  std::uint32_t Prepare(TLowLevelPath& path, TPathLock& lock, std::uint32_t thread);

 private:
  std::map<std::uint32_t, kl::TKeyTable> tables_;
};
// Caps Lock's and Num Lock's lights, as the system shows them.
void LookAtLights(TLowLevelPath& path, TPathLock& lock);

// The hook's callback once it has read its event: the foreground query,
// which is the one call it makes to the system, and the decision under the
// lock. What the callback's thread is to wake besides.
struct TWake {
  bool Playback = false;    // steps are waiting
  bool Classifier = false;  // the window in front is not classified yet
  bool Notes = false;       // the machine told something (TakeNotes)
};
bool DecideHookedKey(TLowLevelPath& path, TPathLock& lock, const kl::TLowLevelEvent& event, std::uint32_t time,
                     TWake& wake);

// What SendInput gets for a step outside a console: KEYBDINPUT's fields.
struct TKeyInput {
  std::uint16_t Vk = 0;
  std::uint16_t Scan = 0;
  std::uint32_t Flags = 0;  // KEYEVENTF_* bits
  bool operator==(const TKeyInput&) const = default;
};
inline constexpr std::uint32_t kKeyEventExtended = 0x1, kKeyEventUp = 0x2, kKeyEventUnicode = 0x4;

// What the console writer makes one or two input records of: a character
// (a key-down and a key-up record with it, kTyped), or a key of the user's
// pressed or released (one record, whose character the writer reads from the
// console's layout and the keys it has written down so far).
struct TConsoleKey {
  enum TKind : std::uint8_t { kTyped = 0, kDown = 1, kUp = 2 };
  std::uint16_t Vk = 0;
  std::uint16_t Char = 0;  // a UTF-16 unit
  std::uint16_t Scan = 0;
  std::uint8_t Kind = kTyped;
  std::uint8_t Extended = 0;
  bool operator==(const TConsoleKey&) const = default;
};
static_assert(sizeof(TConsoleKey) == 8);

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
// Backspace, Esc; nothing for other keys), a user's key as it came.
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
