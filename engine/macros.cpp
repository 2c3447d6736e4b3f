#include "engine/macros.h"

#include <algorithm>
#include <cstring>

#include "engine/keystrokes.h"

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
    if (waits && !playback.Quit && !OutputOf(process).Wait(process, ms)) playback.Quit = true;
  };
  // Before anything is posted behind a key press, the key press is handled.
  auto settle = [&] {
    if (!playback.KeyUnsettled) return;
    playback.KeyUnsettled = false;
    if (waits && !playback.Quit && OutputOf(process).Settle && !OutputOf(process).Settle(process)) playback.Quit = true;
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

}  // namespace kl
