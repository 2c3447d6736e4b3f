// The compose state machine that the keyboard hook drives.
//
//   csIdle --Ctrl down--> csCtrlDown --Ctrl up--> csAwaitFirst    (ncComposeStart)
//     (or the compose key that the controlling program chose, and for two
//     taps of Shift csShiftTapped and csShiftAgain between: engine/compose_key.h)
//                         csCtrlDown --any other event--> csIdle
//   csAwaitFirst   --key down above 0x2F--> csAwaitSecond         (ncFirstKey)
//   csAwaitSecond  --key down above 0x2F--> the pair is resolved:
//       typed, a command, or nothing found --> csAwaitRelease     (ncComposeEnd)
//       the start 0 x                      --> csAwaitDigit
//       the start of a longer Unicode entry --> csAwaitMore
//   csAwaitMore    --key down above 0x2F--> csAwaitMore while the keys so far
//       begin a longer entry and are fewer than four; else the entry's
//       character, or the unresolved beep --> csAwaitRelease      (ncComposeEnd)
//   csAwaitDigit   --hex digit--> csAwaitDigit (a seventh beeps), Backspace
//       takes one back; Space or Enter types the code point (the unresolved
//       beep for one that cannot be typed) --> csAwaitRelease     (ncComposeEnd)
//   csAwaitRelease --any key up, or another key down--> csIdle (that key
//       handled as outside a sequence; the last key's repeats, and every
//       key while a macro plays, are swallowed)
//
// Cancelling (ncComposeEnd, the event delivered, csIdle): a key down at or
// below 0x2F while a key of the sequence is awaited, a key-up while the first
// key is awaited, Alt alone, Backspace or Space with no digit after 0 x, and
// any other key there.
//
// Ctrl and Alt inside a sequence (before csAwaitRelease): AltGr sends Ctrl
// then Alt, so a Ctrl press is delivered and decides nothing until the next
// event. Alt after it, or the right Alt, is AltGr: the keys pressed meanwhile
// are read as AltGr's characters. A key pressed with Ctrl alone is a shortcut:
// it cancels the sequence and reaches its window; Ctrl released with nothing
// between cancels at its release. Shift is followed and swallowed, Caps Lock
// delivered, inside a sequence; only the release of a Shift that was down as
// the sequence began is delivered, since its window got the press.
//
// To a controller that asked for the keys (the Unicode block's
// FirstKeyWanted), ncFirstKey carries the first key's character, and each
// later key that the sequence takes and goes on after (the second key of
// the start 0 x or of a longer entry, a third key of a longer entry, a hex
// digit) is told by ncNextKey with its character; Backspace taking back a
// digit, by ncNextKey with 8. Other controllers see neither character nor
// ncNextKey.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// Notification codes: PostMessageA(NotifyWindow, WM_USER, code, lParam).
// lParam is 0, except in ncFirstKey when the controlling program set the
// Unicode block's FirstKeyWanted: then it is the first key's character.
enum TNotification : std::uint32_t {
  ncCommandHH = 100,
  ncCommandMM = 103,
  ncComposeEnd = 200,
  ncComposeStart = 201,
  ncFirstKey = 202,
  ncNextKey = 203,  // only to a controller that asked for the keys (TUnicodeBlock::FirstKeyWanted)
  ncDecimalToggled = 300,
};

// What the library does with a note of the machine's (engine/process.h) at
// once: posts the notification, lets the controller take the foreground for
// a command, or beeps. An owner that answers for the system
// (TProcess::Prepared) has another thread do it.
void TellNow(const TSharedBlock& block, const TNote& note);

constexpr bool KeyIsDown(std::uint32_t flags) { return (flags & 0x80000000u) == 0; }
constexpr bool KeyIsUp(std::uint32_t flags) { return (flags & 0x80000000u) != 0; }

// One keyboard event. Returns 0 to deliver it, 1 to swallow it, or what the
// next hook returned for an event handed on.
//
// In the process that installed the hook (HookHandle set) Windows also calls
// the hook, on the installing thread, for the keys of programs that cannot
// load this library: those of the other width. Such a key belongs to a
// window of another thread; it is handed on at once, and nothing else
// happens: no state changes, nothing is swallowed, posted or beeped. So is
// every key of a program that had cfControllerTypes at load, where the
// controlling program composes, or cfKeyloomOff, where nobody does
// (HandsKeysOn). A VK_PACKET event (a character that SendInput typed)
// neither moves the machine nor is swallowed.
win::LRESULT HandleKeyEvent(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam);

// One event as the keyboard hook takes it from a program's queue: as
// HandleKeyEvent, except that a key message with the flags of the library's
// own posts (engine/keystrokes.h) changes nothing and is delivered (outside
// a sequence handed on when code is not 0). The low-level path sees no
// posted messages and calls HandleKeyEvent.
win::LRESULT HandleHookedKey(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam);

}  // namespace kl
