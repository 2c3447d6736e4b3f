/*
 * Turns the recorded text into messages and replays them against the plan's expected keys.
 * CheckRecord parses every line first, then TChecker::Run walks the messages with one cursor into
 * the expected keys. Keyboard messages move the cursor; posted ones are collected into the outcome
 * whose window covers its current position. The collected runs are judged only after all the keys
 * have matched, because a wrong key would put later posts in the wrong windows. Macro runs are
 * compared with shapes built from the slot's texts, and results go into the report as failures and
 * counters.
 */
#include "stress_check.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace klstress {
namespace {

constexpr unsigned kKeyDown = 0x100, kKeyUp = 0x101, kChar = 0x102;
// These are whole lParam values: repeat count 1 and scan code 0, with bits 30 and 31 (key was
// down, key is being released) also set for the key-up.
constexpr unsigned long kPostedDown = 1, kPostedUp = 0xC0000001;
constexpr std::size_t kMaxFailures = 20;

struct TMessage {
  unsigned Message = 0;
  unsigned Code = 0;
  unsigned long Flags = 0;
  int Line = 0;
  // Bits 16 to 23 of lParam hold the scan code: 001e0001 gives 1e, a keyboard message, while
  // c0000001 gives 0, a posted one. WM_CHAR counts as posted whatever its flags.
  bool FromKeyboard() const { return Message != kChar && ((Flags >> 16) & 0xFF) != 0; }
};

std::string Describe(const TMessage& m) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %02x %08lx (record line %d)",
                m.Message == kChar ? "WM_CHAR" : m.Message == kKeyDown ? "WM_KEYDOWN" : "WM_KEYUP", m.Code,
                m.Flags, m.Line);
  return text;
}

std::string Describe(const TExpectedKey& k) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02x", k.Up ? "WM_KEYUP" : "WM_KEYDOWN", k.Key);
  return text;
}

// One thing a macro plays: a character, or a key press (its two posts).
struct TToken {
  bool Key = false;
  std::string Allowed;  // a character: the ones its position may hold
  unsigned Code = 0;    // a key press: its key
};

// What a slot's texts play when the slot holds length bytes, position by
// position. The texts of a slot share their control bytes' positions, so any
// mix of them has the same shape.
std::vector<TToken> MacroShape(const std::vector<std::string>& texts, std::size_t length) {
  // Needs at least one text, and a length no greater than the longest. Control bytes are read from
  // the longest because it has a byte at every position asked for.
  const std::string* longest = &texts[0];
  for (const std::string& t : texts)
    if (t.size() > longest->size()) longest = &t;
  const std::string& ref = *longest;
  std::vector<TToken> shape;
  std::size_t at = 0;
  if (length > 0 && ref[0] == 1) at = 2;  // the per-step delay plays nothing itself
  for (; at < length; ++at) {
    const unsigned char b = static_cast<unsigned char>(ref[at]);
    const bool control = b == 1 || b == 2;
    // A control byte whose operand lies beyond length ends the shape, so a text cut there plays
    // only what came before.
    if (control && at + 1 >= length) break;
    if (control) {
      // Advancing here keeps the operand from being read as a character. Only control byte 2
      // yields a token; the operand of 1 is just skipped.
      const unsigned char operand = static_cast<unsigned char>(ref[++at]);
      if (b == 2) shape.push_back({true, "", operand});
      continue;
    }
    TToken token;
    // Collects the distinct characters the texts have at this position: "ab" and "xyz" with length
    // 2 give {a, x} then {b, y}, so "ay" fits as a mix.
    for (const std::string& t : texts)
      if (t.size() > at && token.Allowed.find(t[at]) == std::string::npos) token.Allowed += t[at];
    shape.push_back(token);
  }
  return shape;
}

