#include "engine/compose.h"

#include "engine/code_point_input.h"
#include "engine/compose_key.h"
#include "engine/key_chars.h"
#include "engine/keystrokes.h"
#include "engine/letter_case.h"
#include "engine/lookup.h"
#include "engine/macros.h"
#include "engine/output.h"
#include "engine/unicode_lookup.h"
#include "engine/unicode_output.h"

namespace kl {
namespace {

constexpr std::uint32_t kVkDecimal = win::VK_DECIMAL;
constexpr std::int32_t kLastCancelKey = 0x2F;  // codes up to here cancel a sequence

// What the machine tells goes out at once, or, where its owner answers for
// the system (TProcess::Prepared), to the owner, whose thread tells it
// later (TellNow). One function out of line for every kind, so that the
// library's many callers pay a call each.
[[gnu::noinline]] void Tell(const TProcess& process, TNote note) {
  if (process.Prepared != nullptr) [[unlikely]] return process.Prepared->Tell(process, note);
  const TSharedBlock& block = *process.Block;
  const auto window = reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(block.NotifyWindow));
  if (note.Kind == TNote::nNotify) {
    win::PostMessageA(window, win::WM_USER, note.Notification, note.Detail);
  } else if (note.Kind == TNote::nCommand) {
    // A command brings up the controller's window: the program in front,
    // where the keys were typed, lets the controller take the foreground,
    // which Windows refuses a program in the background.
    win::DWORD controller = 0;
    win::GetWindowThreadProcessId(window, &controller);
    if (controller != 0) win::AllowSetForegroundWindow(controller);
    win::PostMessageA(window, win::WM_USER, note.Notification, note.Detail);
  } else {
    win::MessageBeep(block.SimpleBeep ? 0xFFFFu : 0u);
  }
}

// A notification, the kind a gesture makes three of: one call, which
// posts at once where the library asks the system itself (through Tell,
// the library's gesture took 7 per cent longer on the host).
[[gnu::noinline]] void Notify(const TProcess& process, TNotification n, std::uint8_t detail = 0) {
  if (process.Prepared != nullptr) [[unlikely]] return Tell(process, {TNote::nNotify, detail, n});
  win::PostMessageA(reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(process.Block->NotifyWindow)),
                    win::WM_USER, n, detail);
}

// The controller asked for the keys of a sequence (the hint while composing).
bool KeysWanted(const TProcess& process) { return process.Unicode != nullptr && process.Unicode->FirstKeyWanted != 0; }

// A key that a sequence took and goes on after: told only when asked, so
// that an older controller sees the notifications it always did.
void TellNextKey(const TProcess& process, std::uint8_t key) {
  if (KeysWanted(process)) Notify(process, ncNextKey, key);
}

void NotifyCommand(const TProcess& process, TNotification n) { Tell(process, {TNote::nCommand, 0, n}); }

void Beep(const TProcess& process) { Tell(process, {TNote::nBeep, 0, 0}); }

// GetTickCount, or the owner's clock.
[[gnu::noinline]] std::uint32_t Now(const TProcess& process) {
  return process.Prepared != nullptr ? process.Prepared->Now(process) : win::GetTickCount();
}

void SetState(TProcess& process, TComposeState state) {
  process.ComposeState = state;
  process.Composing = IsSequenceState(state);
}

bool IsPairOf(const TProcess& process, std::uint8_t letter) {
  return Capital(process.PendingPair[0]) == letter && Capital(process.PendingPair[1]) == letter;
}

// Abandons the sequence; the event that cancelled it is delivered.
win::LRESULT CancelCompose(TProcess& process) {
  if (process.Block->BeepFlags & bfBeepOnCancel) Beep(process);
  SetState(process, csIdle);
  Notify(process, ncComposeEnd);
  return 0;
}

