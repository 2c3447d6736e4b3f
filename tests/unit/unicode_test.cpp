// The Unicode table: where it comes in the resolution of a pair, the options'
// variants, what it types (surrogate pairs beyond U+FFFF), what its export
// stores, a block that another program wrote, and its opening at start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/macros.h"
#include "engine/unicode_lookup.h"
#include "engine/unicode_output.h"
#include "frame/exports.h"
#include "frame/startup.h"
#include "frame/unicode_table.h"
#include "output/posted.h"
#include "platform/sim/sim.h"
#include "tests/unit/composing_test.h"
#include "tests/unit/outcome.h"

namespace kl {
namespace {

using sim::W;

constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11, kF1 = 0x70;
constexpr std::uint32_t kDownFlags = sim::kTypedDown, kUpFlags = sim::kTypedUp;

// The casts keep characters above 0x7F from turning negative where char is signed. Third and
// Fourth are zero, as an entry for a pair of two keys requires.
TUnicodeEntry Entry(const char* pair, std::uint32_t cp) {
  return {static_cast<std::uint8_t>(pair[0]), static_cast<std::uint8_t>(pair[1]), 0, 0, cp};
}

// An entry of three or four keys, as the controlling program gives it.
TUnicodeEntry Longer(const char* keys, std::uint32_t cp) {
  return {static_cast<std::uint8_t>(keys[0]), static_cast<std::uint8_t>(keys[1]), static_cast<std::uint8_t>(keys[2]),
          static_cast<std::uint8_t>(keys[3]), cp | kLongerSequenceMark};
}

// One process on a US layout with both blocks, composing through the machine.
class UnicodeTest : public TComposingTest<> {
 protected:
  // The options live in the shared block, so they apply to the gestures that follow and stay until
  // set again.
  void Options(bool reversed, bool ignoreCase) {
    block.AllowReversed = reversed;
    block.IgnoreCase = ignoreCase;
  }

  // Key and text are both length-prefixed: "Hi" becomes 2, 'H', 'i'. The length is one byte, so a
  // text must stay within 255 characters.
  void Macro(const char* key, const char* text) {
    std::uint8_t k[3] = {2, static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])};
    std::vector<std::uint8_t> t{static_cast<std::uint8_t>(std::strlen(text))};
    t.insert(t.end(), text, text + std::strlen(text));
    AddMacro(block, k, t.data());
  }
};

// The first four pairs are in the Unicode table as well as in one other place, so each expected
// outcome shows which source wins. If the Unicode table were asked earlier, "e'" would give "W
// U+0119" instead of "A 0x00E9".
TEST_F(UnicodeTest, ComesAfterTheTableTheCommandsAndTheMacros) {
  const TUnicodeEntry entries[] = {Entry("e'", 0x0119), Entry("dd", 0x0111), Entry("hh", 0x0127),
                                   Entry("sg", 0x015D), Entry("l/", 0x0142), Entry(":)", 0x263A)};
  // All six are stored: the export does not refuse a pair because another source has it too.
  ASSERT_EQ(SetUnicodeTable(unicode.get(), entries, std::size(entries)), 6);
  SetTranslationTable(block, "e'\xE9");
  Macro("sg", "Hi");
  struct Row {
    const char* pair;
    const char* expected;
  } rows[] = {
      {"e'", "A 0x00E9"},        // the translation table's entry
      {"dd", "notify 300"},      // the command D D
      {"hh", "notify 100"},      // the command H H
      {"sg", "A H, A i"},        // the macro
      {"l/", "W U+0142"},        // only the Unicode table has it
      {":)", "W U+263A"},
      {"zq", "beep"},            // nobody has it
  };
  for (const Row& r : rows) EXPECT_EQ(Compose(r.pair), r.expected) << "Ctrl, " << r.pair;
}

