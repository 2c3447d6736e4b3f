#include "tools/keyloom-table/generator.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>

#include "controller/config/unicode_table.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/checker.h"

namespace kl::table {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For C3 A9 only C3 counts,
// giving 1; a base letter followed by a combining mark gives 2.
int CountUtf8Chars(const std::string& s) {
  int n = 0;
  for (char c : s) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// The ASCII character a key types, 0 when none.
std::uint8_t KeyChar(std::uint32_t keysym) {
  std::uint32_t cp = xkb_keysym_to_utf32(keysym);
  // The range leaves out control characters, so Return (0x0D) and Delete (0x7F) count as typing
  // nothing here.
  return cp >= 0x20 && cp < 0x7F ? static_cast<std::uint8_t>(cp) : 0;
}

}  // namespace

// The first obstacle found is the one returned, so keys may hold only the characters before it,
// and utf8 may be unset. Use both only after a null return.
const char* TypedKeysAndResult(const TComposePair& p, std::string& keys, std::string& utf8) {
  if (p.Modifiers) return "an event with modifiers";
  keys.clear();
  bool space = false;
  for (int i = 0; i < p.Length; ++i) {
    const std::uint8_t c = KeyChar(p.Keys[i]);
    if (!c) return "a key that types no ASCII character";
    space = space || c == ' ';
    keys += static_cast<char>(c);
  }
  // Tested after the loop, so a key that types nothing is the reason given even when a space
  // stands before it.
  if (space) return "the space bar, which cancels a sequence";
  utf8 = p.Utf8;
  // The result string wins; the keysym is consulted only when the line gave no string.
  if (utf8.empty()) {
    std::uint32_t cp = xkb_keysym_to_utf32(p.ResultKeysym);
    if (cp == 0) return "a result keysym without a character";
    utf8 = klctl::Utf8Of(cp);
  }
  if (CountUtf8Chars(utf8) != 1) return "a result of more than one character";
  return nullptr;
}

// For a longer sequence x and y are just its first two characters. They can be set even when a
// reason is returned.
const char* TypedPairAndResult(const TComposePair& p, std::uint8_t& x, std::uint8_t& y, std::string& utf8) {
  std::string keys;
  const char* why = TypedKeysAndResult(p, keys, utf8);
  if (keys.size() >= 1) x = static_cast<std::uint8_t>(keys[0]);
  if (keys.size() >= 2) y = static_cast<std::uint8_t>(keys[1]);
  return why;
}

// Each pair ends up either as one candidate or under exactly one reason, so the order of the tests
// decides which reason is counted.
TQualified Qualify(const TComposeFile& file, TQualifyOptions options) {
  TQualified q;
  std::set<std::pair<std::uint8_t, std::uint8_t>> seen;
  TCodePage page = klctl::SystemCodePage(options.CodePage);
  std::string outside = "a result outside " + klctl::CodePageName(options.CodePage);
  for (const TComposePair& p : file.Pairs) {
    auto reject = [&](const std::string& why) { ++q.Rejected[why]; };
    std::uint8_t x = 0, y = 0;
    std::string utf8;
    if (const char* why = TypedPairAndResult(p, x, y, utf8)) {
      reject(why);
      continue;
    }
    std::optional<std::uint8_t> r = page.FromUtf8(utf8);
    if (!r) {
      reject(outside);
      continue;
    }
    if (*r < ' ' || *r == 0x7F) {
      reject("a control character as the result");
      continue;
    }
    if (CommandOf(x, y)) {
      reject("the pair of a built-in command");
      continue;
    }
    // Control characters are already gone, so this leaves out 0x20 to 0x7E.
    if (!options.AsciiResults && *r < 0x7F) {
      reject("an ASCII result (--no-ascii-results)");
      continue;
    }
    // Different keysyms can type one character, as 1 on the main keys and on the keypad do.
    // Inserting only here means that a sequence rejected above does not block a later one with the
    // same characters.
    if (!seen.insert({x, y}).second) {
      reject("the same two characters as an earlier sequence (other keysyms)");
      continue;
    }
    q.Candidates.push_back({x, y, *r, p.File, p.Line});
  }
  return q;
}

namespace {

// Holds pointers into the vector given to Run, which must outlive the run.
class Builder {
 public:
  Builder(TLookupOptions options, int maxLength) : Options(options), MaxEntries(maxLength / kEntrySize) {}

  TGenerated Run(const std::vector<TCandidate>& candidates) {
    // Tested before the limit, because a candidate that the text already gives needs no room and
    // can be kept even in a full table.
    for (const TCandidate* c : Ranked(candidates)) {
      if (Gives(Text, *c)) {
        Kept.push_back(c);
      } else if (Full()) {
        ++Out.DroppedAtLimit;
      } else if (Occurs(Text, *c)) {
        ++Out.DroppedInConflict;  // its pair already occurs and gives another result
      } else if (TryAppend(*c)) {
        // New bytes at the end change which pair the next entry would form with its neighbour, so
        // a candidate refused before may fit now.
        RetryWaiting();
      } else {
        Waiting.push_back(c);
      }
    }
    (Full() ? Out.DroppedAtLimit : Out.DroppedInConflict) += static_cast<int>(Waiting.size());
    Out.Text = Text;
    Out.Kept = static_cast<int>(Kept.size());
    return Out;
  }