// The translation table first, then the commands, then the macros, then the
// Unicode table. Where the Unicode table gives the keys as typed, the tables
// look the pair up as typed alone (PairOptions), and such a sequence wins
// over a reversed or case-changed form of another entry; the commands and the
// macros still come before it. A pair that nothing resolves but that is the
// start 0 x, or that begins a longer Unicode entry, keeps the sequence open:
// true then.
bool ResolvePair(TProcess& process) {
  TSharedBlock& block = *process.Block;
  std::uint32_t typed = 0;  // the Unicode table's character for the keys as typed, when the rule looked it up
  bool typedIsAll = false;   // the rule chose the keys as typed: typed is all that the Unicode table has for them
  TLookupOptions options = LookupOptionsOf(block);
  if (options.AllowReversed || options.IgnoreCase) {
    options = PairOptions(process.Unicode, process.PendingPair, options, &typed);
    typedIsAll = !options.AllowReversed && !options.IgnoreCase;
  }
  // With an option still on, the rule looked the keys up as typed and found
  // nothing: only their other forms are left for the Unicode table.
  const bool typedDone = options.AllowReversed || options.IgnoreCase;
  if (std::uint8_t c = LookupPair(block.TranslationTable, process.PendingPair, options)) {
    SendChar(process, c);
  } else if (IsPairOf(process, 'D')) {
    block.DecimalReplace ^= 1;
    Notify(process, ncDecimalToggled);
  } else if (IsPairOf(process, 'H')) {
    NotifyCommand(process, ncCommandHH);
  } else if (IsPairOf(process, 'I')) {
    PrintTargetName(process);
  } else if (IsPairOf(process, 'M')) {
    NotifyCommand(process, ncCommandMM);
  } else if (TryMacro(process)) {  // the macro played
  } else if (typed != 0) {
    TypeUnicodeResult(process, typed);
  } else if (typedIsAll || !TryUnicode(process, options, typedDone)) {
    TLongerSequence& longer = process.Longer;
    longer = {{process.PendingPair[0], process.PendingPair[1]}, 2};
    if (IsCodePointStart(longer.Keys[0], longer.Keys[1])) {
      SetState(process, csAwaitDigit);
      TellNextKey(process, longer.Keys[1]);
      return true;
    }
    if (BeginsLongerSequence(process.Unicode, longer.Keys, 2, options, &longer.Hint, process.UnicodeExtension)) {
      SetState(process, csAwaitMore);
      TellNextKey(process, longer.Keys[1]);
      return true;
    }
    if (block.BeepFlags & bfBeepOnUnresolved) Beep(process);
  }
  return false;
}

// Ends a sequence whose last key (vk) has been taken: what it typed, or the
// beep for nothing (cp 0), then ncComposeEnd; the next key-up ends it.
win::LRESULT EndLonger(TProcess& process, std::uint32_t vk, std::uint32_t cp) {
  SetState(process, csAwaitRelease);
  process.ReleaseKey = vk;
  if (cp != 0)
    TypeUnicodeResult(process, cp);
  else if (process.Block->BeepFlags & bfBeepOnUnresolved)
    Beep(process);
  Notify(process, ncComposeEnd);
  return 1;
}

// The third or fourth key of a longer Unicode sequence (a key-down above 0x2F).
win::LRESULT TakeLongerKey(TProcess& process, std::uint32_t vk) {
  TLongerSequence& longer = process.Longer;
  longer.Keys[longer.Count++] = KeyToChar(process, vk);
  const TSequenceStep step =
      TakeSequenceKey(process.Unicode, longer.Keys, longer.Count, LookupOptionsOf(*process.Block), longer.Hint);
  if (step.Open) {
    TellNextKey(process, longer.Keys[longer.Count - 1]);
    return 1;
  }
  return EndLonger(process, vk, step.CodePoint);
}

// A key-down after 0 x: a hex digit, Backspace taking one back, Space or
// Enter typing the character; any other key cancels. A seventh digit beeps.
win::LRESULT TakeDigitKey(TProcess& process, std::uint32_t vk);

// Ctrl and Alt inside a sequence, before the key is looked at: AltGr sends
// Ctrl then Alt, so Ctrl is delivered and decides nothing until the next
// event. Alt after it, or the right Alt (an extended key), is AltGr: the
// keys typed meanwhile are AltGr's characters. A key pressed with Ctrl
// alone cancels the sequence and reaches its window with the Ctrl it has
// seen; Ctrl released with nothing between cancels it at its release.
// Returns -1 for an event that is no such modifier event.
win::LRESULT Modifier(TProcess& process, std::uint32_t vk, std::uint32_t flags);

// Hands the event to the next hook unchanged; its result becomes ours.
win::LRESULT HandOn(const TProcess& process, std::int32_t code, std::uint32_t vk, std::uint32_t flags) {
  return win::CallNextHookEx(process.HookHandle, code, vk, static_cast<win::LPARAM>(static_cast<std::int32_t>(flags)));
}