// The order of the tables and of the options' variants. Without a Unicode
// table, or with both options off, a pair resolves as the translation
// table's lookup always did; the commands and the macros come before the
// Unicode table; and keys that the Unicode table gives as typed, as a pair or
// as the beginning of a longer entry, win over a reversed or case-changed
// form of another entry in any table.
TEST_F(UnicodeTest, TheOrderOfTheTablesAndTheVariants) {
  struct Row {
    const char* what;
    bool reversed, ignoreCase;
    std::vector<TUnicodeEntry> entries;
    const char* table;
    const char* macro;  // a macro's key, typing "Hi"; null: none
    const char* keys;
    const char* expected;
  } rows[] = {
      // The translation table's lookup as specified, with no Unicode table
      // and with one that has nothing for the keys as typed.
      {"text b a Z a b, reversed: attempt 1 ends the lookup", true, false, {}, "baZab", nullptr, "ab", "beep"},
      {"the same beside a Unicode table", true, false, {Entry("qq", 0x2190)}, "baZab", nullptr, "ab", "beep"},
      {"text a B 1 A B 2, ignore case: attempt 4 before 5", false, true, {}, "aB1AB2", nullptr, "Ab", "A 1"},
      {"the same beside a Unicode table", false, true, {Entry("qq", 0x2190)}, "aB1AB2", nullptr, "Ab", "A 1"},
      {"text a b 2 B a 1, both: attempt 2 before 3", true, true, {}, "ab2Ba1", nullptr, "aB", "A 1"},
      {"the same beside a Unicode table", true, true, {Entry("qq", 0x2190)}, "ab2Ba1", nullptr, "aB", "A 1"},
      {"a reversed table entry before a Unicode variant", true, false, {Entry("/l", 0x0142)}, "/lX", nullptr, "l/",
       "A X"},
      // The Unicode table's own variants, where the keys as typed have none.
      {"reversed entry, plain lookup", false, false, {Entry("/l", 0x0142)}, "", nullptr, "l/", "beep"},
      {"reversed entry, AllowReversed", true, false, {Entry("/l", 0x0142)}, "", nullptr, "l/", "W U+0142"},
      {"other case, plain lookup", false, false, {Entry("l/", 0x0142)}, "", nullptr, "L/", "beep"},
      {"other case, IgnoreCase", false, true, {Entry("l/", 0x0142)}, "", nullptr, "L/", "W U+0142"},
      {"the pair as typed before its case variant", false, true, {Entry("l/", 0x0142), Entry("L/", 0x0141)}, "",
       nullptr, "L/", "W U+0141"},
      {"the reversed pair before the case variants", true, true, {Entry("bA", 0x2190), Entry("ab", 0x2191)}, "",
       nullptr, "Ab", "W U+2190"},
      {"both options: reversed case variant", true, true, {Entry("ba", 0x2190)}, "", nullptr, "AB", "W U+2190"},
      // The keys as typed in the Unicode table win over the variants.
      {"c o: the entry as typed, not the table's reversed o c", true, false, {Entry("co", 0x01D2)}, "oc\xA9",
       nullptr, "co", "W U+01D2"},
      {"the entry as typed, not the table's case variant", false, true, {Entry("L/", 0x0141)}, "l/Y", nullptr, "L/",
       "W U+0141"},
      {"the entry as typed, not the Unicode table's reversed one", true, false,
       {Entry("co", 0x01D2), Entry("oc", 0x00A9)}, "", nullptr, "co", "W U+01D2"},
      {"the beginning of a longer entry, not a reversed pair", true, false,
       {Entry("_^", 0x00AF), Longer("^_a", 0x00AA)}, "", nullptr, "^_a", "W U+00AA"},
      {"the beginning of a longer entry, not the table's reversed pair", true, false, {Longer("^_a", 0x00AA)},
       "_^\xAF", nullptr, "^_a", "W U+00AA"},
      {"the beginning of a longer entry, not a case variant", false, true,
       {Entry("a(", 0x0103), Longer("A(B", 0x2190)}, "", nullptr, "A(B", "W U+2190"},
      {"three keys as typed begin a fourth, not a case variant's three", false, true,
       {Longer("A(BC", 0x2191), Longer("a(b", 0x2192)}, "", nullptr, "A(BC", "W U+2191"},
      {"a case variant where the keys as typed begin nothing", false, true, {Longer("a(b", 0x2192)}, "", nullptr,
       "A(B", "W U+2192"},
      // What still comes first.
      {"the translation table's pair as typed", true, true, {Entry("co", 0x01D2)}, "co\xA9", nullptr, "co",
       "A 0x00A9"},
      {"a command, in any case", true, true, {Entry("dD", 0x0111)}, "", nullptr, "dD", "notify 300"},
      {"a macro as typed", true, false, {Entry("sg", 0x015D)}, "", "sg", "sg", "A H, A i"},
      {"a macro reversed", true, false, {Entry("sg", 0x015D)}, "", "gs", "sg", "A H, A i"},
      {"a macro in another case", false, true, {Entry("sg", 0x015D)}, "", "SG", "sg", "A H, A i"},
      // With both options off nothing changes.
      {"options off: the Unicode entry as typed", false, false, {Entry("co", 0x01D2)}, "oc\xA9", nullptr, "co",
       "W U+01D2"},
      {"options off: a longer entry", false, false, {Entry("_^", 0x00AF), Longer("^_a", 0x00AA)}, "", nullptr, "^_a",
       "W U+00AA"},
  };
  for (const Row& r : rows) {
    Options(r.reversed, r.ignoreCase);
    SetTranslationTable(block, r.table);
    ClearMacros(block);
    if (r.macro) Macro(r.macro, "Hi");
    SetUnicodeTable(unicode.get(), r.entries.data(), static_cast<std::int32_t>(r.entries.size()));
    EXPECT_EQ(Compose(r.keys), r.expected) << r.what << ": Ctrl, " << r.keys;
  }
}

