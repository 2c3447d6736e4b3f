#include "output/macros.h"

#include <algorithm>
#include <cstring>

#include "output/keystrokes.h"

namespace kl {

void ClearMacros(TSharedBlock& block) { block.MacroCount = 0; }

void AddMacro(TSharedBlock& block, const std::uint8_t* key, const std::uint8_t* text) {
  // A full table keeps its 75 macros; further calls store nothing.
  std::int32_t count = block.MacroCount;
  if (count < 0 || count >= static_cast<std::int32_t>(kMacroSlots)) return;
  TMacroSlot& slot = block.Macros[count];
  std::size_t keyLength = std::min<std::size_t>(key[0], 2);
  std::size_t textLength = std::min<std::size_t>(text[0], kMacroTextMax);
  slot.Key[0] = keyLength > 0 ? key[1] : 0;  // a short key matches a pair with 0 in its place
  slot.Key[1] = keyLength > 1 ? key[2] : 0;
  slot.Key[2] = 0;
  slot.Length = static_cast<std::uint8_t>(textLength);
  std::memcpy(slot.Text, text + 1, textLength);
  block.MacroCount = count + 1;  // the slot is complete before the count shows it
}

bool FindAndPlayMacro(TProcess& process, TPlayback& playback, const std::uint8_t key[3]) {
  // Read once; any process may have written it, so never trust it past the table.
  std::int32_t count = std::min<std::int32_t>(process.Block->MacroCount, kMacroSlots);
  for (std::int32_t i = 0; i < count; ++i) {
    const TMacroSlot& slot = process.Block->Macros[i];
    if (std::memcmp(slot.Key, key, 3) == 0) {
      ++process.PlaysStarted;
      PlayMacro(process, playback, slot);
      return true;
    }
  }
  return false;
}

bool TryCaseVariants(TProcess& process, TPlayback& playback, std::uint8_t c1, std::uint8_t c2) {
  // The macro table's own rule: bit 5 is set whatever the byte, so the first
  // variant changes non-letters too, and no variant brings them back.
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c & ~0x20 : c); };
  std::uint8_t l1 = c1 | 0x20, l2 = c2 | 0x20, u1 = up(l1), u2 = up(l2);
  const std::uint8_t variants[4][3] = {{l1, l2, 0}, {l1, u2, 0}, {u1, u2, 0}, {u1, l2, 0}};
  for (const auto& key : variants)
    if (FindAndPlayMacro(process, playback, key)) return true;
  return false;
}

bool TryMacro(TProcess& process) {
  if (process.Playbacks >= kMaxNestedPlaybacks) return false;
  // Hook calls nest only inside a playback's waits: with none playing, this
  // is the keystroke's own hook call, and its count starts afresh.
  if (process.Playbacks == 0) process.PlaysStarted = 0;
  if (process.PlaysStarted >= kMaxPlaysPerKeystroke) return false;
  struct Nesting {
    TProcess& process;
    explicit Nesting(TProcess& p) : process(p) { ++process.Playbacks; }
    ~Nesting() { --process.Playbacks; }
  } nesting(process);
  TPlayback playback;
  const std::uint8_t c1 = process.PendingPair[0], c2 = process.PendingPair[1];
  const std::uint8_t typed[3] = {c1, c2, 0}, reversed[3] = {c2, c1, 0};
  const bool ignoreCase = process.Block->IgnoreCase != 0;
  const bool allowReversed = process.Block->AllowReversed != 0;
  if (FindAndPlayMacro(process, playback, typed)) return true;
  if (ignoreCase && TryCaseVariants(process, playback, c1, c2)) return true;
  if (allowReversed && FindAndPlayMacro(process, playback, reversed)) return true;
  if (ignoreCase && allowReversed && TryCaseVariants(process, playback, c2, c1)) return true;
  return false;
}

void PlayMacro(TProcess& process, TPlayback& playback, const TMacroSlot& slot) {
  // Play from a copy: the slot may be rewritten while a wait pumps messages.
  std::uint8_t text[kMacroTextMax];
  const int length = std::min<int>(slot.Length, kMacroTextMax);
  std::memcpy(text, slot.Text, length);

  const bool waits = (process.CompatFlags & cfNoMacroDelays) == 0;
  auto wait = [&](std::int32_t ms) {
    if (waits && !playback.Quit && !WaitPumping(ms)) playback.Quit = true;
  };

  int at = 0;
  if (length > 0 && text[0] == kMacroDelay) {
    if (length > 1) playback.StepDelay = text[1] * 100;
    at = 2;
  }
  for (; at < length; ++at) {
    const std::uint8_t b = text[at];
    const bool control = b == kMacroDelay || b == kMacroKey;
    if (control && at + 1 >= length) break;  // no operand inside the text: nothing to do
    if (playback.StepDelay > 0) wait(playback.StepDelay);
    if (control) {
      const std::uint8_t operand = text[++at];
      if (b == kMacroDelay) {
        wait(operand * 100);
      } else {
        SendKey(operand);
      }
    } else {
      SendChar(process, b);
    }
  }
}

bool WaitPumping(std::int32_t ms) {
  const win::DWORD start = win::GetTickCount();
  for (;;) {
    // The difference modulo 2^32, read as signed, survives the counter's wrap.
    const std::int32_t elapsed = static_cast<std::int32_t>(win::GetTickCount() - start);
    if (elapsed > ms) return true;
    bool empty = false;
    if (!PumpMessages(&empty)) return false;
    // Nothing was waiting, so no time went on handling it: sleep until a
    // message arrives (any message newer than that look at the queue wakes
    // the thread) or the time is up, then look again.
    if (empty) {
      const auto left = static_cast<win::DWORD>(ms - elapsed) + 1;
      win::MsgWaitForMultipleObjects(0, nullptr, 0, left, win::QS_ALLINPUT);
    }
  }
}

bool PumpMessages(bool* empty) {
  win::MSG msg;
  int i = 0;
  for (; i < kPumpBatch && win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE); ++i) {
    if (msg.message == win::WM_QUIT) {
      // Leave the quit to the program's own loop, with its own exit code.
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageA(&msg);
  }
  if (empty) *empty = i == 0;
  return true;
}

}  // namespace kl
