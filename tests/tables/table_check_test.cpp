// The table checker, one row per table: every finding it must report (a
// problem or a note, where, and words of its message), and nothing more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/keyloom-table/checker.h"

namespace kl::table {
namespace {

// A finding the report must hold. The flag and the offset have to be equal, while the message need
// only contain Says, so a row quotes as much of the wording as it wants to pin down.
struct Expected {
  bool Problem;
  // Counted in bytes from 0, whereas messages number entries from 1: entry n starts at offset 3 *
  // (n - 1), so entry 3 is at offset 6.
  int Offset;
  // Findings may share an offset, as the three problems at offset 0 of the UTF-8 row do, so these
  // words must tell them apart.
  const char* Says;  // a part of the message
};

struct CheckRow {
  const char* Name;
  // A std::string can carry the NUL byte that one row has inside its text; that row passes the
  // length 7 explicitly, or the copy would stop after three bytes.
  std::string Text;
  TLookupOptions Options;
  // The order is free, since the test searches the whole report for each item. An empty list
  // demands a report without findings.
  std::vector<Expected> Findings;
  // An incomplete entry at the end counts, so five bytes make 2 entries, but what follows a NUL
  // byte or lies beyond 1023 characters does not.
  int Entries;
};

// The first flag also tries the two keys reversed, the second ignores case. With both set, 'a' 'B'
// looked up in "ab\xB2" "Ba\xB9" reaches entry 2 as the reversed 'B' 'a', before a case variant
// could lead it to entry 1.
constexpr TLookupOptions kPlain{}, kReversed{true, false}, kIgnoreCase{false, true}, kBoth{true, true};

std::string Dump(const TCheckReport& report) {
  std::string all;
  for (const TFinding& f : report.Findings)
    all += std::string("  ") + (f.Problem ? "problem" : "note") + " at " + std::to_string(f.Offset) + ": " +
           f.Message + "\n";
  return all.empty() ? "  (nothing)\n" : all;
}

// Makes a text of the given length that yields no findings of its own, so that the length limit is
// the one thing its rows test. The pairs repeat only after 26 * 14 = 364 entries, and 1030
// characters need 344, so no entry shadows another.
std::string Long(int length) {
  std::string text;
  for (int i = 0; text.size() < static_cast<std::size_t>(length); ++i) {
    text += static_cast<char>('A' + i % 26);
    text += static_cast<char>('!' + i / 26 % 14);  // no letter: no command pair
    // Results from 0xC0 to 0xDF put a byte no US key types into each pair that spans two entries,
    // so such a pair causes no note.
    text += static_cast<char>(0xC0 + i % 32);
  }
  // The loop adds three bytes at a time and may overshoot: 344 entries make 1032 bytes, cut here
  // to 1030. A length of 1023 is exactly 341 entries.
  text.resize(length);
  return text;
}

// The expected findings follow from a lookup that takes a pair at its first occurrence at any
// offset, not just where an entry starts. In "abXcdYbXZ" the pair 'b' 'X' is entry 3 at offset 6,
// but it already occurs at offset 1, followed by 'c', so 'c' is the result and 'Z' is out of
// reach.
const std::vector<CheckRow>& Rows() {
  // Table bytes are Windows-1252, while messages show characters in UTF-8, so 0xE9 is expected as
  // \xC3\xA9. Literals are split after an escape because a hex escape takes in each hex digit that
  // follows: "\xA9ae" would be one number.
  static const std::vector<CheckRow> rows = {
      {"a clean table", "oc\xA9" "ae\xE6", kPlain, {}, 2},
      {"line ends after the text are no part of it", "oc\xA9\r\n", kPlain, {}, 1},
      {"an occurrence spanning two entries shadows a later one",
       "abXcdYbXZ",
       kPlain,
       {{true, 6, "entry 3 'b' 'X' -> 'Z': the pair gives 'c' instead, from its first occurrence at offset 1 "
                  "(entry 1's second key and result), so no pair reaches this entry"},
        {false, 2, "offset 2 (entry 1's result and entry 2's first key) is no entry, yet gives 'd' to 'X' 'c'"},
        {false, 4, "offset 4 (entry 2's second key and result) is no entry, yet gives 'b' to 'd' 'Y'"},
        {false, 5, "gives 'X' to 'Y' 'b'"}},
       3},
      {"an earlier entry shadows a later one with the same pair",
       "ab\xE9" "cd\xE8" "ab\xEA",
       kPlain,
       {{true, 6, "entry 3 'a' 'b' -> '\xC3\xAA' (0xEA): the pair gives '\xC3\xA9' (0xE9) instead, from its first "
                  "occurrence at offset 0 (entry 1's own pair)"}},
       3},
      {"a reversed variant reaches an entry",
       "ab\xE9" "cd\xE8",
       kReversed,
       {{false, 0, "entry 1 'a' 'b' -> '\xC3\xA9' (0xE9): also reached, only through a variant of its pair, by "
                   "'b' 'a' (reversed)"},
        {false, 3, "by 'd' 'c' (reversed)"}},
       2},
      {"case variants reach the entry whose variant is tried first",
       "aB\xB9" "AB\xB2",
       kIgnoreCase,
       {{false, 0, "entry 1 'a' 'B' -> '\xC2\xB9' (0xB9): also reached, only through a variant of its pair, by "
                   "'A' 'b' (case), 'a' 'b' (case)"}},
       2},
      {"the reversed key comes before the case variants",
       "ab\xB2" "Ba\xB9",
       kBoth,
       {{false, 0, "by 'A' 'B' (case), 'A' 'b' (case), 'b' 'a' (reversed)"},
        {false, 3, "entry 2 'B' 'a' -> '\xC2\xB9' (0xB9): also reached, only through a variant of its pair, by "
                   "'B' 'A' (case), 'a' 'B' (reversed), 'b' 'A' (case)"}},
       2},
      {"an entry for a command pair hides the command",
       "dd\xF0" "Hh\xE8",
       kPlain,
       {{true, 0, "entry 1 'd' 'd' -> '\xC3\xB0' (0xF0): hides the built-in command D D, which switches the keypad "
                  "decimal replacement, from 'd' 'd'"},
        {true, 3, "entry 2 'H' 'h' -> '\xC3\xA8' (0xE8): hides the built-in command H H, which notifies the "
                  "controlling program, from 'H' 'h'"}},
       2},
      {"with case ignored, one entry hides a command from every case form",
       "Ii\xEC",
       kIgnoreCase,
       {{true, 0, "hides the built-in command I I, which types the program's name for the settings file, from "
                  "'I' 'I' (case), 'I' 'i', 'i' 'I' (case), 'i' 'i' (case)"}},
       1},
      {"an occurrence spanning two entries hides a command",
       "xmm" "M\xE9" "y",
       kPlain,
       {{true, 1, "offset 1 (entry 1's second key and result): hides the built-in command M M, which notifies the "
                  "controlling program, from 'm' 'm' (the result 'M' is typed instead)"},
        {true, 2, "offset 2 (entry 1's result and entry 2's first key): hides the built-in command M M, which "
                  "notifies the controlling program, from 'm' 'M' (the result '\xC3\xA9' (0xE9) is typed instead)"},
        {true, 4, "entry 2 'M' '\xC3\xA9' (0xE9) -> 'y': no key of a US layout types '\xC3\xA9' (0xE9), the second "
                  "key"}},
       2},
      {"keys that cannot stand in a pair",
       " a\xE9" "a\x0A\xE8" "\xE0" "b\xE1",
       kPlain,
       {{true, 0, "entry 1 space 'a' -> '\xC3\xA9' (0xE9): the space bar cancels a sequence, so space cannot be the "
                  "first key"},
        {true, 4, "a line break inside the table"},
        {true, 4, "entry 2 'a' 0x0A -> '\xC3\xA8' (0xE8): no key of a US layout types 0x0A, the second key"},
        {true, 6, "no key of a US layout types '\xC3\xA0' (0xE0), the first key"}},
       3},
      {"incomplete entries at the end",
       "ab\xE9" "cd",
       kPlain,
       {{true, 3, "entry 2 'c' 'd': incomplete, two keys and no result"}},
       2},
      {"a key alone at the end", "ab\xE9" "c", kPlain, {{true, 3, "entry 2 'c': incomplete, a key alone"}}, 2},
      {"results that are no character",
       "ab\x81" "cd\x09",
       kPlain,
       {{true, 2, "entry 1 'a' 'b' -> 0x81: the result 0x81 is no character of Windows-1252"},
        {false, 5, "entry 2 'c' 'd' -> 0x09: the result is a control character"}},
       2},
      {"a NUL byte ends the text",
       std::string("ab\xE9\0cd\xE8", 7),
       kPlain,
       {{true, 3, "a NUL byte: this is no text, and the text a controlling program passes ends here (3 bytes after "
                  "it are lost)"}},
       1},
      {"UTF-8 in place of Windows-1252",
       "\xEF\xBB\xBF" "ab\xC3\xA9",
       kPlain,
       {{true, 0, "the file starts with a UTF-8 byte order mark"},
        {true, 0, "the bytes '\xC3\xAF' (0xEF) '\xC2\xBB' (0xBB) '\xC2\xBF' (0xBF) look like one character in UTF-8 (2 "
                  "such places)"},
        {true, 0, "no key of a US layout types '\xC3\xAF' (0xEF), the first key"},
        {true, 1, "no key of a US layout types '\xC2\xBB' (0xBB), the second key"},
        {true, 6, "entry 3 '\xC2\xA9' (0xA9): incomplete, a key alone"},
        {true, 6, "no key of a US layout types '\xC2\xA9' (0xA9), the first key"}},
       3},
      {"the text beyond 1023 characters is cut off",
       Long(1030),
       kPlain,
       {{true, 1023, "the text has 1030 characters; the library keeps 1023, so the last 7 are cut off (entries 342 to "
                     "344)"}},
       341},
      {"a text of exactly 1023 characters is whole", Long(1023), kPlain, {}, 341},
  };
  return rows;
}

TEST(TableCheck, ReportsWhatTheLookupDoes) {
  for (const CheckRow& row : Rows()) {
    TCheckReport report = CheckTable(row.Text, row.Options);
    // Built before the checks so that each failure shows the table's name and the findings it
    // really gave.
    std::string context = std::string("table \"") + row.Name + "\" reported:\n" + Dump(report);
    EXPECT_EQ(report.Entries, row.Entries) << context;
    // This is the check that catches a surplus finding; the search below only proves that the
    // expected ones are present.
    EXPECT_EQ(report.Findings.size(), row.Findings.size()) << context;
    int problems = 0;
    for (const Expected& e : row.Findings) {
      // The flag adds 1 for a problem and 0 for a note, giving the count that report.Problems must
      // match.
      problems += e.Problem;
      bool found = false;
      // One and the same finding has to meet the three conditions; a right offset in one and the
      // right words in another do not add up to a match.
      for (const TFinding& f : report.Findings)
        found = found || (f.Problem == e.Problem && f.Offset == e.Offset && f.Message.find(e.Says) != std::string::npos);
      EXPECT_TRUE(found) << context << "expected a " << (e.Problem ? "problem" : "note") << " at offset " << e.Offset
                         << " saying: " << e.Says;
    }
    EXPECT_EQ(report.Problems, problems) << context;
  }
}

}  // namespace
}  // namespace kl::table
