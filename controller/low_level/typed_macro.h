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

// The Compatibility value of the program whose image file is exeName, as the
// library reads it in that program from the settings file compatibilityFile
// (0 when there is none, or when the path is too long for the library).
std::int32_t CompatibilityOf(const std::string& compatibilityFile, std::string_view exeName);

// The same for the program that owns window.
std::int32_t CompatibilityOfWindow(const std::string& compatibilityFile, TWindow window);

}  // namespace klctl
