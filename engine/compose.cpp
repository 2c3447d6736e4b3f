#include "engine/compose.h"

#include "engine/code_point_input.h"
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

void Notify(const TProcess& process, TNotification n, std::uint8_t detail = 0) {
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

// A command that brings up the controller's window: the program in front,
// where the keys were typed, lets the controller take the foreground, which
// Windows refuses a program in the background.
void NotifyCommand(const TProcess& process, TNotification n) {
  win::DWORD controller = 0;
  win::GetWindowThreadProcessId(reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(process.Block->NotifyWindow)),
                                &controller);
  if (controller != 0) win::AllowSetForegroundWindow(controller);
  Notify(process, n);
}

void Beep(const TProcess& process) { win::MessageBeep(process.Block->SimpleBeep ? 0xFFFFu : 0u); }

void SetState(TProcess& process, TComposeState state) {
  process.ComposeState = state;
  process.Composing = state >= csAwaitFirst;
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
  const TLookupOptions options = PairOptions(process.Unicode, process.PendingPair, LookupOptionsOf(block));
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
  } else if (!TryMacro(process) && !TryUnicode(process, options)) {
    TLongerSequence& longer = process.Longer;
    longer = {{process.PendingPair[0], process.PendingPair[1]}, 2};
    if (IsCodePointStart(longer.Keys[0], longer.Keys[1])) {
      SetState(process, csAwaitDigit);
      TellNextKey(process, longer.Keys[1]);
      return true;
    }
    if (BeginsLongerSequence(process.Unicode, longer.Keys, 2, options)) {
      SetState(process, csAwaitMore);
      TellNextKey(process, longer.Keys[1]);
      return true;
    }
    if (block.BeepFlags & bfBeepOnUnresolved) Beep(process);
  }
  return false;
}

// Ends a sequence whose last key has been taken: what it typed, or the beep
// for nothing (cp 0), then ncComposeEnd; the next key-up ends it.
win::LRESULT EndLonger(TProcess& process, std::uint32_t cp) {
  SetState(process, csAwaitRelease);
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
  const TLookupOptions options =
      SequenceOptions(process.Unicode, longer.Keys, longer.Count, LookupOptionsOf(*process.Block));
  if (std::uint32_t cp = LookupUnicodeSequence(process.Unicode, longer.Keys, longer.Count, options))
    return EndLonger(process, cp);
  if (longer.Count < kMaxSequenceKeys && BeginsLongerSequence(process.Unicode, longer.Keys, longer.Count, options)) {
    TellNextKey(process, longer.Keys[longer.Count - 1]);
    return 1;
  }
  return EndLonger(process, 0);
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

// The Ctrl tap is complete.
void StartSequence(TProcess& process) {
  SetState(process, csAwaitFirst);
  process.Modifiers = {};
  TakeLayoutInUse(process);
  Notify(process, ncComposeStart);
}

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

// Inlined into the hook procedure: the common case, a key outside a
// sequence, then makes no call of the library's own.
template <bool Hooked>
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
  if (vk == win::VK_SHIFT) {
    if (!IsOwnPost<Hooked>(flags)) process.ShiftDown = KeyIsDown(flags);
  } else if (process.ComposeState == csIdle) {
    if (vk == win::VK_CONTROL && KeyIsDown(flags) && !IsOwnPost<Hooked>(flags)) SetState(process, csCtrlDown);
  } else if (process.ComposeState == csCtrlDown && vk != win::VK_PACKET && !IsOwnPost<Hooked>(flags)) {
    if (vk == win::VK_CONTROL && KeyIsUp(flags)) {
      StartSequence(process);
    } else {
      SetState(process, csIdle);  // anything between, a repeat of Ctrl included, ends the tap
    }
  }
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

  if (vk == win::VK_CAPITAL) return 0;
  if (vk == win::VK_SHIFT) {
    process.ShiftDown = KeyIsDown(flags);
    return 1;
  }
  if (process.ComposeState != csAwaitRelease)
    if (const win::LRESULT r = Modifier(process, vk, flags); r >= 0) return r;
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
      if (down) return 1;
      SetState(process, csIdle);
      return 0;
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
    return EndLonger(process, IsTypableCodePoint(longer.CodePoint) ? longer.CodePoint : 0);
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

win::LRESULT HandleKeyEvent(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam) {
  return Handle<false>(process, code, wParam, lParam);
}

win::LRESULT HandleHookedKey(TProcess& process, std::int32_t code, std::uint32_t wParam, std::uint32_t lParam) {
  return Handle<true>(process, code, wParam, lParam);
}

}  // namespace kl
