// What reached the focus window and the controlling program, in words, for
// the tests that compose through the machine over the simulated Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/compose.h"
#include "platform/sim/sim.h"

namespace kl {

// At least four hex digits, as a code point is written.
inline std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%04llX", static_cast<unsigned long long>(v));
  return text;
}

// Every post in order, then the beeps: "A x" for a character posted by
// PostMessageA (one outside 32 to 126 as "A 0x00E9"), "W U+2460" for one
// posted by PostMessageW, "message N" for any other message; the posts to
// notify as "start", "first" and "end" (the gesture's own notifications, or
// nothing for them when gesture is false) and "notify N"; "beep".
inline std::string Outcome(std::uintptr_t notify, bool gesture = true) {
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  for (const sim::Post& p : sim::W().Posts) {
    if (p.Window == sim::Window(notify)) {
      const char* name = p.WParam == ncComposeStart ? "start"
                         : p.WParam == ncFirstKey   ? "first"
                         : p.WParam == ncComposeEnd ? "end"
                                                    : nullptr;
      if (name == nullptr)
        add("notify " + std::to_string(p.WParam));
      else if (gesture)
        add(name);
    } else if (p.Message == win::WM_CHAR) {
      add(p.Wide ? "W U+" + Hex(p.WParam)
                 : "A " + (p.WParam >= 32 && p.WParam < 127 ? std::string(1, static_cast<char>(p.WParam))
                                                            : "0x" + Hex(p.WParam)));
    } else {
      add("message " + std::to_string(p.Message));
    }
  }
  for (std::size_t i = 0; i < sim::W().Beeps.size(); ++i) add("beep");
  return out;
}

}  // namespace kl
