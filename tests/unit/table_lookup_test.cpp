// FindPairOccurrence, which the table checker uses to explain results: it
// names the occurrence that LookupPair takes its result from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/letter_case.h"
#include "engine/lookup.h"

namespace kl {
namespace {

using Field = std::uint8_t[kTranslationTableSize];

// Text is laid out as in the translation table, as groups of two key characters and a result;
// Expected is the index of the deciding key's first character, or -1 when no attempt finds one.
struct OccurrenceRow {
  const char* Text;
  TLookupOptions Options;
  char X, Y;
  int Expected;
  const char* Why;
};

TEST(FindPairOccurrence, NamesTheOccurrenceThatDecides) {
  const OccurrenceRow rows[] = {
      {"abXcdY", {}, 'b', 'X', 1, "an occurrence spanning two entries"},
      {"abXcdY", {}, 'd', 'Y', 4, "the occurrence that ends the text decides, though it gives nothing"},
      {"baZab", {true, false}, 'a', 'b', 3, "the pair itself comes before its reversal"},
      {"aB1AB2", {false, true}, 'A', 'b', 0, "small(x) capital(y) comes before capital(x) capital(y)"},
      {"ab2Ba1", {true, true}, 'a', 'B', 3, "the reversed key comes before the case variants"},
      {"abX", {}, 'b', 'a', -1, "the reversed key is not tried without AllowReversed"},
      {"", {true, true}, 'a', 'b', -1, "an empty text"},
  };
  for (const OccurrenceRow& row : rows) {
    // The field is zero-filled first, so the bytes copied without their terminator still end in a
    // zero.
    Field text{};
    std::memcpy(text, row.Text, std::strlen(row.Text));
    const std::uint8_t pair[3] = {static_cast<std::uint8_t>(row.X), static_cast<std::uint8_t>(row.Y), 0};
    EXPECT_EQ(FindPairOccurrence(text, pair, row.Options), row.Expected)
        << "\"" << row.Text << "\", pair " << row.X << row.Y << ": " << row.Why;
  }
}

// On random texts the result is always the character two after the named
// occurrence, and the key found there is the pair or one of its variants.
TEST(FindPairOccurrence, AgreesWithLookupPair) {
  // The fixed seed makes a failing round repeatable. The low eight bits are dropped because those
  // of a generator modulo 2^32 repeat after short periods.
  std::uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Six characters give just 36 ordered pairs, so keys, reversals and case variants turn up often
  // in one text.
  const std::uint8_t alphabet[] = {'a', 'A', 'b', 'B', 'z', 0xE1};
  Field text;
  for (int round = 0; round < 2000; ++round) {
    int length = static_cast<int>(next() % 1025);
    // The whole field is filled before the terminator is set, so a search that ran past the end
    // would meet plausible keys there.
    for (auto& c : text) c = alphabet[next() % std::size(alphabet)];
    if (length < 1024) text[length] = 0;
    int end = length < 1024 ? length : 1024;
    for (int k = 0; k < 8; ++k) {
      std::uint8_t x = alphabet[next() % std::size(alphabet)], y = alphabet[next() % std::size(alphabet)];
      const std::uint8_t pair[3] = {x, y, 0};
      for (int o = 0; o < 4; ++o) {
        TLookupOptions options{(o & 1) != 0, (o & 2) != 0};
        int at = FindPairOccurrence(text, pair, options);
        // A key in the last two places has no result behind it: with length 5, an occurrence at 3
        // would need index 5, so 0 is expected, as for -1.
        std::uint8_t expected = at >= 0 && at + 2 < end ? text[at + 2] : 0;
        ASSERT_EQ(LookupPair(text, pair, options), expected) << "round " << round << ", options " << o;
        if (at < 0) continue;
        // This accepts a key of whichever permitted kind; which kind comes first is pinned by the
        // rows of the test above.
        bool same = text[at] == x && text[at + 1] == y;
        bool reversed = options.AllowReversed && text[at] == y && text[at + 1] == x;
        bool cased = options.IgnoreCase && ((Small(text[at]) == Small(x) && Small(text[at + 1]) == Small(y)) ||
                                            (options.AllowReversed && Small(text[at]) == Small(y) &&
                                             Small(text[at + 1]) == Small(x)));
        ASSERT_TRUE(same || reversed || cased) << "round " << round << ", options " << o << ": key at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kl
