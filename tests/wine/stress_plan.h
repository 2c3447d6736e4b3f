// The stress test's plan: the configurations the controller keeps rewriting,
// and the keystrokes the target types with what each of them must become.
//
// The configurations are built so that what the machine swallows and what it
// delivers never depends on which of them a keystroke meets, and so that every
// outcome has a known range even when a lookup reads a table or a macro
// half rewritten:
//   - every table starts with the same stable entries (e' a` E' u; o/), which
//     a rewrite writes again with the same bytes: their pairs always give
//     their character; the rest of each table varies, with pairs of digits
//     and punctuation whose results come from a fixed set of characters;
//   - no table holds the letters of the commands (d h i m) or of the macro
//     keys (q w k j), in either case, so command and macro pairs never
//     resolve through a table;
//   - the macros qq qw kk kj sit in slots 0 to 3 in every set, and every
//     text of one slot has its key presses and waits at the same positions,
//     so a text copied half rewritten still plays a known shape;
//   - the target never types the keypad decimal key inside a sequence, and
//     outside one it is either delivered or replaced by one of the decimal
//     characters of the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/settings.h"

namespace klstress {

// The configurations, rewritten one after the other by the controller.
struct TConfigurations {
  std::vector<std::string> Tables;
  std::vector<klctl::TSettings> Options;          // options only; Table and Macros empty
  std::vector<std::vector<klctl::TMacro>> MacroSets;
  // Round r writes Tables[r % n], Options[r % n], MacroSets[r % n].
  klctl::TSettings Round(unsigned long round) const;
};
const TConfigurations& Configurations();

// A key message the target must receive from the keyboard, in this order.
struct TExpectedKey {
  std::uint8_t Key = 0;
  bool Up = false;
  bool Optional = false;  // the keypad decimal key's press while its replacement may be on
  int Step = 0;
};

enum class TOutcomeKind {
  Text,          // exactly these characters
  OptionalChar,  // nothing, or one character of Chars
  Macro,         // nothing, or one play of a text of macro slot Slot
  Decimal,       // the replaced decimal key: WM_KEYDOWN and WM_CHAR of characters in Chars
};

// Messages the library posts for one step. They may arrive while From to To
// expected keys have been received (From == To: between two keys).
struct TOutcome {
  TOutcomeKind Kind = TOutcomeKind::Text;
  std::string Chars;
  int Slot = -1;
  int From = 0;
  int To = 0;
  int Step = 0;
};

// What one step of the plan is, for the messages of the checker.
struct TStep {
  std::string What;
};

struct TPlan {
  std::string Script;                 // the target's script
  std::vector<TStep> Steps;
  std::vector<TExpectedKey> Keys;     // delivered key messages, in order
  std::vector<TOutcome> Outcomes;     // in order of From
  std::vector<std::uint32_t> Notifications;  // the controller's, in order
  long KeyEvents = 0;                 // key presses and releases the target injects
  long Swallowed = 0;                 // of those, the ones that must not arrive
  long Gestures = 0;                  // Ctrl taps that begin a sequence
  long Composed = 0;                  // sequences with both keys of the pair
  long Cancelled = 0;
};

// A plan of steps steps (plain keys, chords, the keypad decimal key, pairs of
// every kind, cancelled sequences) drawn from seed.
TPlan MakePlan(std::uint32_t seed, int steps);

// The encoded texts of macro slot 0 to 3, in the order of the sets.
const std::vector<std::string>& SlotTexts(int slot);

// What breaks the rules above in the configurations, or nothing: the
// controller refuses to start on a fault, which would make the checks wrong.
std::string ConfigurationFault();

}  // namespace klstress
