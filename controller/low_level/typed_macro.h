// A macro typed from outside the program it is for, as the Sequences
// window's Type it types one: the same playback as the library's in that
// program (kl::PlayMacro), with an output that makes the low-level path's
// steps. So the per-step delay and the pauses, and the program's
// Compatibility bits cfNoMacroDelays and cfControlsAsKeys, act as they do
// there. No step waits for a key press to settle, as none does on the
// low-level path: the system hands injected input to the program in the
// order it was sent, a key press's character included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/low_level/low_level_path.h"

namespace klctl {

// The steps of the encoded macro text (its first kl::kMacroTextMax bytes,
// as the library keeps them) typed into a program whose Compatibility value
// is compat: a character of the ANSI code page as its code point (ansi gives
// each byte's), a key press, or a pause. None has a window.
std::vector<TStep> MacroTypingSteps(std::string_view encoded, std::int32_t compat,
                                    const std::uint32_t (&ansi)[256]);

// The steps of a text typed from outside (a character's row of the
// Sequences window): each character as its code point. None has a window.
std::vector<TStep> TextTypingSteps(std::string_view utf8);

// The step that Type it types first, before a row's text or macro: the
// gesture that opened the list may have left the target's compose machine
// waiting for a key-up (the last key's went to the list), and the key-up of
// a key that no keyboard has ends that wait, and outside a sequence does
// nothing. It carries a scan code, as a keyboard's keys do: a key without
// one is taken for one the library posted, which moves nothing.
TStep ReleaseOfNoKey();

// The steps of one output typed from outside the path into one window (Type
// it), as playback (playback.h) takes them: in order, each only while that
// window is in front. Once another window is in front, the rest is dropped:
// it never types into a window it was not made for.
class TTypedSteps final : public TStepSource {
 public:
  TTypedSteps(std::vector<TStep> steps, TWindow window);
  bool TakeStep(TStep& step, TWindow foreground, std::uint32_t now) override;
  void StepDone() override {}
  bool StillFor(const TStep& step, TWindow foreground, std::uint32_t now) const override;
  void DropOutput() override;
  void ReplayedToSystem(const TStep&) override {}
  // The steps not typed because their window left the front or the system
  // refused one before them.
  std::size_t Dropped() const { return dropped_; }

 private:
  std::vector<TStep> steps_;
  std::size_t next_ = 0;
  std::size_t dropped_ = 0;
};

// The Compatibility value of the program whose image file is exeName, as the
// library reads it in that program from the settings file compatibilityFile
// (0 when there is none, or when the path is too long for the library).
std::int32_t CompatibilityOf(const std::string& compatibilityFile, std::string_view exeName);

// The same for the program that owns window.
std::int32_t CompatibilityOfWindow(const std::string& compatibilityFile, TWindow window);

}  // namespace klctl
