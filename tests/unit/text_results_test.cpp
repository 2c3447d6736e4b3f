// Results of several characters in the Unicode table: what SetUnicodeTable
// stores of the records that carry them, what the machine types for them,
// what an older library makes of them, and a block whose text results
// another program wrote wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controller/config/unicode_table.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/unicode_lookup.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"
#include "tests/unit/composing_test.h"
#include "tests/unit/outcome.h"

namespace kl {
namespace {

using sim::W;


std::vector<TUnicodeEntry> Records(const std::vector<std::pair<const char*, const char*>>& sequences) {
  std::vector<TUnicodeEntry> all;
  for (const auto& [keys, utf8] : sequences) {
    const std::vector<::TUnicodeEntry> r = klctl::UnicodeRecords(keys, utf8);
    for (const ::TUnicodeEntry& e : r) all.push_back({e.First, e.Second, e.Third, e.Fourth, e.CodePoint});
  }
  return all;
}

class TextResultsTest : public TComposingTest<> {
 protected:
  std::int32_t Set(const std::vector<TUnicodeEntry>& records) {
    return SetUnicodeTable(unicode.get(), records.data(), static_cast<std::int32_t>(records.size()));
  }
};

TEST_F(TextResultsTest, TypesEveryCharacterOfTheTextInOrder) {
  ASSERT_EQ(Set(Records({{"hi", "hi!"},
                         {"l/", "\xC5\x82"},
                         {":)", "\xE2\x98\xBA\xEF\xB8\x8F"},                // ☺ and its emoji selector
                         {"sm", "\xF0\x9F\x98\x80 ok"},                    // beyond U+FFFF, then ASCII
                         {"(t)", "\xE2\x84\xA2\xE2\x84\xA2\xE2\x84\xA2\xE2\x84\xA2"},  // a longer sequence
                         {"ab", "a"}})),
            6);
  struct Row {
    const char* keys;
    const char* typed;
  } rows[] = {
      {"hi", "W U+0068, W U+0069, W U+0021"},       {"l/", "W U+0142"},
      {":)", "W U+263A, W U+FE0F"},            {"sm", "W U+D83D, W U+DE00, W U+0020, W U+006F, W U+006B"},
      {"(t)", "W U+2122, W U+2122, W U+2122, W U+2122"}, {"ab", "W U+0061"},
  };
  for (const Row& r : rows) EXPECT_EQ(Compose(r.keys), r.typed) << r.keys;
  EXPECT_EQ(unicode->Count, 5u);
  EXPECT_EQ(unicode->LongCount, 1u);
}

// The bundled settings turn AllowReversed on, under which the pair is looked
// up as typed first: a text found so is typed whole too.
TEST_F(TextResultsTest, TypesTheTextUnderTheOptionsToo) {
  ASSERT_EQ(Set(Records({{"hi", "hi!"}, {"(t)", "\xE2\x84\xA2\xE2\x84\xA2"}})), 2);
  for (const bool ignoreCase : {false, true}) {
    block.AllowReversed = 1;
    block.IgnoreCase = ignoreCase;
    EXPECT_EQ(Compose("hi"), "W U+0068, W U+0069, W U+0021") << "IgnoreCase " << ignoreCase;
    EXPECT_EQ(Compose("(t)"), "W U+2122, W U+2122") << "IgnoreCase " << ignoreCase;
  }
}

TEST_F(TextResultsTest, TheTextLiesBehindTheEntriesInUse) {
  ASSERT_EQ(Set(Records({{"hi", "hi!"}, {"l/", "\xC5\x82"}})), 2);
  const std::uint32_t result = FindUnicodeEntry(*unicode, 'h', 'i');
  ASSERT_TRUE(IsTextResult(result));
  EXPECT_EQ(TextFirstUnit(result), kFirstTextUnit + 4 * 2) << "right behind the two entries";
  EXPECT_EQ(TextUnits(result), 3u);
}

// An older library's SetUnicodeTable takes a record only when both its
// first characters are nonzero and its whole code point field (the longer
// mark taken off) can be typed; its lookup returns only such code points.
TEST_F(TextResultsTest, AnOlderLibraryLeavesEveryRecordOfATextOut) {
  for (const char* keys : {"hi", "(t)"}) {
    for (const TUnicodeEntry& e : Records({{keys, "h\xC3\xA9llo, w\xC3\xB6rld"}})) {
      const bool olderTakes = e.First != 0 && e.Second != 0 && IsTypableCodePoint(e.CodePoint & ~kLongerSequenceMark);
      EXPECT_FALSE(olderTakes) << keys << ": an older export would store a record of the text";
    }
  }
  ASSERT_EQ(Set(Records({{"hi", "hi!"}})), 1);
  EXPECT_FALSE(IsTypableCodePoint(unicode->Entries[0].CodePoint)) << "an older reader finds nothing for it";
}

TEST_F(TextResultsTest, RecordsThatDoNotCarryTheirTextAreLeftOut) {
  std::vector<TUnicodeEntry> text = Records({{"hi", "hi!"}});
  ASSERT_EQ(text.size(), 2u);
  struct Row {
    const char* what;
    std::vector<TUnicodeEntry> given;
  } rows[] = {
      {"the units' record missing at the end", {text[0]}},
      {"a sequence where the units should be", {text[0], {'a', 'b', 0, 0, 0x41}}},
      {"a record that carries more units than the text has",
       {{'h', 'i', 0, 0, kTextResultMark | 2}, text[1]}},
      {"a length of zero", {{'h', 'i', 0, 0, kTextResultMark}, text[1]}},
      {"a length beyond the most", {{'h', 'i', 0, 0, kTextResultMark | (kTextResultMax + 1)}, text[1]}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Set(r.given), r.what == std::string("a sequence where the units should be") ? 1 : 0) << r.what;
    EXPECT_EQ(FindUnicodeEntry(*unicode, 'h', 'i'), 0u) << r.what;
  }
  // What the units hold is judged when they are typed: a control character
  // or a lone surrogate is passed over there.
  std::vector<TUnicodeEntry> given = text;
  const std::uint16_t bad[] = {0x0007, 0xD800};
  std::memcpy(reinterpret_cast<unsigned char*>(&given[1]) + 2, bad, sizeof bad);
  ASSERT_EQ(Set(given), 1);
  EXPECT_EQ(Compose("hi"), "W U+0021");
}

TEST_F(TextResultsTest, TextsShareTheRoomOfTheEntries) {
  // Pairs enough to leave room for the units of one long text only.
  std::vector<TUnicodeEntry> given;
  const std::string word(kTextResultMax, 'w');
  for (int x = 0x41; x <= 0x5A && given.size() < kUnicodeCapacity - 20; ++x)
    for (int y = 0x21; y < 0x7F && given.size() < kUnicodeCapacity - 20; ++y)
      given.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 0, 0x2190});
  const std::vector<TUnicodeEntry> texts = Records({{"w1", word.c_str()}, {"w2", word.c_str()}, {"w3", "ok"}});
  given.insert(given.end(), texts.begin(), texts.end());
  const std::int32_t stored = Set(given);
  EXPECT_EQ(stored, static_cast<std::int32_t>(kUnicodeCapacity - 20 + 2)) << "one long text and the short one";
  EXPECT_NE(FindUnicodeEntry(*unicode, 'w', '1'), 0u);
  EXPECT_EQ(FindUnicodeEntry(*unicode, 'w', '2'), 0u) << "no room left for its units";
  EXPECT_NE(FindUnicodeEntry(*unicode, 'w', '3'), 0u);
  EXPECT_EQ(Compose("w3"), "W U+006F, W U+006B");
}

