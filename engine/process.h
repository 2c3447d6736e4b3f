// The per-process state: everything the library keeps that is not shared.
//
// Windows gives each process that loads the library its own copy of the DLL's
// data, so the one TProcess of the DLL (ThisProcess) is per process by
// construction. The engine's functions take the state explicitly; tests make
// as many as they like, and two over one block stand for two processes.
#pragma once

#include <cstdint>

#include "engine/shared_block.h"
#include "engine/unicode_block.h"
#include "platform/win32_api.h"

namespace kl {

class TSharedMemory;
struct TOutput;
extern const TOutput kPostedOutput;
struct TProcess;
struct TPrepared;
using TShutdownStep = void (*)(TProcess&);
using TStartupStep = void (*)(TProcess&);
inline constexpr int kMaxShutdownSteps = 1;  // the shared memory's

enum TComposeState : std::uint8_t {
  csIdle = 0,
  csCtrlDown = 1,        // the compose key is down (Ctrl's, or the one the controlling program chose)
  csAwaitFirst = 2,
  csAwaitSecond = 3,
  csAwaitRelease = 4,
  csAwaitMore = 5,       // two or three keys taken begin a longer Unicode entry: the next key is awaited
  csAwaitDigit = 6,      // after the start 0 x: hex digits, then Space or Enter
  csShiftTapped = 7,     // outside a sequence: Shift tapped once, as the first of a double tap
  csShiftAgain = 8,      // and pressed again in time
};

// SequenceWatch: what a sequence watches besides its keys, as it began.
inline constexpr std::uint8_t kWatchLimit = 1;  // a time limit (SequenceLimitMs)

// The states of a sequence under way, in which the machine takes the keys.
constexpr bool IsSequenceState(std::uint8_t state) { return state >= csAwaitFirst && state <= csAwaitDigit; }

// A key table of the process's own, for a layout other than the one the
// shared KeyCharTable was built from, and for the characters that AltGr
// types on any layout; built from the keys' side (engine/key_chars.h).
enum TKeyHalf : std::uint8_t { khPlain = 0, khShift = 1, khAltGr = 2, khShiftAltGr = 3 };
struct TKeyTable {
  std::uint32_t Layout = 0;  // the low 32 bits of the layout it was built for; 0: not built
  std::uint8_t Chars[4][256] = {};  // by TKeyHalf, then virtual key; 0 for none
};

// A sequence beyond its pair: the keys of a longer Unicode sequence, or the
// code point being typed by its digits.
struct TLongerSequence {
  std::uint8_t Keys[4] = {};  // the first two are PendingPair's
  std::uint8_t Count = 0;     // keys taken
  std::uint8_t Digits = 0;    // hex digits taken after 0 x
  std::uint16_t Hint = 0;     // where the next key's search starts (TLongerHint, engine/unicode_lookup.h)
  std::uint32_t CodePoint = 0;
};

// Ctrl and Alt inside a sequence: AltGr arrives as Ctrl and Alt pressed
// together, so a Ctrl press decides nothing until the next event.
struct TModifiers {
  bool Ctrl = false;       // Ctrl pressed inside the sequence, not yet released
  bool CtrlAlone = false;  // and no other event since
  bool Alt = false;        // Alt pressed while Ctrl was held, or the right Alt: AltGr
};

// The last hook event handled inside a sequence. Only the low 16 bits of the
// virtual-key code are kept, and compared.
struct TLastEvent {
  std::int32_t Code = 0;
  std::uint16_t Key = 0;
  std::uint32_t Flags = 0;
};

inline constexpr std::size_t kExePathMax = 260;

struct TProcess {
  TSharedBlock* Block = nullptr;        // this process's view of the shared block
  TUnicodeBlock* Unicode = nullptr;     // the Unicode table's block; null where it could not be opened
  TUnicodeExtension* UnicodeExtension = nullptr;  // the page behind it; null where an older library made the mapping
  // What the library's start-up left for when it is first needed (frame/startup.cpp):
  // the Unicode block and the program's name, where nothing at load asked for
  // them. The first key that can begin a gesture runs it, as do the exports
  // (FinishStartup); null once run, and in every state but the library's own.
  TStartupStep StartupRest = nullptr;
  TSharedMemory* SharedMem = nullptr;   // owns the mapping behind Block
  win::HINSTANCE Instance = nullptr;    // the library's own module, recorded at load
  char TargetExePath[kExePathMax + 1] = {};  // image name of the running program
  std::int32_t CompatFlags = 0;         // cf* bits for the running program
  TShutdownStep ShutdownSteps[kMaxShutdownSteps] = {};  // registered by start-up
  int ShutdownCount = 0;
  // Where the machine types (engine/output.h); null for the library's own
  // posts (kPostedOutput). A new state is all zeros, so that the DLL's lies
  // on the zero-filled page that every process writes anyway, not on a page
  // of initialised data of its own.
  const TOutput* Output = nullptr;
  void* OutputData = nullptr;           // that output's own state; the library's has none