// Up to U+FFFF one message suffices. Beyond it, 0x10000 is subtracted and the remaining 20 bits
// are split: 0x1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits
// 0x200 give DE00.
TEST_F(UnicodeTest, TypesUtf16CodeUnitsHighSurrogateFirst) {
  struct Row {
    std::uint32_t cp;
    const char* expected;
  } rows[] = {
      {0x0020, "W U+0020"},
      {0xFFFD, "W U+FFFD"},
      {0xFFFF, "W U+FFFF"},
      {0x10000, "W U+D800, W U+DC00"},
      {0x1F600, "W U+D83D, W U+DE00"},
      {0x10FFFF, "W U+DBFF, W U+DFFF"},
  };
  for (const Row& r : rows) {
    const TUnicodeEntry e = Entry("::", r.cp);
    ASSERT_EQ(SetUnicodeTable(unicode.get(), &e, 1), 1);
    EXPECT_EQ(Compose("::"), r.expected) << "U+" << Hex(r.cp);
    for (const sim::Post& p : W().Posts)
      if (p.Window != sim::Window(kNotify)) {
        // For WM_CHAR the low word of lParam is the repeat count, so each code unit is one key
        // press.
        EXPECT_EQ(p.LParam, 1) << "lParam of a character";
      }
  }
  // The focus is fetched for each message: the low surrogate follows it.
  W().OnPost = [](const sim::Post& p) {
    // Focus moves as soon as a wide character is posted, that is, between the two surrogates.
    if (p.Wide) W().Focus = sim::Window(0x3003);
  };
  W().Posts.clear();
  SendUnicodeChar(0x1F600);
  ASSERT_EQ(W().Posts.size(), 2u);
  EXPECT_EQ(W().Posts[0].Window, sim::Window(kFocus));
  EXPECT_EQ(W().Posts[1].Window, sim::Window(0x3003));
}

// The first key notification carries the key's character only for a
// controller that asked for it in the block; the others' lParam stays 0.
TEST_F(UnicodeTest, TellsTheFirstKeyOnlyWhenAsked) {
  // Any nonzero Wanted counts as asking, as the 0xFFFF row shows. Told is the character as typed,
  // so Shift with the E key gives 'E'. The table is empty here: the notification does not depend
  // on whether the pair resolves.
  struct TRow {
    std::uint16_t Wanted;
    const char* Pair;
    std::intptr_t Told;
  };
  const TRow rows[] = {{0, "e'", 0}, {1, "e'", 'e'}, {1, "E'", 'E'}, {0xFFFF, "/o", '/'}, {0, "E'", 0}};
  for (const TRow& row : rows) {
    unicode->FirstKeyWanted = row.Wanted;
    Compose(row.Pair);
    // The values are gathered in a list, so comparing it with one element also proves that exactly
    // one first-key notification was sent.
    std::vector<std::intptr_t> told;
    for (const sim::Post& p : W().Posts)
      if (p.Window == sim::Window(kNotify) && p.WParam == ncFirstKey) told.push_back(p.LParam);
    EXPECT_EQ(told, std::vector<std::intptr_t>{row.Told}) << row.Pair << " asked " << row.Wanted;
  }
  // A new table keeps the question.
  unicode->FirstKeyWanted = 1;
  SetUnicodeTable(unicode.get(), nullptr, 0);
  EXPECT_EQ(unicode->FirstKeyWanted, 1u);
}

TEST_F(UnicodeTest, NothingWithoutTheBlockOrForAKeyThatTypesNothing) {
  const TUnicodeEntry e = Entry("l/", 0x0142);
  SetUnicodeTable(unicode.get(), &e, 1);
  // F1 types no character: the pair holds a zero, which no entry has.
  W().Posts.clear();
  Event(kCtrl, kDownFlags);
  Event(kCtrl, kUpFlags);
  Event(kF1, kDownFlags);
  Event(kF1, kUpFlags);
  Key('l');
  EXPECT_EQ(Outcome(kNotify, false), "beep");

  process.Unicode = nullptr;
  EXPECT_EQ(Compose("l/"), "beep") << "a process without the second block";
  EXPECT_EQ(SetUnicodeTable(nullptr, &e, 1), 0);
}

// ---- The export ----

std::string Stored(const TUnicodeBlock& b) {
  // Entries are listed in stored order, which lets the rows check the sorting. A "!" marks an
  // entry with a nonzero Third or Fourth; no row expects one.
  std::string out;
  for (std::uint32_t i = 0; i < b.Count && i < kUnicodeCapacity; ++i) {
    const TUnicodeEntry& e = b.Entries[i];
    out += (out.empty() ? "" : " ") + std::string{static_cast<char>(e.First), static_cast<char>(e.Second)} + "=" +
           Hex(e.CodePoint) + (e.Third || e.Fourth ? "!" : "");
  }
  return out;
}