// The tap of the compose key is complete; key: the compose key as read for
// this tap, which the sequence keeps.
void StartSequence(TProcess& process, TComposeKey key) {
  SetState(process, csAwaitFirst);
  process.Modifiers = {};
  process.ShiftHeldIn = process.ShiftDown;
  // Read once for the sequence: a choice that the controlling program makes
  // meanwhile counts from the next sequence on. Without a limit the clock is
  // not read.
  const std::uint32_t limit = SequenceTimeoutOf(process.UnicodeExtension);
  const std::uint8_t ownKeyVk = kOwnKeyVks[key];  // key: one of kComposeKeyCount (ComposeKeyOf)
  process.SequenceWatch = limit != 0 ? kWatchLimit : 0;
  process.SequenceLimitMs = limit;
  process.OwnKeyVk = ownKeyVk;
  if (limit != 0) process.LastKeyTime = Now(process);
  TakeLayoutInUse(process);
  Notify(process, ncComposeStart);
}

// The tap of a modifier or of Shift twice: the compose key is read here.
void StartSequence(TProcess& process) { StartSequence(process, ComposeKeyOf(process.UnicodeExtension)); }

// Where the keyboard hook takes the event from a program's queue (Hooked),
// a key message that the library's posts made (engine/keystrokes.h gives
// them flags no keyboard gives): on Windows posted key messages pass the hook
// when the program takes them. It changes nothing, so that what a macro or a
// replacement types never starts, continues or replays a gesture, whether it
// comes back inside a macro's wait or at the program's next look at its
// queue; it is delivered (outside a sequence handed on when its code is not
// 0, as any key). Only the rows that change something test it: an ordinary
// key outside a sequence pays nothing for it. The low-level path sees no
// posted messages and tests nothing.
template <bool Hooked>
bool IsOwnPost(std::uint32_t flags) {
  return Hooked && IsPostedKey(flags);
}

// An event of a compose key that is a modifier (Ctrl, the right Ctrl, the
// right Alt): its press begins the tap, a repeat ends it (and the next
// repeat begins one again), its release completes it.
inline void ModifierTap(TProcess& process, bool down) {
  if (process.ComposeState == csIdle) {
    if (down) SetState(process, csCtrlDown);
  } else if (down) {
    SetState(process, csIdle);
  } else {
    StartSequence(process);
  }
}

// Two taps of Shift with nothing between, the second pressed within
// kDoubleTapMs of the first one's release; a held Shift's repeat, or any other
// key between, ends them. Shift reaches its window throughout.
void DoubleShift(TProcess& process, std::uint32_t vk, bool down) {
  if (vk != win::VK_SHIFT) {
    SetState(process, csIdle);
    return;
  }
  switch (process.ComposeState) {
    case csIdle:
      if (down) SetState(process, csCtrlDown);
      break;
    case csCtrlDown:
      if (down) {
        SetState(process, csIdle);
      } else {
        SetState(process, csShiftTapped);
        process.TapTime = Now(process);
      }
      break;
    case csShiftTapped:
      if (down) SetState(process, Now(process) - process.TapTime <= kDoubleTapMs ? csShiftAgain : csCtrlDown);
      break;
    default:  // csShiftAgain
      if (down)
        SetState(process, csIdle);
      else
        StartSequence(process);
  }
}

// A press and release of a lock key, as SendInput takes them: Caps Lock's,
// then Scroll Lock's. Read-only, so that switching a lock back builds nothing.
constexpr win::INPUT LockEvent(std::uint16_t vk, win::DWORD flags) {
  return {.type = win::INPUT_KEYBOARD, .ki = {.wVk = vk, .wScan = 0, .dwFlags = flags, .time = 0, .dwExtraInfo = 0}};
}
constexpr win::INPUT kLockTaps[2][2] = {
    {LockEvent(win::VK_CAPITAL, 0), LockEvent(win::VK_CAPITAL, win::KEYEVENTF_KEYUP)},
    {LockEvent(win::VK_SCROLL, 0), LockEvent(win::VK_SCROLL, win::KEYEVENTF_KEYUP)},
};

