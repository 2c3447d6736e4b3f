// The library's own output: messages posted to the window that has the
// focus, on the hook's thread, and the pumping of that thread's queue that
// a macro's pauses and settling need.
#pragma once

#include <cstdint>

#include "engine/output.h"
#include "engine/process.h"

namespace kl {

// Messages posted to the focused window, on the calling thread.
extern const TOutput kPostedOutput;

// The most messages one PumpMessages call dispatches: a wait tests the clock
// between batches, so it ends on time however fast messages keep coming.
inline constexpr int kPumpBatch = 64;

// The most looks at the queue that settling a key press takes: the key's own
// messages and its character come early in the queue, and a program that
// keeps posting to itself does not hold the playback.
inline constexpr int kSettleMessages = 4 * kPumpBatch;

// The library's own output: WM_CHAR, and WM_KEYDOWN then WM_KEYUP, posted to
// the focused window.
void PostChar(std::uint8_t c);
void PostKey(std::uint8_t vk);

// The library's own keypad decimal replacement, which types c once: a
// WM_KEYDOWN whose code is c's, unless that code is a key that acts on the
// text (it would then act as well), then the character through SendChar.
void PostDecimal(const TProcess& process, std::uint8_t c);

// WM_CHAR through PostMessageW with the character's UTF-16 code units: one
// message, or two beyond U+FFFF, the high surrogate first. cp is a code point
// that IsTypableCodePoint accepts.
void SendUnicodeChar(std::uint32_t cp);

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