// The range test comes before the cast, since a code such as 161 (hex) would otherwise narrow to
// 61 and pass as "a".
bool IsChar(const TMessage& m, const std::string& allowed) {
  return m.Message == kChar && m.Flags == kPostedDown && m.Code < 256 &&
         allowed.find(static_cast<char>(m.Code)) != std::string::npos;
}

// A key token consumes two adjacent messages, a character token one. The run must be used up
// exactly, so leftover messages fail as well as missing ones.
bool MatchesShape(const std::vector<TMessage>& run, const std::vector<TToken>& shape) {
  std::size_t at = 0;
  for (const TToken& token : shape) {
    if (token.Key) {
      if (at + 2 > run.size()) return false;
      const TMessage& down = run[at];
      const TMessage& up = run[at + 1];
      if (down.Message != kKeyDown || down.Code != token.Code || down.Flags != kPostedDown) return false;
      if (up.Message != kKeyUp || up.Code != token.Code || up.Flags != kPostedUp) return false;
      at += 2;
    } else {
      if (at >= run.size() || !IsChar(run[at], token.Allowed)) return false;
      ++at;
    }
  }
  return at == run.size();
}

enum class TMacroMatch { None, Text, Mix };

// Nothing, one of the slot's texts, or a mix of them (read while rewritten).
TMacroMatch MatchMacro(const std::vector<TMessage>& run, int slot) {
  // Each text is tried alone first, so a run that one text explains is never reported as a mix.
  // The second pass allows any text's character at each position, but still only the lengths of
  // real texts.
  const std::vector<std::string>& texts = SlotTexts(slot);
  for (const std::string& t : texts)
    if (MatchesShape(run, MacroShape({t}, t.size()))) return TMacroMatch::Text;
  for (const std::string& t : texts)
    if (MatchesShape(run, MacroShape(texts, t.size()))) return TMacroMatch::Mix;
  return TMacroMatch::None;
}

// The messages of a run, the first few of a long one.
std::string Chars(const std::vector<TMessage>& run) {
  constexpr std::size_t kShown = 16;
  std::string text;
  for (std::size_t i = 0; i < run.size() && i < kShown; ++i) {
    const TMessage& m = run[i];
    char part[48];
    std::snprintf(part, sizeof part, "%s%s %02x", text.empty() ? "" : ", ",
                  m.Message == kChar ? "WM_CHAR" : m.Message == kKeyDown ? "WM_KEYDOWN" : "WM_KEYUP", m.Code);
    text += part;
  }
  if (run.size() > kShown) text += ", ... (" + std::to_string(run.size()) + " messages)";
  return text.empty() ? "nothing" : text;
}

// WM_CHAR of each character, as Chars shows a run.
std::string Expected(const std::string& chars) {
  std::vector<TMessage> run;
  // The cast through unsigned char keeps characters from 80 (hex) up from being sign-extended into
  // huge codes.
  for (char c : chars) run.push_back({kChar, static_cast<unsigned char>(c), kPostedDown, 0});
  return Chars(run);
}

// Holds references to the plan and report, so both must outlive it. Run fills runs_ and present_,
// which CheckOutcome then reads.
class TChecker {
 public:
  TChecker(const TPlan& plan, TCheckReport& report) : plan_(plan), report_(report) {}

  // The step must be a valid index into the plan's Steps. Once the list holds kMaxFailures
  // entries, further failures are dropped.
  void Fail(int step, const std::string& what) {
    if (report_.Failures.size() < kMaxFailures)
      report_.Failures.push_back("step " + std::to_string(step) + " (" + plan_.Steps[step].What + "): " + what);
  }