// A block another program wrote: a text result is read only inside the
// block, whatever its index and length say.
TEST_F(TextResultsTest, ATextResultWrittenWrongIsReadInsideTheBlock) {
  struct Row {
    const char* what;
    std::uint32_t result;
    const char* typed;
  } rows[] = {
      {"the last units of the block", TextResult(kBlockUnits - 2, 2), "W U+0078, W U+0079"},
      {"one unit past the block's end", TextResult(kBlockUnits - 1, 2), "beep"},
      {"inside the index", TextResult(kFirstTextUnit - 1, 1), "beep"},
      {"an index beyond the block", 0x40000000u | 0x1FFFFFu, "beep"},
      {"other bits set", TextResult(kBlockUnits - 2, 2) | 0x00200000u, "beep"},
  };
  auto* units = reinterpret_cast<unsigned char*>(unicode.get());
  units[kUnicodeBlockSize - 4] = 'x';
  units[kUnicodeBlockSize - 2] = 'y';
  for (const Row& r : rows) {
    unicode->Count = 1;
    unicode->LongCount = 0;
    for (int c = 0; c < 256; ++c) unicode->Start[c] = c > 'h' ? 1 : 0;
    unicode->Entries[0] = {'h', 'i', 0, 0, r.result};
    EXPECT_EQ(Compose("hi"), r.typed) << r.what;
  }
  // A lone surrogate and a control character among the units are passed over.
  const std::uint16_t written[] = {0xD800, 'a', 0x0001, 0xDC00, 'b'};
  std::memcpy(units + 2 * (kBlockUnits - 5), written, sizeof written);
  unicode->Entries[0] = {'h', 'i', 0, 0, TextResult(kBlockUnits - 5, 5)};
  EXPECT_EQ(Compose("hi"), "W U+0061, W U+0062");
}

}  // namespace
}  // namespace kl