// The release of a compose key of its own whose press was taken. Where the
// keyboard hook took it, the system had switched Caps Lock or Scroll Lock at
// the press, before any such hook sees a key: a press and release of the
// lock put in the input switch it back. They carry no scan code, as the
// library's own posts, so that the machine lets them pass (the window sees
// them). One call puts both, so that no other input comes between them and
// the key costs one trip into the system, not two. The low-level path takes
// the key before the system switches it.
void ReleaseTaken(TProcess& process, std::uint32_t vk, bool hooked) {
  process.ComposeKeyTaken = false;
  if (!hooked || (vk != win::VK_CAPITAL && vk != win::VK_SCROLL)) return;
  win::SendInput(2, kLockTaps[vk == win::VK_SCROLL], sizeof(win::INPUT));
}

// The release of a compose key of its own outside a sequence: where its
// press was taken, so is the release, which completes the tap. Apart from
// the press, so that the press saves no registers for these calls.
[[gnu::noinline]] win::LRESULT OwnKeyReleased(TProcess& process, TComposeKey key, std::uint32_t vk, bool hooked) {
  if (!process.ComposeKeyTaken) return 0;  // its press went on
  ReleaseTaken(process, vk, hooked);
  if (process.ComposeState == csCtrlDown) StartSequence(process, key);
  return 1;
}

// An event of a compose key of its own (Menu, Caps Lock, Scroll Lock,
// Pause, Insert) outside a sequence: it is taken, press and release, and
// never reaches the window, unless Shift, Ctrl or Alt is held as it goes
// down: then it goes on, so that Shift with Caps Lock still toggles it and
// Shift with Insert still pastes. None of its events is Shift's, Ctrl's or
// Alt's. Returns what becomes of the event.
[[gnu::noinline]] win::LRESULT OwnKeyEvent(TProcess& process, TComposeKey key, std::uint32_t vk, std::uint32_t flags,
                                           bool hooked) {
  if (KeyIsUp(flags)) return OwnKeyReleased(process, key, vk, hooked);
  if (process.ComposeKeyTaken) return 1;  // its repeats
  if (process.ShiftDown || process.CtrlHeld || process.AltHeld) {
    SetState(process, csIdle);
    return 0;
  }
  process.ComposeKeyTaken = true;
  SetState(process, csCtrlDown);
  return 1;
}

// An event of a key that can start or end a gesture (IsGestureKey), outside
// a sequence, where the compose key is neither the Ctrl tap nor one of its
// own (OwnKeyEvent); not a post of the library's own. The right Ctrl's and
// the right Alt's tap: the key goes down and up with no other event between
// but Shift (a repeat of the key ends the tap, and the next repeat begins one
// again); the key reaches its window. Shift's double tap. Returns what
// becomes of the event.
[[gnu::noinline]] win::LRESULT GestureKey(TProcess& process, TComposeKey key, std::uint32_t vk, std::uint32_t flags) {
  const bool down = KeyIsDown(flags);
  // Ctrl and Alt as seen outside a sequence, where a compose key of its own
  // is pressed.
  if (vk == win::VK_SHIFT) process.ShiftDown = down;
  if (vk == win::VK_CONTROL) process.CtrlHeld = down;
  if (vk == win::VK_MENU) process.AltHeld = down;
  if (key == ckDoubleShift) {
    DoubleShift(process, vk, down);
    return 0;
  }
  if (vk == win::VK_SHIFT) return 0;  // Shift between never ends a tap
  if (!IsComposeKeyEvent(key, vk, flags)) {
    SetState(process, csIdle);  // any other event ends the tap
    return 0;
  }
  ModifierTap(process, down);  // the right Ctrl's or the right Alt's
  return 0;
}

// A compose key of its own inside a sequence: its press cancels the sequence
// (as Ctrl tapped inside one does), or leaves one that awaits its release;
// both its press and release are taken. With Shift held it is the key it
// always was. -1 for any other event.
win::LRESULT ComposeKeyInside(TProcess& process, std::uint32_t vk, std::uint32_t flags, bool hooked) {
  const TComposeKey key = ComposeKeyOf(process);
  if (!IsKeyOfItsOwn(key) || !IsComposeKeyEvent(key, vk, flags)) return -1;
  if (KeyIsUp(flags)) {
    if (!process.ComposeKeyTaken) return -1;
    ReleaseTaken(process, vk, hooked);
    return 1;
  }
  if (!process.ComposeKeyTaken) {
    if (process.ShiftDown) return -1;
    process.ComposeKeyTaken = true;
    if (process.ComposeState == csAwaitRelease)
      SetState(process, csIdle);
    else
      CancelCompose(process);
  }
  return 1;
}