  void Run(const std::vector<TMessage>& record) {
    const std::size_t n = plan_.Keys.size();
    // Maps a cursor position to the outcome that may post there, or -1. An outcome with From 3 and
    // To 4 takes the posts seen while key 3 or key 4 is the next one expected. The extra entry at
    // n serves posts after the last key.
    std::vector<int> windowAt(n + 1, -1);
    for (std::size_t i = 0; i < plan_.Outcomes.size(); ++i)
      for (int at = plan_.Outcomes[i].From; at <= plan_.Outcomes[i].To && at <= static_cast<int>(n); ++at)
        windowAt[at] = static_cast<int>(i);
    runs_.assign(plan_.Outcomes.size(), {});
    present_.assign(n, false);

    std::size_t next = 0;  // the next expected key
    for (const TMessage& m : record) {
      // A posted message leaves the cursor alone, and one outside every window is reported without
      // ending the walk.
      if (!m.FromKeyboard()) {
        ++report_.Posted;
        const int w = windowAt[next];
        if (w >= 0) {
          runs_[w].push_back(m);
        } else {
          Fail(StepAt(next), "the library posted " + Describe(m) + " where nothing may be posted");
        }
        continue;
      }
      // Counted before it is matched. Optional keys that differ from it are then passed over as
      // not delivered, leaving their present_ entries false.
      ++report_.KeysReceived;
      while (next < n && plan_.Keys[next].Optional && !Same(m, plan_.Keys[next])) ++next;
      if (next >= n) {
        Fail(StepAt(next), "an extra key message " + Describe(m) + " after all keys of the plan");
        return;
      }
      // Only a required key can still differ here. The walk stops, since the cursor no longer
      // tells which window later messages belong to.
      if (!Same(m, plan_.Keys[next])) {
        Fail(plan_.Keys[next].Step, "expected " + Describe(plan_.Keys[next]) + ", received " + Describe(m));
        return;
      }
      present_[next] = true;
      ++next;
    }
    while (next < n && plan_.Keys[next].Optional) ++next;
    // Optional keys at the end may be absent, so what remains starts with a required one. The
    // number reported also includes optional keys after it.
    if (next < n) {
      Fail(plan_.Keys[next].Step, std::to_string(n - next) + " key messages missing, from " +
                                      Describe(plan_.Keys[next]) + " on");
      return;
    }
    for (std::size_t i = 0; i < plan_.Outcomes.size(); ++i) CheckOutcome(plan_.Outcomes[i], runs_[i]);
  }

 private:
  // Compares direction and key code only; the flags, with their scan code and repeat count, are
  // not checked.
  static bool Same(const TMessage& m, const TExpectedKey& k) {
    return m.Message == (k.Up ? kKeyUp : kKeyDown) && m.Code == k.Key;
  }

  // Accepts the position past the last key, which is attributed to the last key's step.
  int StepAt(std::size_t key) const {
    if (key < plan_.Keys.size()) return plan_.Keys[key].Step;
    return plan_.Keys.empty() ? 0 : plan_.Keys.back().Step;
  }

