// Making a table from candidates: which are kept, in what order, and that
// every kept one gives its result when its pair is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/checker.h"
#include "tools/keyloom-table/generator.h"

namespace kl::table {
namespace {

// Candidates written as "ab" + result, in reading order.
std::vector<TCandidate> Candidates(std::initializer_list<const char*> entries) {
  // Each string must hold at least three bytes. The casts keep a result such as 0xA9 from turning
  // negative where char is signed, and lines count from 1.
  std::vector<TCandidate> out;
  int line = 0;
  for (const char* e : entries)
    out.push_back({static_cast<std::uint8_t>(e[0]), static_cast<std::uint8_t>(e[1]), static_cast<std::uint8_t>(e[2]),
                   "rows", ++line});
  return out;
}

std::string Readable(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Without the cast, a signed char from 0x80 up would be negative, pass as ASCII and go out as
    // a lone byte that is not UTF-8.
    auto b = static_cast<std::uint8_t>(c);
    out += b < 0x80 ? std::string(1, c) : klctl::SystemCodePage(1252).ToUtf8(b);
  }
  return out;
}

struct GenerateRow {
  const char* Name;
  std::vector<TCandidate> From;
  TLookupOptions Options;
  // In bytes, not entries: 12 leaves room for four entries of three bytes, 11 for three.
  int Max;
  std::string Text;
  // These count candidates, not stored entries, and add up to the size of From. A candidate
  // reached through another's entry counts as kept: under kIgnoreCase six candidates are kept in
  // four entries.
  int Kept, DroppedAtLimit, DroppedInConflict;
};

constexpr TLookupOptions kPlain{}, kReversed{true, false}, kIgnoreCase{false, true}, kBoth{true, true};

const std::vector<GenerateRow>& Rows() {
  // © 0xA9, æ 0xE6, Æ 0xC6, é 0xE9, è 0xE8, œ 0x9C, Œ 0x8C
  static const auto six = Candidates({"oc\xA9", "oC\xA9", "OC\xA9", "ae\xE6", "AT@", "AE\xC6"});
  // From six, the first pair of each non-ASCII result comes first (oc, ae, AE), then the further
  // pairs for © (oC, OC), and the ASCII result @ last. The conflict rows come from bytes that meet
  // across entries: in "abcbcd" the pair bc already stands at the second byte, and in "xydd1!" the
  // command dd would appear. In "xyco!Z" the pair co would stand before its reversed form gives ©,
  // so qqW goes between.
  static const std::vector<GenerateRow> rows = {
      {"everything fits", six, kPlain, 1023, "oc\xA9" "ae\xE6" "AE\xC6" "oC\xA9" "OC\xA9" "AT@", 6, 0, 0},
      {"first pairs of every result before second ones", six, kPlain, 12, "oc\xA9" "ae\xE6" "AE\xC6" "oC\xA9", 4, 2,
       0},
      {"the limit counts whole entries", six, kPlain, 11, "oc\xA9" "ae\xE6" "AE\xC6", 3, 3, 0},
      {"ASCII results after all others", six, kPlain, 15, "oc\xA9" "ae\xE6" "AE\xC6" "oC\xA9" "OC\xA9", 5, 1, 0},
      {"a reversed pair with the same result is stored once",
       Candidates({"oc\xA9", "co\xA9", "ab\xE9", "ba\xE8"}), kReversed, 1023, "oc\xA9" "ab\xE9" "ba\xE8", 4, 0, 0},
      {"case variants with the same result are stored once", six, kIgnoreCase, 1023,
       "oc\xA9" "ae\xE6" "AE\xC6" "AT@", 6, 0, 0},
      {"reversed and case variants together",
       Candidates({"oe\x9C", "OE\x8C", "eo\x9C", "Eo\x9C", "EO\x8C"}), kBoth, 1023, "oe\x9C" "OE\x8C", 5, 0, 0},
      {"a pair already standing between two entries cannot get its own",
       Candidates({"abc", "bcd"}), kPlain, 1023, "abc", 1, 0, 1},
      {"an entry that would shadow a reversed pair waits for another neighbour",
       Candidates({"oc\xA9", "co\xA9", "xyc", "o!Z", "qqW"}), kReversed, 1023, "oc\xA9" "xyc" "qqW" "o!Z", 5, 0, 0},
      {"an entry that would hide a command is left out",
       Candidates({"xyd", "d1!"}), kPlain, 1023, "xyd", 1, 0, 1},
  };
  return rows;
}

// Checks the text and the counts first, then looks up the candidates in the finished table as
// typed pairs.
TEST(TableGenerate, KeepsTheMostUsefulAndEveryKeptPairGivesItsResult) {
  for (const GenerateRow& row : Rows()) {
    TGenerated made = Generate(row.From, row.Options, row.Max);
    std::string context = std::string("\"") + row.Name + "\" made \"" + Readable(made.Text) + "\"";
    // Both sides go through Readable so that a failure prints characters instead of raw bytes.
    EXPECT_EQ(Readable(made.Text), Readable(row.Text)) << context;
    EXPECT_EQ(made.Kept, row.Kept) << context;
    EXPECT_EQ(made.DroppedAtLimit, row.DroppedAtLimit) << context;
    EXPECT_EQ(made.DroppedInConflict, row.DroppedInConflict) << context;

    TCheckReport report = CheckTable(made.Text, row.Options);
    EXPECT_EQ(report.Problems, 0) << context;
    TTableField field = FieldOf(made.Text);
    int giving = 0;
    // Goes over all candidates, the dropped ones included.
    for (const TCandidate& c : row.From) {
      // The lookup takes the pair as a string, hence the closing 0.
      const std::uint8_t pair[3] = {c.First, c.Second, 0};
      giving += LookupPair(field.Bytes, pair, row.Options) == c.Result;
    }
    // Equality works both ways: a kept pair that gives something else lowers the count, and a
    // dropped pair that still gives its result raises it. With a limit of 12, four of the six must
    // answer.
    EXPECT_EQ(giving, made.Kept) << context << ": the pairs that give their result";
  }
}

}  // namespace
}  // namespace kl::table