  // What the hook reads at every key, side by side.
  win::HHOOK HookHandle = nullptr;      // set only where SetKeyboardHook ran
  bool HandsKeysOn = false;             // CompatFlags had cfControllerTypes or cfKeyloomOff at load: every key goes on
  std::uint8_t ComposeState = csIdle;
  bool Composing = false;
  bool ShiftDown = false;
  std::uint8_t PendingPair[3] = {};     // third byte always zero
  std::uint8_t SequenceWatch = 0;       // kWatch* bits: the sequence began with a time limit
  TLastEvent LastEvent;
  std::uint8_t Playbacks = 0;           // macros playing now, each inside the wait of the one before
  std::uint8_t PlaysStarted = 0;        // macro plays the keystroke being handled started, nested ones included
  TModifiers Modifiers;
  // Shift was down as the sequence began: its window got the press, and so
  // gets the release, which the sequence otherwise takes.
  bool ShiftHeldIn = false;
  std::uint32_t LayoutInUse = 0;        // the hooked thread's layout, read when its sequence began
  TLongerSequence Longer;
  // The key whose press ended the sequence: in csAwaitRelease its repeats
  // are swallowed, and a press of any other key ends the wait.
  std::uint32_t ReleaseKey = 0;
  // The key table of the process's own, built when first needed and again
  // after a layout switch. Apart from the process state, so that the kilobyte
  // stays off the pages that every process touches: the library's process
  // takes its static one (KeyTableOf); another state (a test's, a controlling
  // program's) goes without one unless its owner gives it one.
  TKeyTable* Keys = nullptr;

  // The compose key of the controlling program's choice and the time limit
  // (engine/compose_key.h), behind what every key reads.
  std::uint32_t SequenceLimitMs = 0;    // the time limit of the sequence under way, as it began; 0: none
  std::uint8_t OwnKeyVk = 0;            // the virtual key of the sequence's compose key of its own; else 0
  std::uint32_t LastKeyTime = 0;        // GetTickCount at the sequence's start or its previous key press
  std::uint32_t TapTime = 0;            // GetTickCount at the release of the first of two Shift taps
  bool ComposeKeyTaken = false;         // the press of a compose key of its own was swallowed: so is its release
  bool CtrlHeld = false, AltHeld = false;  // as last seen: a compose key of its own pressed with them goes on

  // What the machine asks of the system, answered by the owner instead;
  // null for the library's, which asks the system. Where it is set, the
  // owner also keeps LayoutInUse and Keys.
  const TPrepared* Prepared = nullptr;
};

// Something the machine tells outside its output: a notification to the
// controlling program's window (engine/compose.h), the same for a command
// that brings that window up (the program in front lets it take the
// foreground), or the beep.
struct TNote {
  enum TKind : std::uint8_t { nNotify, nCommand, nBeep };
  TKind Kind = nNotify;
  std::uint8_t Detail = 0;       // a notification's lParam
  std::uint32_t Notification = 0;
};

// The answers of an owner whose caller must not ask the system itself: a
// low-level hook's callback, which Windows removes when it takes too long,
// answers from what its other threads prepared, and has them tell what the
// machine tells.
struct TPrepared {
  std::uint32_t (*Now)(const TProcess& process);               // GetTickCount's milliseconds
  bool (*Toggled)(const TProcess& process, std::uint32_t vk);  // Caps Lock's or Num Lock's light
  void (*Tell)(const TProcess& process, const TNote& note);    // done later, by another thread
};

// The output that the machine types through (TProcess::Output).
inline const TOutput& OutputOf(const TProcess& process) {
  return process.Output != nullptr ? *process.Output : kPostedOutput;
}

// Runs the start-up's rest (StartupRest) where start-up left one.
void RunStartupRest(TProcess& process);
inline void FinishStartup(TProcess& process) {
  if (process.StartupRest != nullptr) [[unlikely]] RunStartupRest(process);
}

// The process's own key table, or null when it has none.
TKeyTable* KeyTableOf(TProcess& process);

// The DLL's own state in this process.
TProcess& ThisProcess();

}  // namespace kl
