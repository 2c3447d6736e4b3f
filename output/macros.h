// Macro playback: what a completed pair that names a macro does.
#pragma once

#include <cstdint>

#include "engine/process.h"
#include "output/macro_table.h"

namespace kl {

// Macro text control bytes; each takes the next byte as its operand.
inline constexpr std::uint8_t kMacroDelay = 1;  // 1, d: pause d x 100 ms (per-step delay at the start)
inline constexpr std::uint8_t kMacroKey = 2;    // 2, v: key press of virtual key v

// Playbacks nest when a key typed during a macro's wait completes another
// pair. A macro that types its own gesture would nest without end; past this
// depth a completed pair plays no macro.
inline constexpr int kMaxNestedPlaybacks = 4;

// The most macro plays that one keystroke may start: the playback it starts
// and every one started in the waits inside, at any depth. Within the depth
// bound a macro that types its own gesture k times, pausing after each, still
// starts 1 + k + k^2 + k^3 plays, and one with a delay before every step
// starts plays without end: the keys each play leaves come back to the waits
// further out. One macro text can type at most 21 gestures (a Ctrl tap and
// two key presses, 6 bytes each), so 32 lets a macro play a chain of others,
// with room for gestures the user types during its pauses, and holds any
// keystroke to 32 plays of at most 127 steps each.
inline constexpr int kMaxPlaysPerKeystroke = 32;

// The most messages one PumpMessages call dispatches: a wait tests the clock
// between batches, so it ends on time however fast messages keep coming.
inline constexpr int kPumpBatch = 64;

// The most looks at the queue that settling a key press takes: the key's own
// messages and its character come early in the queue, and a program that
// keeps posting to itself does not hold the playback.
inline constexpr int kSettleMessages = 4 * kPumpBatch;

// One TryMacro call's playback state.
struct TPlayback {
  std::int32_t StepDelay = 0;  // ms waited before every step
  bool Quit = false;           // WM_QUIT was met: no more waiting or pumping
  bool KeyUnsettled = false;   // a key press was posted and the queue not emptied since
};

// Looks PendingPair up in the macro table and plays the first macro found;
// false, with nothing played, while kMaxNestedPlaybacks macros are playing
// or once the keystroke has started kMaxPlaysPerKeystroke plays.
bool TryMacro(TProcess& process);

void PlayMacro(TProcess& process, TPlayback& playback, const TMacroSlot& slot);

// A key press makes its character only when the thread's loop translates
// the key-down, and TranslateMessage posts that character behind whatever is
// queued by then. So before a step that posts something after a key press,
// playback empties the queue (Settle), and the key, its character and all
// that came before are handled in order; a macro without key presses, and
// one whose key press is its last step, never pumps for it. Programs with
// cfNoMacroDelays are never pumped: there a key press's character follows
// the rest of the macro.
//
// Dispatches the messages posted to the thread until none waits, in at most
// kSettleMessages looks at the queue; the user's input waits for the program's own
// loop, so keys typed meanwhile come after the macro's text, as they would
// without the settling. Returns false at a WM_QUIT, as PumpMessages.
bool Settle();

// Waits more than ms milliseconds while pumping the thread's messages,
// asleep whenever the queue is empty (MsgWaitForMultipleObjects on the time
// left). Returns false when a WM_QUIT was met, which ends the wait at once.
bool WaitPumping(std::int32_t ms);

// Dispatches the thread's waiting messages, at most kPumpBatch of them, and
// tells through empty whether there was none. Returns false at a WM_QUIT,
// which it posts again for the program's own message loop.
bool PumpMessages(bool* empty = nullptr);

}  // namespace kl