  void CheckOutcome(const TOutcome& o, const std::vector<TMessage>& run) {
    switch (o.Kind) {
      case TOutcomeKind::Text: {
        // Equal lengths are established first, so the loop can take one expected character for
        // each message.
        bool ok = run.size() == o.Chars.size();
        for (std::size_t i = 0; ok && i < run.size(); ++i) ok = IsChar(run[i], o.Chars.substr(i, 1));
        if (!ok) Fail(o.Step, "expected " + Expected(o.Chars) + ", received " + Chars(run));
        break;
      }
      case TOutcomeKind::OptionalChar:
        if (run.size() > 1 || (run.size() == 1 && !IsChar(run[0], o.Chars))) {
          Fail(o.Step, "expected nothing or one character of the varying tables, received " + Chars(run));
        } else {
          ++(run.empty() ? report_.VariableSilent : report_.VariableTyped);
        }
        break;
      case TOutcomeKind::Macro:
        // An empty run is accepted without consulting the slot's texts and is counted as silent
        // below.
        switch (run.empty() ? TMacroMatch::Text : MatchMacro(run, o.Slot)) {
          case TMacroMatch::None:
            Fail(o.Step, "received " + Chars(run) + ", which no text of macro slot " + std::to_string(o.Slot) +
                             " plays");
            break;
          case TMacroMatch::Mix:
            // Falls through so that a mix is also counted in MacroPlays.
            ++report_.MacroMixed;
            [[fallthrough]];
          case TMacroMatch::Text:
            ++(run.empty() ? report_.MacroSilent : report_.MacroPlays);
            break;
        }
        break;
      case TOutcomeKind::Decimal: {
        // From must index the decimal key itself, as its present_ entry decides which of the two
        // results is required.
        const bool delivered = present_[o.From];
        bool ok;
        // With "," and "." allowed, key-down 2c followed by WM_CHAR 2c passes, and so does WM_CHAR
        // 2e alone, but key-down 2e followed by WM_CHAR 2e does not.
        if (delivered) {
          ok = run.empty();
        } else {
          // The character's code stands for a key in the key-down before it,
          // except where that key acts on the text: of the plan's characters,
          // '.', the code of Delete, comes alone.
          ok = (run.size() == 2 && run[0].Message == kKeyDown && run[0].Flags == kPostedDown &&
                run[0].Code < 256 && run[0].Code != '.' &&
                o.Chars.find(static_cast<char>(run[0].Code)) != std::string::npos &&
                IsChar(run[1], std::string(1, static_cast<char>(run[0].Code)))) ||
               (run.size() == 1 && o.Chars.find('.') != std::string::npos && IsChar(run[0], "."));
        }
        if (!ok) {
          Fail(o.Step, std::string(delivered ? "the key was delivered, and then the library posted "
                                             : "expected WM_KEYDOWN c, WM_CHAR c for a decimal character c "
                                               "(WM_CHAR 2e alone for .), received ") +
                           Chars(run));
        } else {
          // Each replaced press stands for one key event that never arrived; CheckRecordFile adds
          // this count to the received keys to reach the total typed.
          ++(delivered ? report_.DecimalDelivered : report_.DecimalReplaced);
        }
        break;
      }
    }
  }

  const TPlan& plan_;
  TCheckReport& report_;
  // Parallel to the plan's Outcomes: the posted messages that fell in each window, in record
  // order.
  std::vector<std::vector<TMessage>> runs_;
  std::vector<bool> present_;
};

// Fills m only on success and error only on failure. "120 WM_CHAR 61 1" gives code 61 (hex) and
// flags 1; the time must be present but is not kept.
bool ParseLine(const std::string& line, int number, TMessage& m, std::string& error) {
  long ms = 0;
  char name[32] = {};
  unsigned code = 0;
  unsigned long flags = 0;
  if (std::sscanf(line.c_str(), "%ld %31s %x %lx", &ms, name, &code, &flags) != 4) {
    error = "record line " + std::to_string(number) + " unreadable: " + line;
    return false;
  }
  if (std::strcmp(name, "WM_KEYDOWN") == 0) m.Message = kKeyDown;
  else if (std::strcmp(name, "WM_KEYUP") == 0) m.Message = kKeyUp;
  else if (std::strcmp(name, "WM_CHAR") == 0) m.Message = kChar;
  else {
    error = "record line " + std::to_string(number) + ": unexpected message " + line;
    return false;
  }
  m.Code = code;
  m.Flags = flags;
  m.Line = number;
  return true;
}

}  // namespace

TCheckReport CheckRecord(const TPlan& plan, const std::string& record) {
  TCheckReport report;
  std::vector<TMessage> messages;
  std::istringstream lines(record);
  std::string line;
  // Skipped lines are numbered too, so a failure names the line as it stands in the record.
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty() || line[0] == '#' || line[0] == '-') continue;
    TMessage m;
    std::string error;
    // One bad line ends the check with its error alone and all counters at zero, since a lost
    // message could shift everything after it.
    if (!ParseLine(line, number, m, error)) {
      report.Failures.push_back(error);
      return report;
    }
    messages.push_back(m);
  }
  TChecker(plan, report).Run(messages);
  return report;
}

}  // namespace klstress
