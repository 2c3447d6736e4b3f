#include "stress_plan.h"

#include <cstdio>
#include <iterator>

#include "controller/config/macro_text.h"
#include "include/keyloom32.h"

namespace klstress {
namespace {

// Virtual-key codes the plan types.
constexpr std::uint8_t kCtrl = 0x11, kShift = 0x10, kDecimal = 0x6E;

// The entries every table starts with; a rewrite stores the same bytes again.
const std::string kStable = "e'\xE9" "a`\xE0" "E'\xC9" "u;\xFC" "o/\xF8";

// The varying rest of the tables: digits and punctuation for the pairs,
// results and filler from the upper half of the code page, which no key types.
std::vector<std::string> VariableParts() {
  std::string filler;
  for (int i = 0; filler.size() < klctl::kTableMax - kStable.size() - 6; ++i)
    filler += static_cast<char>(0xA1 + i % 15);
  return {
      "12\xB9" "34\xB3" "-=\xB1" ",.\xB7",
      "21\xB2" "43\xBC" ".,\xBD" "56\xBE",
      "",
      filler + "78\xB5" "12\xAA",  // the longest table the library keeps, its pairs at the end
      "-=\xAC" "78\xD7" "65\xA9",
  };
}

klctl::TSettings Options(bool reversed, bool ignoreCase, bool beepUnresolved, bool beepCancel, bool simpleBeep,
                         bool decimal, char decimalChar) {
  klctl::TSettings s;
  s.AllowReversed = reversed;
  s.IgnoreCase = ignoreCase;
  s.BeepOnUnresolved = beepUnresolved;
  s.BeepOnCancel = beepCancel;
  s.SimpleBeep = simpleBeep;
  s.DecimalReplace = decimal;
  s.DecimalChar = decimalChar;
  return s;
}

// Macro texts in the controller's macro language, one list per slot; set n
// takes text n % size of each slot. Slot 1's key presses and slot 3's wait
// stand at the same positions in all of its texts.
const std::vector<std::vector<std::string>>& SlotSources() {
  static const std::vector<std::vector<std::string>> sources = [] {
    std::string digits, letters;
    for (int i = 0; i < 127; ++i) digits += static_cast<char>('0' + i % 10);
    for (int i = 0; i < 60; ++i) letters += static_cast<char>('a' + i % 10);
    return std::vector<std::vector<std::string>>{
        {"XYZ", "QRSTUVW", ""},
        {"ab{key 0x7B}c{enter}", "AB{key 0x7B}C{enter}"},
        {digits, letters},
        {"{wait 1}PQR", "{wait 1}pqr"},
    };
  }();
  return sources;
}
constexpr const char* kSlotKeys[] = {"qq", "qw", "kk", "kj"};
constexpr int kSlots = 4;

std::string Encode(const std::string& source) {
  std::string error;
  auto text = klctl::EncodeMacroText(source, error);
  return text ? *text : std::string();
}

// Set 0: the four macros. Set 1: the four and fillers up to the 75 slots.
// Set 2: the first two only.
std::vector<std::vector<klctl::TMacro>> MacroSets() {
  std::vector<std::vector<klctl::TMacro>> sets(3);
  const int counts[3] = {kSlots, kSlots, 2};
  for (int set = 0; set < 3; ++set) {
    for (int slot = 0; slot < counts[set]; ++slot) {
      const auto& texts = SlotSources()[slot];
      sets[set].push_back({kSlotKeys[slot], Encode(texts[set % texts.size()])});
    }
  }
  for (int i = 0; sets[1].size() < klctl::kMacroMax; ++i)
    sets[1].push_back({std::string(2, static_cast<char>(0xA0 + i)), "-"});
  return sets;
}

// A small generator of its own, so that a seed gives the same plan everywhere.
class TRandom {
 public:
  explicit TRandom(std::uint32_t seed) : state_(seed ? seed : 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

 private:
  std::uint32_t state_;
};

std::uint8_t KeyOf(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint8_t>(c);
  switch (c) {
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '\'': return 0xDE;
    default: return 0;
  }
}

enum class TPairClass { Stable, Variable, Macro, Command, Unresolved };

struct TPair {
  const char* Keys;   // the two characters typed (a capital: with Shift)
  TPairClass Class;
  const char* Text;   // Stable: the character; Command: what it types
  int Slot;           // Macro
  std::uint32_t Notification;  // Command: 0 or its notification
};

const TPair kPairs[] = {
    {"e'", TPairClass::Stable, "\xE9", -1, 0},
    {"a`", TPairClass::Stable, "\xE0", -1, 0},
    {"E'", TPairClass::Stable, "\xC9", -1, 0},
    {"u;", TPairClass::Stable, "\xFC", -1, 0},
    {"o/", TPairClass::Stable, "\xF8", -1, 0},
    {"12", TPairClass::Variable, "", -1, 0},
    {"34", TPairClass::Variable, "", -1, 0},
    {"-=", TPairClass::Variable, "", -1, 0},
    {",.", TPairClass::Variable, "", -1, 0},
    {"21", TPairClass::Variable, "", -1, 0},
    {".,", TPairClass::Variable, "", -1, 0},
    {"56", TPairClass::Variable, "", -1, 0},
    {"78", TPairClass::Variable, "", -1, 0},
    {"65", TPairClass::Variable, "", -1, 0},
    {"qq", TPairClass::Macro, "", 0, 0},
    {"qw", TPairClass::Macro, "", 1, 0},
    {"kk", TPairClass::Macro, "", 2, 0},
    {"dd", TPairClass::Command, "", -1, KEYLOOM_NC_DECIMAL_TOGGLED},
    {"hh", TPairClass::Command, "", -1, KEYLOOM_NC_COMMAND_HH},
    {"mm", TPairClass::Command, "", -1, KEYLOOM_NC_COMMAND_MM},
    {"ii", TPairClass::Command, "keyloom-target.exe=0", -1, 0},
    {"90", TPairClass::Unresolved, "", -1, 0},
    {"zx", TPairClass::Unresolved, "", -1, 0},
};
const TPair kWaitMacro = {"kj", TPairClass::Macro, "", 3, 0};

// Keys that cancel a sequence (codes up to 0x2F), taken in turn: two
// cancelling presses in a row are never equal, since a press equal to the
// last event of the sequence before would be swallowed as its repeat.
constexpr std::uint8_t kCancelKeys[] = {0x20, 0x1B, 0x0D, 0x09, 0x08, 0x25, 0x27, 0x26, 0x28, 0x24, 0x23};

// Keys typed outside a sequence: letters, digits, punctuation, the cancel
// keys and F5 (F10 would be a system key, Caps Lock would change the pairs).
constexpr std::uint8_t kPlainKeys[] = {
    'A', 'B', 'E', 'J', 'K', 'M', 'Q', 'S', 'T', 'W', 'X', 'Z', '0', '1', '5', '9', 0xBA, 0xBC,
    0xBD, 0xBE, 0xBF, 0xC0, 0xDE, 0x20, 0x1B, 0x0D, 0x09, 0x08, 0x25, 0x26, 0x27, 0x28, 0x74};

class TBuilder {
 public:
  explicit TBuilder(TPlan& plan) : plan_(plan) {}