// Started: the key comes after a sequence, so the rest of start-up has run
// (engine/process.h, StartupRest).
template <bool Hooked, bool Started = false>
[[gnu::always_inline]] inline win::LRESULT OutsideSequence(TProcess& process, std::int32_t code, std::uint32_t vk,
                                                           std::uint32_t flags);

// The sequence is over, ended by this key-down: the key is handled as
// outside one (it reaches its window as typed, or begins a gesture).
template <bool Hooked>
[[gnu::noinline]] win::LRESULT AfterTheSequence(TProcess& process, std::int32_t code, std::uint32_t vk,
                                                std::uint32_t flags) {
  SetState(process, csIdle);
  return OutsideSequence<Hooked, true>(process, code, vk, flags);
}

// A key pressed later than the time limit after the sequence's start or its
// previous key press: the sequence ends, and the key is handled as outside
// one.
template <bool Hooked>
[[gnu::noinline]] win::LRESULT LateKey(TProcess& process, std::int32_t code, std::uint32_t vk, std::uint32_t flags) {
  CancelCompose(process);
  return AfterTheSequence<Hooked>(process, code, vk, flags);
}

// Inlined into the hook procedure: the common case, a key outside a
// sequence, then makes no call of the library's own.
template <bool Hooked, bool Started>
[[gnu::always_inline]] inline win::LRESULT OutsideSequence(TProcess& process, std::int32_t code, std::uint32_t vk,
                                                           std::uint32_t flags) {
  const TSharedBlock& block = *process.Block;
  if (code != 0) return HandOn(process, code, vk, flags);
  if (block.DecimalReplace && vk == kVkDecimal && !IsOwnPost<Hooked>(flags)) {
    if (KeyIsUp(flags)) return 0;
    // Read once: the controlling program may store another character between
    // the output's key-down and its character, which must agree.
    OutputOf(process).Decimal(process, block.DecimalChar);
    return 1;
  }
  if (IsGestureKey(vk)) [[unlikely]] {
    if (IsOwnPost<Hooked>(flags)) return 0;
    // The compose key is the Unicode block's: the first such key in a
    // process opens that block where the library's load left it closed
    // (the low-level path's state has it from the start). Every sequence
    // begins here, so its keys find the table and the time limit there too.
    if constexpr (Hooked && !Started) FinishStartup(process);
    if (const TComposeKey key = ComposeKeyOf(process); key != ckCtrl) {
      // kOwnKeyVks is 0 for a compose key that is no key of its own, and no
      // gesture key is 0: one load and one comparison choose.
      if (vk == kOwnKeyVks[key]) return OwnKeyEvent(process, key, vk, flags, Hooked);
      return GestureKey(process, key, vk, flags);
    }
    // The Ctrl tap, inline: the gesture of every user who chose no other.
    const bool down = KeyIsDown(flags);
    if (vk == win::VK_SHIFT) {
      process.ShiftDown = down;
    } else if (vk != win::VK_CONTROL) {
      SetState(process, csIdle);  // another key between ends the tap
    } else {
      ModifierTap(process, down);
    }
    return 0;
  }
  if (process.ComposeState != csIdle && vk != win::VK_PACKET && !IsOwnPost<Hooked>(flags))
    SetState(process, csIdle);  // anything between ends the tap
  return 0;
}