// Typable means 0x20 to 0xD7FF or 0xE000 to 0x10FFFF: control characters, surrogates and values
// beyond Unicode are refused. Refusal comes before duplicates are settled, so "ab" with 0xD800
// does not block the later "ab" with 0x2191. Among duplicates the order given decides, even though
// the result is sorted.
TEST(UnicodeExport, StoresTypableEntriesSortedFirstOfEachPairKept) {
  struct Row {
    const char* what;
    std::vector<TUnicodeEntry> given;
    const char* stored;
  } rows[] = {
      {"sorted by first, then second character", {Entry("ba", 0x2190), Entry("ab", 0x2191), Entry("aA", 0x2192)},
       "aA=2192 ab=2191 ba=2190"},
      {"the first given of a pair is kept", {Entry("ab", 0x2191), Entry("ab", 0x2193), Entry("aa", 0x2192)},
       "aa=2192 ab=2191"},
      {"a refused entry does not take the place of a later one", {Entry("ab", 0xD800), Entry("ab", 0x2191)},
       "ab=2191"},
      {"the code point range", {Entry("a1", 0x1F), Entry("a2", 0x20), Entry("a3", 0xD7FF), Entry("a4", 0xD800),
        Entry("a5", 0xDBFF), Entry("a6", 0xDC00), Entry("a7", 0xDFFF), Entry("a8", 0xE000), Entry("a9", 0x10FFFF),
        Entry("b1", 0x110000), Entry("b2", 0xFFFFFFFF), Entry("b3", 0)},
       "a2=0020 a3=D7FF a8=E000 a9=10FFFF"},
      {"a zero character", {{0, 'a', 0, 0, 0x2190}, {'a', 0, 0, 0, 0x2191}, Entry("\xE9\xFF", 0x2192)}, "\xE9\xFF=2192"},
      {"keys beyond two without the mark of a longer sequence", {{'a', 'b', 0x55, 0, 0x2190}, {'a', 'c', 0, 0x55, 0x2191}},
       ""},
      {"nothing", {}, ""},
  };
  // One block serves all rows, so each call must replace the table completely; an entry left from
  // the row before would show up in Stored.
  auto b = std::make_unique<TUnicodeBlock>();
  for (const Row& r : rows) {
    const std::int32_t n = SetUnicodeTable(b.get(), r.given.data(), static_cast<std::int32_t>(r.given.size()));
    EXPECT_EQ(Stored(*b), r.stored) << r.what;
    // The return value is the number stored, not the number given: three entries with one
    // duplicate give 2.
    EXPECT_EQ(n, static_cast<std::int32_t>(b->Count)) << r.what;
  }
  const TUnicodeEntry e = Entry("ab", 0x2190);
  // An entry is stored before each of the two calls, so there is something for the call to empty.
  SetUnicodeTable(b.get(), &e, 1);
  EXPECT_EQ(SetUnicodeTable(b.get(), &e, -5), 0) << "a negative count empties the table";
  SetUnicodeTable(b.get(), &e, 1);
  EXPECT_EQ(SetUnicodeTable(b.get(), nullptr, 3), 0) << "no entries";
  EXPECT_EQ(b->Count, 0u);
}

// A sequence's hint moves its searches, never their answers: for every hint,
// in the range or not, and for keys before, inside and past the entries, the
// lookups give what they give without one, and TakeSequenceKey what the
// lookups give under SequenceOptions.
TEST(UnicodeLongerHint, AnyHintGivesTheSameAnswers) {
  const TUnicodeEntry given[] = {Entry("ab", 0x2190),      Longer("AB(\0", 0x2191), Longer("ab(\0", 0x2192),
                                 Longer("ab(c", 0x2193),   Longer("ab)\0", 0x2194), Longer("ab*d", 0x2195),
                                 Longer("b,E\0", 0x2196), Longer("b,e\0", 0x2197), Longer("zz(\0", 0x2198)};
  auto b = std::make_unique<TUnicodeBlock>();
  ASSERT_GT(SetUnicodeTable(b.get(), given, static_cast<std::int32_t>(std::size(given))), 0);
  const char* sequences[] = {"ab", "AB", "aB", "b,", "B,", "zz", "!!", "~~", "ab(", "AB(", "Ab(", "ab)", "ab*",
                             "b,e", "b,E", "B,e", "zz(", "ab(c", "AB(C", "ab*d", "ab*e", "~~~"};
  const std::uint32_t end = b->Count + b->LongCount;
  const auto* ab = reinterpret_cast<const std::uint8_t*>("ab(c");
  ASSERT_TRUE(LookupUnicodeSequence(b.get(), ab, 3, {}) == 0x2192 && BeginsLongerSequence(b.get(), ab, 3, {}))
      << "an entry of three keys that four keys begin with as well";
  for (const char* text : sequences) {
    const int n = static_cast<int>(std::strlen(text));
    const auto* keys = reinterpret_cast<const std::uint8_t*>(text);
    for (const bool ignoreCase : {false, true}) {
      const TLookupOptions options{false, ignoreCase};
      const std::uint32_t cp = LookupUnicodeSequence(b.get(), keys, n, options);
      const bool begins = BeginsLongerSequence(b.get(), keys, n, options);
      const TLookupOptions rule = n >= 3 ? SequenceOptions(b.get(), keys, n, options) : options;
      const std::uint32_t ruleCp = LookupUnicodeSequence(b.get(), keys, n, rule);
      const bool ruleOpen = ruleCp == 0 && n < kMaxSequenceKeys && BeginsLongerSequence(b.get(), keys, n, rule);
      for (std::uint32_t h = 0; h <= end + 3; ++h) {
        const auto hint = static_cast<TLongerHint>(h == end + 3 ? 0xFFFF : h);
        const std::string what = std::string(text) + (ignoreCase ? ", IgnoreCase" : "") + ", hint " + std::to_string(hint);
        EXPECT_EQ(LookupUnicodeSequence(b.get(), keys, n, options, hint), cp) << what;
        TLongerHint moved = hint;
        EXPECT_EQ(BeginsLongerSequence(b.get(), keys, n, options, &moved), begins) << what;
        if (n < 3) continue;
        moved = hint;
        const TSequenceStep step = TakeSequenceKey(b.get(), keys, n, options, moved);
        EXPECT_EQ(step.CodePoint, ruleCp) << what;
        EXPECT_EQ(step.Open, ruleOpen) << what;
      }
    }
  }
}