  void BeginStep(const std::string& what) {
    plan_.Steps.push_back({what});
    step_ = static_cast<int>(plan_.Steps.size()) - 1;
  }
  // One injected key event and whether it must arrive.
  void Event(std::uint8_t key, bool up, bool delivered, bool optional = false) {
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02X\n", up ? "up" : "down", key);
    plan_.Script += line;
    ++plan_.KeyEvents;
    if (delivered) {
      plan_.Keys.push_back({key, up, optional, step_});
      if (!optional) ++required_;
    } else {
      ++plan_.Swallowed;
    }
  }
  void Tap(std::uint8_t key, bool delivered) {
    Event(key, false, delivered);
    Event(key, true, delivered);
  }
  int NextKey() const { return static_cast<int>(plan_.Keys.size()); }
  void Outcome(TOutcomeKind kind, const std::string& chars, int slot, int from, int to) {
    plan_.Outcomes.push_back({kind, chars, slot, from, to, step_});
  }
  void Notify(std::uint32_t code) { plan_.Notifications.push_back(code); }
  void Line(const std::string& line) { plan_.Script += line + "\n"; }
  long Required() const { return required_; }

 private:
  TPlan& plan_;
  int step_ = 0;
  long required_ = 0;
};

std::string KeyName(std::uint8_t key) {
  char name[8];
  std::snprintf(name, sizeof name, "%02x", key);
  return name;
}

// What a pair of the varying part may give: any byte of any of those parts,
// since a lookup may read a table half rewritten.
const std::string& VariableResults() {
  static const std::string chars = [] {
    std::string all;
    for (const std::string& part : VariableParts())
      for (char c : part)
        if (all.find(c) == std::string::npos) all += c;
    return all;
  }();
  return chars;
}

const std::string& DecimalChars() {
  static const std::string chars = [] {
    std::string all;
    for (const klctl::TSettings& o : Configurations().Options)
      if (all.find(o.DecimalChar) == std::string::npos) all += o.DecimalChar;
    return all;
  }();
  return chars;
}

// The Ctrl tap that begins a sequence, sometimes with Shift pressed and
// released inside it (still a tap).
void CtrlTap(TBuilder& b, TRandom& random) {
  b.Event(kCtrl, false, true);
  if (random.Below(8) == 0) b.Tap(kShift, true);
  b.Event(kCtrl, true, true);
  b.Notify(KEYLOOM_NC_COMPOSE_START);
}

void Pair(TBuilder& b, TRandom& random, const TPair& pair, TPlan& plan) {
  const bool wait = pair.Slot == 3;
  const char c1 = pair.Keys[0], c2 = pair.Keys[1];
  const bool shift = c1 >= 'A' && c1 <= 'Z';
  // Sometimes the second key goes down before the first is released.
  const bool rolled = !wait && !shift && random.Below(5) == 0;
  b.BeginStep(std::string("pair ") + pair.Keys + (rolled ? " (rolled)" : ""));
  CtrlTap(b, random);
  const std::uint8_t k1 = KeyOf(c1), k2 = KeyOf(c2);
  int window = 0;
  if (shift) b.Event(kShift, false, false);
  b.Event(k1, false, false);
  if (rolled) {
    b.Event(k2, false, false);
    window = b.NextKey();
    b.Event(k1, true, true);
    b.Event(k2, true, true);
  } else {
    b.Event(k1, true, false);
    if (shift) b.Event(kShift, true, false);
    b.Event(k2, false, false);
    window = b.NextKey();
    b.Event(k2, true, true);
  }
  b.Notify(KEYLOOM_NC_FIRST_KEY);
  switch (pair.Class) {
    case TPairClass::Stable:
      b.Outcome(TOutcomeKind::Text, pair.Text, -1, window, window);
      break;
    case TPairClass::Variable:
      b.Outcome(TOutcomeKind::OptionalChar, VariableResults(), -1, window, window);
      break;
    case TPairClass::Macro:
      // A macro that waits lets the key-up through and types later, until
      // the plain key that follows it (see MakePlan) is released.
      b.Outcome(TOutcomeKind::Macro, "", pair.Slot, window, wait ? window + 2 : window);
      break;
    case TPairClass::Command:
      if (*pair.Text) b.Outcome(TOutcomeKind::Text, pair.Text, -1, window, window);
      if (pair.Notification) b.Notify(pair.Notification);
      break;
    case TPairClass::Unresolved:
      break;
  }
  b.Notify(KEYLOOM_NC_COMPOSE_END);
  ++plan.Gestures;
  ++plan.Composed;
  if (wait) {
    // The key-up arrives inside the macro's wait; then the wait passes
    // before anything else is typed.
    b.Line("keys " + std::to_string(b.Required()));
    b.Line("idle 300");
  }
}

}  // namespace

klctl::TSettings TConfigurations::Round(unsigned long round) const {
  klctl::TSettings s = Options[round % Options.size()];
  s.Table = Tables[round % Tables.size()];
  s.Macros = MacroSets[round % MacroSets.size()];
  return s;
}

const TConfigurations& Configurations() {
  static const TConfigurations configurations = [] {
    TConfigurations c;
    for (const std::string& part : VariableParts()) c.Tables.push_back(kStable + part);
    c.Options = {
        Options(false, false, false, false, false, false, ','),
        Options(true, true, false, false, false, true, ';'),
        Options(false, false, true, true, true, true, '|'),
        Options(true, false, false, true, false, false, '.'),
    };
    c.MacroSets = MacroSets();
    return c;
  }();
  return configurations;
}

const std::vector<std::string>& SlotTexts(int slot) {
  static const std::vector<std::vector<std::string>> texts = [] {
    std::vector<std::vector<std::string>> all;
    for (const auto& sources : SlotSources()) {
      all.emplace_back();
      for (const std::string& source : sources) all.back().push_back(Encode(source));
    }
    return all;
  }();
  return texts[slot];
}

std::string ConfigurationFault() {
  const TConfigurations& c = Configurations();
  for (const std::string& table : c.Tables) {
    if (table.compare(0, kStable.size(), kStable) != 0) return "a table does not start with the stable entries";
    if (table.size() > klctl::kTableMax) return "a table is longer than the library keeps";
    for (char k : std::string("dhimqwkjzx90"))
      if (table.find(k) != std::string::npos || table.find(static_cast<char>(k & ~0x20)) != std::string::npos)
        return std::string("a table holds the character ") + k + ", which a command, macro or unresolved pair types";
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::vector<std::string>& texts = SlotTexts(slot);
    for (const std::string& t : texts) {
      for (std::size_t at = 0; at < t.size(); ++at) {
        const bool control = t[at] == 1 || t[at] == 2;
        for (const std::string& other : texts) {
          if (at >= other.size()) continue;
          const bool otherControl = other[at] == 1 || other[at] == 2;
          if (control != otherControl || (control && (other[at] != t[at] || other[at + 1] != t[at + 1])))
            return "the texts of macro slot " + std::to_string(slot) + " differ in their control bytes";
        }
        if (control) ++at;
      }
    }
  }
  return "";
}

TPlan MakePlan(std::uint32_t seed, int steps) {
  TPlan plan;
  TBuilder b(plan);
  TRandom random(seed);
  b.Line("focus");
  b.Line("timeout 60000");
  b.Line("gap 2");
  int cancelKey = 0;
  bool plainNext = false;
  for (int step = 0; step < steps; ++step) {
    if (step % 25 == 0 && step > 0) b.Line("keys " + std::to_string(b.Required()));
    const int roll = plainNext ? 0 : random.Below(100);
    plainNext = false;
    if (roll < 22) {
      const std::uint8_t key = random.Pick(kPlainKeys);
      b.BeginStep("key " + KeyName(key));
      b.Tap(key, true);
    } else if (roll < 27) {
      const std::uint8_t key = static_cast<std::uint8_t>('A' + random.Below(26));
      b.BeginStep("Shift+" + KeyName(key));
      b.Event(kShift, false, true);
      b.Tap(key, true);
      b.Event(kShift, true, true);
    } else if (roll < 32) {
      const std::uint8_t key = static_cast<std::uint8_t>('A' + random.Below(26));
      b.BeginStep("Ctrl+" + KeyName(key));
      b.Event(kCtrl, false, true);
      b.Tap(key, true);
      b.Event(kCtrl, true, true);
    } else if (roll < 37) {
      b.BeginStep("keypad decimal");
      const int window = b.NextKey();
      b.Event(kDecimal, false, true, true);
      b.Outcome(TOutcomeKind::Decimal, DecimalChars(), -1, window, window);
      b.Event(kDecimal, true, true);
    } else if (roll < 44) {
      const std::uint8_t key = kCancelKeys[cancelKey++ % std::size(kCancelKeys)];
      b.BeginStep("cancel at the first key with " + KeyName(key));
      CtrlTap(b, random);
      b.Tap(key, true);
      b.Notify(KEYLOOM_NC_COMPOSE_END);
      ++plan.Gestures;
      ++plan.Cancelled;
    } else if (roll < 51) {
      const std::uint8_t key = kCancelKeys[cancelKey++ % std::size(kCancelKeys)];
      const std::uint8_t first = KeyOf(random.Pick(kPairs).Keys[1]);
      b.BeginStep("cancel at the second key with " + KeyName(key));
      CtrlTap(b, random);
      b.Tap(first, false);
      b.Notify(KEYLOOM_NC_FIRST_KEY);
      b.Tap(key, true);
      b.Notify(KEYLOOM_NC_COMPOSE_END);
      ++plan.Gestures;
      ++plan.Cancelled;
    } else if (roll < 52) {
      Pair(b, random, kWaitMacro, plan);
      plainNext = true;  // its outcome may still come during the next step: one that posts nothing
    } else {
      Pair(b, random, random.Pick(kPairs), plan);
    }
  }
  b.Line("keys " + std::to_string(b.Required()));
  return plan;
}

}  // namespace klstress