// Kept out of line: the hook's common case, a key outside a sequence, then
// saves and restores none of the registers that the sequence's work needs
// (a fifth off an ordinary key in make bench).
template <bool Hooked>
[[gnu::noinline]] win::LRESULT InsideSequence(TProcess& process, std::int32_t code, std::uint32_t vk,
                                              std::uint32_t flags) {
  // A character typed by SendInput (the controlling program's low-level
  // path types so) is no key of the pair: it goes to its window untouched.
  if (vk == win::VK_PACKET || IsOwnPost<Hooked>(flags)) return 0;
  TLastEvent& last = process.LastEvent;
  if (code == last.Code && vk == last.Key && flags == last.Flags) return 1;
  last = {code, static_cast<std::uint16_t>(vk), flags};

  // The time limit, where the sequence began with one: one test of a byte
  // of the state when it did not.
  if (process.SequenceWatch & kWatchLimit) [[unlikely]] {
    if (KeyIsDown(flags) && process.ComposeState != csAwaitRelease) {
      const std::uint32_t now = Now(process);
      const bool late = now - process.LastKeyTime > process.SequenceLimitMs;
      process.LastKeyTime = now;
      if (late) return LateKey<Hooked>(process, code, vk, flags);
    }
  }
  // A compose key of its own, after the limit (a late press of it begins a
  // gesture anew). OwnKeyVk is 0 where the sequence began with no key of its
  // own, and ComposeKeyInside turns down a virtual key of 0: one comparison
  // in line, where a test of a bit that led out of line to the comparison
  // cost the gesture begun by such a key about 2 ns in make bench.
  if (vk == process.OwnKeyVk) [[unlikely]]
    if (const win::LRESULT r = ComposeKeyInside(process, vk, flags, Hooked); r >= 0) return r;

  if (vk == win::VK_CAPITAL) return 0;
  if (vk == win::VK_SHIFT) {
    // The sequence takes Shift, which chooses its keys' characters; but a
    // Shift that was down before it reached its window pressed, and its
    // release goes there too: taken, the window would hold Shift down, and
    // the user's next text would come out in capitals.
    const bool down = KeyIsDown(flags), heldIn = process.ShiftHeldIn;
    // Once the keys are complete, a new press of Shift before the last key
    // is up is a fast typist's next capital: it ends the sequence as any
    // other key's press does and reaches its window, or the capital would
    // come out small. A held Shift's repeats stay taken, as do the keys
    // pressed while a macro plays.
    if (down && !process.ShiftDown && process.ComposeState == csAwaitRelease && process.Playbacks == 0)
      return AfterTheSequence<Hooked>(process, code, vk, flags);
    process.ShiftDown = down;
    process.ShiftHeldIn = heldIn && down;
    return heldIn && !down ? 0 : 1;
  }
  if (process.ComposeState != csAwaitRelease) {
    // Any other key only ends Ctrl's being alone: tested here, not in a call
    // at every key of a sequence.
    if (vk == win::VK_CONTROL || vk == win::VK_MENU) {
      if (const win::LRESULT r = Modifier(process, vk, flags); r >= 0) return r;
    } else {
      process.Modifiers.CtrlAlone = false;
    }
  }
  const bool down = KeyIsDown(flags);
  const bool pairKey = down && static_cast<std::int32_t>(vk) > kLastCancelKey;
  if (down && process.ComposeState != csAwaitRelease && process.Modifiers.Ctrl && !process.Modifiers.Alt)
    return CancelCompose(process);  // Ctrl and a key: a shortcut, which reaches its window
  switch (process.ComposeState) {
    case csAwaitFirst:
      if (!pairKey) return CancelCompose(process);
      SetState(process, csAwaitSecond);
      process.PendingPair[0] = KeyToChar(process, vk);
      // The key's character goes along only to a controller that asked for
      // it in the Unicode block; otherwise lParam is 0, as always.
      Notify(process, ncFirstKey, KeysWanted(process) ? process.PendingPair[0] : 0);
      return 1;
    case csAwaitSecond:
      if (!down) return 1;
      if (!pairKey) return CancelCompose(process);
      // csAwaitRelease before anything else: a macro's waits may bring nested
      // events, which must find the pair complete.
      SetState(process, csAwaitRelease);
      process.ReleaseKey = vk;
      process.PendingPair[1] = KeyToChar(process, vk);
      if (!ResolvePair(process)) Notify(process, ncComposeEnd);
      return 1;
    case csAwaitMore:
      if (!down) return 1;
      if (!pairKey) return CancelCompose(process);
      return TakeLongerKey(process, vk);
    case csAwaitDigit:
      if (!down) return 1;
      return TakeDigitKey(process, vk);
    default:  // csAwaitRelease
      if (!down) {
        SetState(process, csIdle);
        return 0;
      }
      // The last key's repeats are swallowed: held, it must not type itself.
      // So is every key pressed while a macro plays, whose waits bring the
      // user's keys here. A press of another key (a fast typist's next key,
      // pressed before the last one is released) ends the sequence, as a
      // release would, and reaches its window as typed; Shift's above.
      if (vk == process.ReleaseKey || process.Playbacks != 0) return 1;
      return AfterTheSequence<Hooked>(process, code, vk, flags);
  }
}

