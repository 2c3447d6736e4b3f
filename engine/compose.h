// The compose state machine that the keyboard hook drives.
//
//   csIdle --Ctrl down--> csCtrlDown --Ctrl up--> csAwaitFirst    (ncComposeStart)
//   csAwaitFirst   --key down above 0x2F--> csAwaitSecond         (ncFirstKey)
//   csAwaitSecond  --key down above 0x2F--> csAwaitRelease        (resolve, ncComposeEnd)
//   csAwaitRelease --any key up--> csIdle
// A key at or below 0x2F, or a key-up while the first key is awaited, cancels.
#pragma once

#include <cstdint>

#include "engine/process.h"

namespace kl {

// Notification codes: PostMessageA(NotifyWindow, WM_USER, code, 0).
enum TNotification : std::uint32_t {
  ncCommandHH = 100,
  ncCommandMM = 103,
  ncComposeEnd = 200,
  ncComposeStart = 201,
  ncFirstKey = 202,
  ncDecimalToggled = 300,
};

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