// ---- The index of the longer entries, in the extension ----

// The block and the extension behind it, as the library maps them, exactly
// sized on the heap: a read past the extension is a sanitizer report.
struct TUnicodeMapping {
  TUnicodeBlock Block;
  TUnicodeExtension Extension;
};

// The first longer entry in use that begins with the pair, or kUnicodeCapacity.
std::uint32_t FirstLongerOf(const TUnicodeBlock& b, std::uint32_t pair) {
  for (std::uint32_t i = b.Count; i < b.Count + b.LongCount; ++i)
    if (UnicodeKey(b.Entries[i].First, b.Entries[i].Second) == pair) return i;
  return kUnicodeCapacity;
}

// SetUnicodeTable writes the index and no other byte of the extension; each
// pair of the longer entries is in it at its first entry, or, where its
// probes found no free slot, not at all.
TEST(UnicodeExport, WritesTheIndexOfTheLongerEntriesAndNothingElseOfTheExtension) {
  auto m = std::make_unique<TUnicodeMapping>();
  std::memset(&m->Extension, 0xEE, sizeof m->Extension);
  // 700 pairs that begin two longer entries each, behind 10 pairs: more
  // pairs than the index has slots.
  std::vector<TUnicodeEntry> given;
  for (int i = 0; i < 10; ++i) given.push_back({static_cast<std::uint8_t>('a' + i), 'a', 0, 0, 0x2190});
  for (int i = 0; i < 700; ++i) {
    const auto first = static_cast<std::uint8_t>(0x21 + i / 90), second = static_cast<std::uint8_t>(0x21 + i % 90);
    given.push_back({first, second, '1', 0, 0x4E00 | kLongerSequenceMark});
    given.push_back({first, second, '2', '3', 0x4E01 | kLongerSequenceMark});
  }
  ASSERT_EQ(SetUnicodeTable(&m->Block, given.data(), static_cast<std::int32_t>(given.size()), &m->Extension), 1410);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&m->Extension);
  for (std::size_t i = 0; i < sizeof m->Extension; ++i) {
    if (i < offsetof(TUnicodeExtension, LongerIndex) || i >= offsetof(TUnicodeExtension, Unused3072)) {
      ASSERT_EQ(bytes[i], 0xEE) << "byte " << i << " of the extension";
    }
  }
  std::set<std::uint32_t> indexed;
  for (std::uint32_t word : m->Extension.LongerIndex.Slots) {
    if (word == 0) continue;
    const std::uint32_t pair = word & 0xFFFF;
    EXPECT_EQ(word >> 16, FirstLongerOf(m->Block, pair)) << "pair " << Hex(pair);
    EXPECT_TRUE(indexed.insert(pair).second) << "pair " << Hex(pair) << " twice";
  }
  EXPECT_GT(indexed.size(), 400u);
  // Every pair is found, in the index or not, at its first entry.
  for (std::size_t i = 10; i < given.size(); i += 2) {
    TLongerHint hint = 0;
    const std::uint8_t keys[2] = {given[i].First, given[i].Second};
    EXPECT_TRUE(BeginsLongerSequence(&m->Block, keys, 2, {}, &hint, &m->Extension));
    EXPECT_EQ(hint, FirstLongerOf(m->Block, UnicodeKey(keys[0], keys[1])));
  }

  // A table without longer entries leaves the index empty.
  SetUnicodeTable(&m->Block, given.data(), 10, &m->Extension);
  for (std::uint32_t word : m->Extension.LongerIndex.Slots) ASSERT_EQ(word, 0u);
}