win::LRESULT TakeDigitKey(TProcess& process, std::uint32_t vk) {
  TLongerSequence& longer = process.Longer;
  if (vk == win::VK_BACK) {
    if (longer.Digits == 0) return CancelCompose(process);
    --longer.Digits;
    longer.CodePoint >>= 4;
    TellNextKey(process, '\b');
    return 1;
  }
  if (vk == win::VK_SPACE || vk == win::VK_RETURN) {
    if (longer.Digits == 0) return CancelCompose(process);
    return EndLonger(process, vk, IsTypableCodePoint(longer.CodePoint) ? longer.CodePoint : 0);
  }
  const std::uint8_t key = static_cast<std::int32_t>(vk) > kLastCancelKey ? KeyToChar(process, vk) : 0;
  const int digit = key != 0 ? HexDigitValue(key) : -1;
  if (digit < 0) return CancelCompose(process);
  if (longer.Digits == kMaxCodePointDigits) {
    if (process.Block->BeepFlags & bfBeepOnUnresolved) Beep(process);
    return 1;
  }
  ++longer.Digits;
  longer.CodePoint = longer.CodePoint << 4 | static_cast<std::uint32_t>(digit);
  TellNextKey(process, key);
  return 1;
}

win::LRESULT Modifier(TProcess& process, std::uint32_t vk, std::uint32_t flags) {
  TModifiers& m = process.Modifiers;
  const bool down = KeyIsDown(flags);
  if (vk == win::VK_CONTROL) {
    if (down) {
      if (!m.Ctrl) m = {true, true, m.Alt};
      return 0;
    }
    if (!m.Ctrl) return -1;  // held since before the sequence: a key-up as any other
    const bool alone = m.CtrlAlone;
    m.Ctrl = m.CtrlAlone = false;
    return alone ? CancelCompose(process) : 0;
  }
  if (vk == win::VK_MENU) {
    const bool rightAlt = (flags & 0x01000000u) != 0;
    if (down) {
      if (!m.Ctrl && !rightAlt) return -1;  // Alt alone cancels, as before
      m.Alt = true;
      m.CtrlAlone = false;
      EnsureKeyTable(process);
      return 0;
    }
    if (!m.Alt) return -1;
    m.Alt = false;
    return 0;
  }
  m.CtrlAlone = false;
  return -1;
}

template <bool Hooked>
[[gnu::always_inline]] inline win::LRESULT RunMachine(TProcess& process, std::int32_t code, std::uint32_t vk,
                                                      std::uint32_t flags) {
  if (process.HandsKeysOn) [[unlikely]] return HandOn(process, code, vk, flags);
  return process.Composing ? InsideSequence<Hooked>(process, code, vk, flags)
                           : OutsideSequence<Hooked>(process, code, vk, flags);
}

// The key being typed is another thread's when the foreground window, which
// takes the keyboard, belongs to a thread other than this one. Without a
// foreground window (while the focus moves) the key is taken as this
// thread's, as it always was.
bool IsAnotherThreadsKey() {
  const win::DWORD owner = win::GetWindowThreadProcessId(win::GetForegroundWindow(), nullptr);
  return owner != 0 && owner != win::GetCurrentThreadId();
}

// Out of line, and reached by a jump: every other process pays one test of
// HookHandle, and its ordinary key still saves no registers.
template <bool Hooked>
[[gnu::noinline]] win::LRESULT InInstallingProcess(TProcess& process, std::int32_t code, std::uint32_t vk,
                                                   std::uint32_t flags) {
  if (IsAnotherThreadsKey()) return HandOn(process, code, vk, flags);
  return RunMachine<Hooked>(process, code, vk, flags);
}

template <bool Hooked>
[[gnu::always_inline]] inline win::LRESULT Handle(TProcess& process, std::int32_t code, std::uint32_t wParam,
                                                  std::uint32_t lParam) {
  if (process.HookHandle != nullptr) [[unlikely]] return InInstallingProcess<Hooked>(process, code, wParam, lParam);
  return RunMachine<Hooked>(process, code, wParam, lParam);
}

}  // namespace

void TellNow(const TSharedBlock& block, const TNote& note) {
  // A state that answers for nothing, over the block: the library's own way.
  TProcess process;
  process.Block = const_cast<TSharedBlock*>(&block);
  Tell(process, note);
}

win::LRESULT HandleKeyEvent(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam) {
  return Handle<false>(process, code, wParam, lParam);
}

win::LRESULT HandleHookedKey(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam) {
  return Handle<true>(process, code, wParam, lParam);
}

}  // namespace kl
