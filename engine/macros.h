// Macro playback: what a completed pair that names a macro does.
#pragma once

#include <cstdint>

#include "engine/macro_table.h"
#include "engine/process.h"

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

}  // namespace kl
