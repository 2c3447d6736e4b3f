#include "output/macros.h"

#include <algorithm>
#include <cstring>

#include "output/keystrokes.h"

namespace kl {

bool TryMacro(TProcess& process) {
  if (process.Playbacks >= kMaxNestedPlaybacks) return false;
  // Hook calls nest only inside a playback's waits: with none playing, this
  // is the keystroke's own hook call, and its count starts afresh.
  if (process.Playbacks == 0) process.PlaysStarted = 0;
  if (process.PlaysStarted >= kMaxPlaysPerKeystroke) return false;
  const int slot = FindMacroSlot(*process.Block, process.PendingPair[0], process.PendingPair[1]);
  if (slot < 0) return false;

  struct Nesting {
    TProcess& process;
    explicit Nesting(TProcess& p) : process(p) { ++process.Playbacks; }
    ~Nesting() { --process.Playbacks; }
  } nesting(process);
  ++process.PlaysStarted;
  TPlayback playback;
  PlayMacro(process, playback, process.Block->Macros[slot]);
  return true;
}

void PlayMacro(TProcess& process, TPlayback& playback, const TMacroSlot& slot) {
  // Play from a copy: the slot may be rewritten while a wait pumps messages.
  std::uint8_t text[kMacroTextMax];
  const int length = std::min<int>(slot.Length, kMacroTextMax);
  std::memcpy(text, slot.Text, length);

  const bool waits = (process.CompatFlags & cfNoMacroDelays) == 0;
  auto wait = [&](std::int32_t ms) {
    if (waits && !playback.Quit && !process.Output->Wait(process, ms)) playback.Quit = true;
  };
  // Before anything is posted behind a key press, the key press is handled.
  auto settle = [&] {
    if (!playback.KeyUnsettled) return;
    playback.KeyUnsettled = false;
    if (waits && !playback.Quit && process.Output->Settle && !process.Output->Settle(process)) playback.Quit = true;
  };
  const bool controlsAsKeys = (process.CompatFlags & cfControlsAsKeys) != 0;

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
        settle();
        SendKey(process, operand);
        playback.KeyUnsettled = true;
      }
    } else {
      settle();
      SendChar(process, b);
      if (controlsAsKeys && b < 32) playback.KeyUnsettled = true;  // SendChar posted a key press
    }
  }
  // A playback nested in another's wait hands back a queue in order: the
  // outer one may post its next step as soon as this returns.
  if (process.Playbacks > 1) settle();
}

bool Settle() {
  // One message at a time, while the queue says that a posted one waits: a
  // look that finds nothing may only have handled a message sent from
  // another thread, after which the system returns no posted one.
  for (int i = 0; i < kSettleMessages; ++i) {
    if ((win::GetQueueStatus(win::QS_POSTMESSAGE) >> 16 & win::QS_POSTMESSAGE) == 0) return true;
    win::MSG msg;
    if (!win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE | win::PM_QS_POSTMESSAGE)) continue;
    if (msg.message == win::WM_QUIT) {
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessageA(&msg);
  }
  return true;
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