 private:
  static std::vector<const TCandidate*> Ranked(const std::vector<TCandidate>& candidates) {
    struct Rank {
      bool Typable;
      // Number of earlier candidates with the same result. For results é, é, è in reading order
      // the rounds are 0, 1, 0, so the ranking is first é, è, second é.
      int Round;
      std::size_t Order;
      const TCandidate* C;
    };
    std::vector<Rank> ranks;
    std::map<std::uint8_t, int> perResult;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const TCandidate& c = candidates[i];
      bool typable = c.Result >= ' ' && c.Result < 0x7F;
      ranks.push_back({typable, perResult[c.Result]++, i, &c});
    }
    // False sorts before true, which puts the results a US layout cannot type first. Order is
    // unique, so the outcome does not depend on how std::sort treats equals.
    std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
      return std::tie(a.Typable, a.Round, a.Order) < std::tie(b.Typable, b.Round, b.Order);
    });
    std::vector<const TCandidate*> out;
    for (const Rank& r : ranks) out.push_back(r.C);
    return out;
  }

  bool Full() const { return static_cast<int>(Text.size()) / kEntrySize >= MaxEntries; }

  static void Key(const TCandidate& c, std::uint8_t pair[3]) {
    pair[0] = c.First;
    pair[1] = c.Second;
    pair[2] = 0;
  }

  // Whether typing the candidate's pair gives its result from an entry.
  bool Gives(const std::string& text, const TCandidate& c) const {
    TTableField field = FieldOf(text);
    std::uint8_t pair[3];
    Key(c, pair);
    int at = FindPairOccurrence(field.Bytes, pair, Options);
    // In abXcdY the pair Xc is found at offset 2, across two entries; only offsets 0, 3 and so on
    // are entries.
    return at >= 0 && at % kEntrySize == 0 && LookupPair(field.Bytes, pair, Options) == c.Result;
  }

  // Passes no lookup options, so reversed and case variants are left to Gives.
  static bool Occurs(const std::string& text, const TCandidate& c) {
    TTableField field = FieldOf(text);
    std::uint8_t pair[3];
    Key(c, pair);
    return FindKey(field.Bytes, pair) >= 0;
  }

  bool Acceptable(const std::string& text) const {
    TTableField field = FieldOf(text);
    for (const TCandidate* k : Kept)
      if (!Gives(text, *k)) return false;
    for (std::uint8_t letter : {'d', 'h', 'i', 'm'}) {
      // Bit 0 of form makes the first letter a capital, bit 1 the second: dd, Dd, dD, DD. Such a
      // pair can arise between entries, as when abd is followed by an entry beginning with d.
      for (int form = 0; form < 4; ++form) {
        std::uint8_t pair[3] = {static_cast<std::uint8_t>(form & 1 ? letter & ~0x20 : letter),
                                static_cast<std::uint8_t>(form & 2 ? letter & ~0x20 : letter), 0};
        if (LookupPair(field.Bytes, pair, Options) != 0) return false;
      }
    }
    return true;
  }

  bool TryAppend(const TCandidate& c) {
    std::string text = Text;
    text += static_cast<char>(c.First);
    text += static_cast<char>(c.Second);
    text += static_cast<char>(c.Result);
    // Kept before the test so that Acceptable also checks the new candidate itself, which an
    // earlier occurrence could shadow.
    Kept.push_back(&c);
    if (Acceptable(text)) {
      Text = std::move(text);
      return true;
    }
    Kept.pop_back();
    return false;
  }

  void RetryWaiting() {
    for (bool progress = true; progress;) {
      progress = false;
      // Starts again from the front after each success, so the better ranked get the next chance
      // first. The break is also needed because erase invalidates the iterator. Every further
      // round removes one candidate, so the loop ends.
      for (auto it = Waiting.begin(); it != Waiting.end() && !Full(); ++it) {
        if (Gives(Text, **it)) {
          Kept.push_back(*it);
        } else if (Occurs(Text, **it)) {
          ++Out.DroppedInConflict;
        } else if (!TryAppend(**it)) {
          continue;
        }
        Waiting.erase(it);
        progress = true;
        break;
      }
    }
  }

  TLookupOptions Options;
  int MaxEntries;
  std::string Text;
  std::vector<const TCandidate*> Kept;
  std::vector<const TCandidate*> Waiting;
  TGenerated Out;
};

}  // namespace

TGenerated Generate(const std::vector<TCandidate>& candidates, TLookupOptions options, int maxLength,
                    unsigned codePage) {
  // A negative length becomes 0, which allows no entries; 1023 characters allow 341.
  TGenerated out = Builder(options, std::clamp(maxLength, 0, kTextMax)).Run(candidates);
  TCheckReport report = CheckTable(out.Text, options, codePage);
  // Signals a fault in the building, not in the input; the command line catches it before anything
  // is written.
  if (report.Problems != 0) throw std::logic_error("the table made does not pass its own check");
  return out;
}

}  // namespace kl::table