// Whatever the index holds, the lookups give what they give without it,
// hint included, and read nothing outside the block and the extension: the
// index as written, none, an older library's (empty, or one written for
// another table before an older library wrote this one), and slots that
// point beside, behind or outside the entries or fill every probe.
TEST(UnicodeLongerIndex, AnyIndexGivesTheSameAnswers) {
  const TUnicodeEntry given[] = {Entry("ab", 0x2190),      Longer("AB(\0", 0x2191), Longer("ab(\0", 0x2192),
                                 Longer("ab(c", 0x2193),   Longer("ab)\0", 0x2194), Longer("ab*d", 0x2195),
                                 Longer("b,E\0", 0x2196), Longer("b,e\0", 0x2197), Longer("zz(\0", 0x2198)};
  const TUnicodeEntry other[] = {Longer("!!!\0", 0x2199), Longer("aa(\0", 0x219A), Longer("ab!\0", 0x219B),
                                 Longer("ab\"\0", 0x219C), Longer("b,!\0", 0x219D), Longer("zz)\0", 0x219E)};
  auto m = std::make_unique<TUnicodeMapping>();
  const auto n = static_cast<std::int32_t>(std::size(given));
  TLongerIndex& index = m->Extension.LongerIndex;
  auto everySlot = [&](std::uint32_t (*word)(std::uint32_t slot, std::uint32_t pair, std::uint32_t at)) {
    for (std::uint32_t i = 0; i < kLongerIndexSlots; ++i) {
      const std::uint32_t w = index.Slots[i];
      index.Slots[i] = word(i, w & 0xFFFF, w >> 16);
    }
  };
  struct TRow {
    const char* What;
    void (*Make)(TUnicodeMapping&, decltype(everySlot)&, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*);
    bool Given;  // the lookups are given the index
  } rows[] = {
      {"as written", [](TUnicodeMapping&, auto&, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {}, true},
      {"none: a mapping without the extension",
       [](TUnicodeMapping&, auto&, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {}, false},
      {"empty: an older library wrote the table",
       [](TUnicodeMapping& m, auto&, const TUnicodeEntry* g, std::int32_t n, const TUnicodeEntry*) {
         std::memset(&m.Extension.LongerIndex, 0, sizeof m.Extension.LongerIndex);
         SetUnicodeTable(&m.Block, g, n);
       },
       true},
      {"stale: written for another table, then an older library wrote this one",
       [](TUnicodeMapping& m, auto&, const TUnicodeEntry* g, std::int32_t n, const TUnicodeEntry* o) {
         SetUnicodeTable(&m.Block, o, 6, &m.Extension);
         SetUnicodeTable(&m.Block, g, n);
       },
       true},
      {"stale: written for a table of more pairs, whose longer entries still lie behind this one's",
       [](TUnicodeMapping& m, auto&, const TUnicodeEntry* g, std::int32_t n, const TUnicodeEntry*) {
         std::vector<TUnicodeEntry> more(g, g + n);
         for (const char* pair : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}) more.push_back(Entry(pair, 0x2200));
         SetUnicodeTable(&m.Block, more.data(), static_cast<std::int32_t>(more.size()), &m.Extension);
         SetUnicodeTable(&m.Block, g, n);
       },
       true},
      {"each slot one entry behind its pair's first",
       [](TUnicodeMapping&, auto& each, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {
         each([](std::uint32_t, std::uint32_t pair, std::uint32_t at) { return pair ? pair | (at + 1) << 16 : 0; });
       },
       true},
      {"each slot one entry before it",
       [](TUnicodeMapping&, auto& each, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {
         each([](std::uint32_t, std::uint32_t pair, std::uint32_t at) { return pair ? pair | (at - 1) << 16 : 0; });
       },
       true},
      {"each slot beyond the entries in use, and beyond the capacity",
       [](TUnicodeMapping&, auto& each, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {
         each([](std::uint32_t slot, std::uint32_t pair, std::uint32_t) {
           return pair ? pair | (slot % 2 ? 0xFFFFu : std::uint32_t{kUnicodeCapacity - 1}) << 16 : 0;
         });
       },
       true},
      {"every slot a b, each at another entry",
       [](TUnicodeMapping&, auto& each, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {
         each([](std::uint32_t slot, std::uint32_t, std::uint32_t) { return UnicodeKey('a', 'b') | (slot % 12) << 16; });
       },
       true},
      {"every slot another pair: every probe taken",
       [](TUnicodeMapping&, auto& each, const TUnicodeEntry*, std::int32_t, const TUnicodeEntry*) {
         each([](std::uint32_t, std::uint32_t, std::uint32_t) { return UnicodeKey('~', '~') | 2u << 16; });
       },
       true},
  };
  const char* sequences[] = {"ab", "AB", "aB", "b,", "B,", "zz", "!!", "aa", "~~", "ab(", "AB(", "Ab(", "ab)", "b,e"};
  for (const TRow& row : rows) {
    ASSERT_EQ(SetUnicodeTable(&m->Block, given, n, &m->Extension), n);
    row.Make(*m, everySlot, given, n, other);
    const TUnicodeExtension* used = row.Given ? &m->Extension : nullptr;
    for (const char* text : sequences) {
      const int keys = static_cast<int>(std::strlen(text));
      const auto* k = reinterpret_cast<const std::uint8_t*>(text);
      for (const bool ignoreCase : {false, true}) {
        const TLookupOptions options{false, ignoreCase};
        const std::string what = std::string(row.What) + ": " + text + (ignoreCase ? ", IgnoreCase" : "");
        TLongerHint searched = 0, indexed = 0;
        const bool begins = BeginsLongerSequence(&m->Block, k, keys, options, &searched);
        EXPECT_EQ(BeginsLongerSequence(&m->Block, k, keys, options, &indexed, used), begins) << what;
        EXPECT_EQ(indexed, searched) << what << ": the hint";
      }
    }
  }
}

// The pairs are generated in ascending order, so the first entries given are also the first when
// sorted, and the cut falls at the same place either way.
TEST(UnicodeExport, KeepsTheFirstEntriesUpToTheCapacity) {
  std::vector<TUnicodeEntry> given;
  for (int first = 0x21; first < 0x7F; ++first)
    for (int second = 0x21; second < 0x7F && given.size() < kUnicodeCapacity + 100; ++second) {
      const char pair[] = {static_cast<char>(first), static_cast<char>(second), 0};
      // The code point is 0x4E00 plus the entry's index, so each is distinct. The 94 by 94
      // printable characters allow 8836 pairs at most, which keeps the values well below the
      // surrogates, and none is refused.
      given.push_back(Entry(pair, static_cast<std::uint32_t>(0x4E00 + given.size())));
    }
  auto b = std::make_unique<TUnicodeBlock>();
  ASSERT_EQ(SetUnicodeTable(b.get(), given.data(), static_cast<std::int32_t>(given.size())),
            static_cast<std::int32_t>(kUnicodeCapacity));
  const TUnicodeEntry& last = given[kUnicodeCapacity - 1];
  // The first entry past the capacity must be absent, while the one just before it is still found.
  const TUnicodeEntry& beyond = given[kUnicodeCapacity];
  EXPECT_EQ(FindUnicodeEntry(*b, last.First, last.Second), last.CodePoint);
  EXPECT_EQ(FindUnicodeEntry(*b, beyond.First, beyond.Second), 0u);
  EXPECT_EQ(FindUnicodeEntry(*b, given[0].First, given[0].Second), given[0].CodePoint);
}

// ---- A block that another program wrote ----

// The index as SetUnicodeTable writes it, over the entries in use.
void IndexEntries(TUnicodeBlock& b) {
  // Count may be any value when the block comes from elsewhere, so it is cut before it bounds the
  // loop over Entries.
  const std::uint32_t count = std::min<std::uint32_t>(b.Count, kUnicodeCapacity);
  for (int c = 0; c < 256; ++c) {
    std::uint32_t below = 0;
    // Start[c] is the number of entries whose first character is below c, which in a sorted table
    // is where the entries for c begin. For ab, ba, bb, Start['a'] is 0, Start['b'] is 1 and
    // Start['c'] is 3.
    for (std::uint32_t i = 0; i < count; ++i) below += b.Entries[i].First < c;
    b.Start[c] = static_cast<std::uint16_t>(below);
  }
}

TEST(UnicodeBlockFromOutside, StaysInsideTheBlockAndIgnoresWhatCannotBeTyped) {
  // Exactly sized on the heap: a read past the last entry is a sanitizer report.
  auto b = std::make_unique<TUnicodeBlock>();
  // Equal "zz" entries with FF FF at the end are in sorted order, and the answer 0x2211 can come
  // from the very last slot alone. Start stays all zero here.
  for (std::size_t i = 0; i < kUnicodeCapacity; ++i) b->Entries[i] = Entry("zz", 0x2200);
  b->Entries[kUnicodeCapacity - 1] = {0xFF, 0xFF, 0, 0, 0x2211};
  const std::uint8_t last[3] = {0xFF, 0xFF, 0};
  const std::uint8_t below[3] = {0xFF, 0xFE, 0};
  // The counts are the exact capacity, one more, and the largest signed and unsigned values. Each
  // has to be cut to the capacity; treating a huge count as an empty or negative one would lose
  // the last entry.
  for (std::uint32_t count : {std::uint32_t{kUnicodeCapacity}, std::uint32_t{kUnicodeCapacity + 1}, 0x7FFFFFFFu,
                              0xFFFFFFFFu}) {
    b->Count = count;
    EXPECT_EQ(LookupUnicode(b.get(), last, {}), 0x2211u) << "count " << count << ": the last entry is read";
    EXPECT_EQ(LookupUnicode(b.get(), below, {true, true}), 0u) << "count " << count;
  }

  // Code points that cannot be typed are no entries: the next attempt goes on.
  b->Count = 3;
  b->Entries[0] = Entry("ab", 0xD800);
  b->Entries[1] = Entry("ba", 0x2190);
  b->Entries[2] = Entry("bb", 0x110000);
  // The index has to be rebuilt after each change to Count or Entries, or the lookups would follow
  // positions that belong to the earlier contents.
  IndexEntries(*b);
  const std::uint8_t ab[3] = {'a', 'b', 0}, bb[3] = {'b', 'b', 0};
  EXPECT_EQ(LookupUnicode(b.get(), ab, {}), 0u);
  // The exact match "ab" holds a surrogate and is passed over, so the reversal "ba" supplies the
  // answer. Without AllowReversed the same pair gives 0.
  EXPECT_EQ(LookupUnicode(b.get(), ab, {true, false}), 0x2190u);
  EXPECT_EQ(LookupUnicode(b.get(), bb, {true, true}), 0u);

  // Unsorted entries may be missed, never read outside the entries in use.
  b->Count = 2;
  b->Entries[0] = Entry("zz", 0x2200);
  b->Entries[1] = Entry("aa", 0x2201);
  // This entry lies just behind the two in use and carries a code point of its own, so a read past
  // the count would be recognized by 0x2202.
  b->Entries[2] = Entry("aa", 0x2202);
  IndexEntries(*b);
  const std::uint8_t aa[3] = {'a', 'a', 0};
  // Both 0 and 0x2201 are acceptable for unsorted entries, hence the test for inequality.
  EXPECT_NE(LookupUnicode(b.get(), aa, {}), 0x2202u) << "an entry beyond the count was read";

  // An index that points anywhere is cut to the entries in use.
  for (std::uint16_t start : {std::uint16_t{0xFFFF}, std::uint16_t{kUnicodeCapacity}, std::uint16_t{1}}) {
    for (std::uint16_t& s : b->Start) s = start;
    // With Start['a'] at 0 and Start['b'] at the bad value, the index claims that the entries for
    // 'a' run from 0 up to, say, 0xFFFF. With a count of 2 that end has to be cut to 2.
    b->Start['a'] = 0;
    for (std::uint32_t count : {2u, 0xFFFFFFFFu}) {
      b->Count = count;
      EXPECT_NE(LookupUnicode(b.get(), aa, {true, true}), 0x2202u) << "start " << start << ", count " << count;
      const std::uint32_t got = LookupUnicode(b.get(), last, {true, true});
      // A wrong index may hide the FF FF entry, so 0 is as good as 0x2211; any other value would
      // mean that a different entry was taken for it.
      EXPECT_TRUE(got == 0 || got == 0x2211u) << "start " << start << ", count " << count << ": " << got;
    }
  }
}

// ---- Start-up ----

class UnicodeStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    W().Processes = {{1000, "C:\\KL\\CONTROL.EXE"}};
  }
  struct Unload {
    void operator()(TProcess* p) const {
      ProcessDetach(*p);
      delete p;
    }
  };
  // A process that loaded the library and has had the first key that can
  // begin a gesture: the load leaves the Unicode block to that key (or to an
  // export), and FinishStartup opens it as they do.
  std::unique_ptr<TProcess, Unload> Load() {
    std::unique_ptr<TProcess, Unload> p(new TProcess);
    EXPECT_TRUE(ProcessAttach(*p));
    EXPECT_NE(p->Block, nullptr);
    FinishStartup(*p);
    return p;
  }
};

TEST_F(UnicodeStartup, CreatesTheSecondBlockBesideTheFirstThenOpensIt) {
  auto controller = Load();
  ASSERT_NE(controller->Unicode, nullptr);
  ASSERT_EQ(W().Mappings.count(kUnicodeBlockName), 1u);
  EXPECT_EQ(W().Mappings[kUnicodeBlockName]->Bytes.size(), kUnicodeMappingSize) << "the block and its extension";
  ASSERT_NE(controller->UnicodeExtension, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(controller->UnicodeExtension),
            reinterpret_cast<std::uint8_t*>(controller->Unicode) + kUnicodeBlockSize);
  EXPECT_EQ(controller->UnicodeExtension->IniPathLength, 0) << "a created extension names no file";
  EXPECT_EQ(controller->Unicode->Count, 0u) << "a created block is an empty table";
  const TUnicodeEntry e = Entry("l/", 0x0142);
  SetUnicodeTable(controller->Unicode, &e, 1);

  auto hooked = Load();
  ASSERT_NE(hooked->Unicode, nullptr);
  const std::uint8_t pair[3] = {'l', '/', 0};
  EXPECT_EQ(LookupUnicode(hooked->Unicode, pair, {}), 0x0142u) << "a later process sees the table";
}

TEST_F(UnicodeStartup, AnOlderLibrarysMappingGivesTheBlockWithoutTheExtension) {
  // A library older than the extension made the mapping the block's size.
  auto older = std::make_shared<sim::World::Mapping>();
  older->Name = kUnicodeBlockName;
  older->Bytes.assign(kUnicodeBlockSize, 0);
  older->Holders = 1;
  W().Mappings[kUnicodeBlockName] = older;
  auto p = Load();
  ASSERT_NE(p->Unicode, nullptr);
  EXPECT_EQ(static_cast<void*>(p->Unicode), older->Bytes.data());
  EXPECT_EQ(p->UnicodeExtension, nullptr);
  EXPECT_EQ(W().WideIniReads, 0) << "the settings file is the first block's";
}

TEST_F(UnicodeStartup, WithoutTheSecondBlockTheLibraryLoadsAndSaysNothing) {
  struct Row {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers; they reach the
    // world through W().
    void (*arrange)();
  } rows[] = {
      {"the mapping cannot be created", [] { W().FailMappingName = kUnicodeBlockName; }},
      {"another program made the mapping smaller",
       [] {
         auto small = std::make_shared<sim::World::Mapping>();
         small->Name = kUnicodeBlockName;
         // The 64 bytes are fewer than kUnicodeBlockSize, and read as a block they would give
         // nonsense rather than an empty table.
         small->Bytes.assign(64, 0xFF);
         small->Holders = 1;  // the program that made it
         W().Mappings[kUnicodeBlockName] = small;
       }},
  };
  for (const Row& r : rows) {
    // The world is reset for each row, so the failure arranged for one does not carry over to the
    // next. The process of the previous row has already been detached at the end of its iteration.
    SetUp();
    r.arrange();
    auto p = Load();
    EXPECT_EQ(p->Unicode, nullptr) << r.what;
    EXPECT_TRUE(W().MessageBoxes.empty()) << r.what;
    // The name is looked up with count first, since operator[] would insert an empty mapping in
    // the row where none could be created.
    if (W().Mappings.count(kUnicodeBlockName)) {
      // One holder is the other program; a second would mean that the library kept its handle to a
      // block it cannot use. This is checked while the process is still loaded, before detaching
      // could hide it.
      EXPECT_EQ(W().Mappings[kUnicodeBlockName]->Holders, 1) << r.what << ": the handle is closed again";
    }
    const std::uint8_t pair[3] = {'l', '/', 0};
    EXPECT_EQ(LookupUnicode(p->Unicode, pair, {}), 0u) << r.what;
  }
}

}  // namespace
}  // namespace kl
