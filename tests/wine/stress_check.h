// The stress test's accounting: the target's record against the plan.
//
// A record line is "<ms> <message> <wParam> <lParam>" in hex (target.cpp).
// Key messages with a scan code came from the keyboard; the library's own
// posts (WM_CHAR, and the WM_KEYDOWN and WM_KEYUP of macros and the decimal
// replacement) carry none. The keyboard's messages must be exactly the
// delivered keys of the plan, in order: with the key events the plan
// swallows, they add up to every event injected. Every posted message must
// fall inside the window of a step that may post it, and the messages of
// each window must be an outcome that step allows.
#pragma once

#include <string>
#include <vector>

#include "stress_plan.h"

namespace klstress {

struct TCheckReport {
  std::vector<std::string> Failures;  // empty: the record accounts for every keystroke
  long KeysReceived = 0;              // key messages from the keyboard
  long Posted = 0;                    // messages the library posted
  long MacroPlays = 0;                // macro outcomes with something typed
  long MacroSilent = 0;               // macro outcomes that typed nothing (the macro absent)
  long MacroMixed = 0;                // of the plays, those of a text copied while it was rewritten
  long VariableTyped = 0;             // pairs of the varying tables that typed a character
  long VariableSilent = 0;
  long DecimalReplaced = 0;           // keypad decimal presses replaced by a character
  long DecimalDelivered = 0;
};

TCheckReport CheckRecord(const TPlan& plan, const std::string& record);

}  // namespace klstress
