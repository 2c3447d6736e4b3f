// LookupPair and FindKey over the TranslationTable field: the lookup rule,
// the order of the attempts, zero characters, and a field that another
// process left without a terminator.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/lookup.h"
#include "platform/sim/sim.h"
#include "tests/unit/show_char.h"

namespace kl {
namespace {

using Field = std::uint8_t[kTranslationTableSize];

std::string ShowPair(std::uint8_t x, std::uint8_t y) { return Show(x) + " then " + Show(y); }

std::string ShowOptions(TLookupOptions o) {
  std::string s;
  if (o.AllowReversed) s += " AllowReversed";
  if (o.IgnoreCase) s += " IgnoreCase";
  return s.empty() ? " no options" : s;
}

// ---- A plain reference of the lookup, written straight from its rule ----

std::uint8_t RefSmall(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }
std::uint8_t RefCapital(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

int RefLength(const Field& text) {
  int n = 0;
  while (n < static_cast<int>(kTranslationTableSize) && text[n] != 0) ++n;
  return n;
}

// Start of the first occurrence of the key (up to its first zero) or -1.
int RefFind(const Field& text, std::uint8_t k0, std::uint8_t k1) {
  int width = k0 == 0 ? 0 : k1 == 0 ? 1 : 2;
  int length = RefLength(text);
  if (width == 0) return -1;
  for (int s = 0; s + width <= length; ++s)
    if (text[s] == k0 && (width == 1 || text[s + 1] == k1)) return s;
  return -1;
}

std::uint8_t RefLookup(const Field& text, std::uint8_t x, std::uint8_t y, TLookupOptions o) {
  int found = -1;
  auto search = [&](std::uint8_t k0, std::uint8_t k1) {
    found = RefFind(text, k0, k1);
    return found >= 0;
  };
  auto variants = [&](std::uint8_t k0, std::uint8_t k1) {
    if (search(k0, k1)) return true;
    k1 = RefCapital(k1);
    if (search(k0, k1)) return true;
    k0 = RefCapital(k0);
    if (search(k0, k1)) return true;
    k1 = RefSmall(k1);
    return search(k0, k1);
  };
  bool any = search(x, y) || (o.AllowReversed && search(y, x)) ||
             (o.IgnoreCase && variants(RefSmall(x), RefSmall(y))) ||
             (o.AllowReversed && o.IgnoreCase && variants(RefSmall(y), RefSmall(x)));
  if (!any) return 0;
  int at = found + 2;
  return at < RefLength(text) ? text[at] : 0;
}

// ---- The block ----

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }

  // Writes text and its NUL, and fills the rest of the field with "abQ" over
  // and over, so that a search or a result read behind the NUL shows.
  void SetText(std::string_view text) {
    ASSERT_LT(text.size(), kTranslationTableSize);
    std::memcpy(block.TranslationTable, text.data(), text.size());
    block.TranslationTable[text.size()] = 0;
    for (std::size_t i = text.size() + 1; i < kTranslationTableSize; ++i)
      block.TranslationTable[i] = "abQ"[(i - text.size() - 1) % 3];
  }

  void SetOptions(bool allowReversed, bool ignoreCase) {
    block.AllowReversed = allowReversed ? 1 : 0;
    block.IgnoreCase = ignoreCase ? 1 : 0;
  }

  std::uint8_t Resolve(std::uint8_t x, std::uint8_t y) {
    const std::uint8_t pair[3] = {x, y, 0};
    return LookupPair(block.TranslationTable, pair, LookupOptionsOf(block));
  }

  TSharedBlock block{};
};

struct Row {
  const char* Text;
  bool AllowReversed, IgnoreCase;
  std::uint8_t X, Y;
  std::uint8_t Expected;
  const char* Why;
};

TEST_F(Lookup, PairsResolveAsTheRuleSays) {
  const Row rows[] = {
      {"abXcdY", false, false, 'a', 'b', 'X', "the character right after the key"},
      {"abXcdY", false, false, 'b', 'X', 'c', "an occurrence may span two entries"},
      {"abXcdY", false, false, 'X', 'c', 'd', "an occurrence may begin at a result"},
      {"abXcdY", false, false, 'd', 'Y', 0, "the occurrence ends the text"},
      {"abXcdY", true, true, 'd', 'Y', 0, "an occurrence at the end stops the lookup"},
      {"abXcdY", false, false, 'b', 'a', 0, "reversed key only with AllowReversed"},
      {"abXcdY", true, false, 'b', 'a', 'X', "reversed key"},
      {"abXcdY", false, false, 'A', 'B', 0, "other case only with IgnoreCase"},
      {"abXcdY", false, true, 'A', 'B', 'X', "both letters small"},
      {"abXcdY", false, true, 'B', 'A', 0, "case and order together need both options"},
      {"abXcdY", true, true, 'B', 'A', 'X', "reversed and small"},
      {"baZab", true, false, 'a', 'b', 0, "attempt 1 finds the key at the end; the reversed key is not tried"},
      {"baZab", false, false, 'b', 'a', 'Z', "the first occurrence wins"},
      {"aB1AB2", false, true, 'A', 'b', '1', "small-capital comes before capital-capital"},
      {"aB1AB2", false, true, 'A', 'B', '2', "the pair as typed comes first"},
      {"Ab1AB2ab3", false, true, 'a', 'b', '3', "as typed"},
      {"Ab1AB2", false, true, 'a', 'b', '2', "capital-capital comes before capital-small"},
      {"Ab1", false, true, 'a', 'b', '1', "capital-small"},
      {"ab2Ba1", true, true, 'a', 'B', '1', "the reversed key comes before the small letters"},
      {"Ba2bA1", true, true, 'a', 'b', '1', "reversed small-capital comes before reversed capital-small"},
      {"bA1", true, true, 'a', 'B', '1', "reversed key, both letters changed"},
      {"", true, true, 'a', 'b', 0, "empty text"},
      {"", false, false, 0, 0, 0, "empty text, empty pair"},
      {"ab", true, true, 'a', 'b', 0, "the key is the whole text"},
      {"a", true, true, 'a', 'b', 0, "key longer than the text"},
      {"12x", false, true, '1', '2', 'x', "no letters: one form"},
      {"12x", true, true, '2', '1', 'x', "no letters, reversed"},
      {"1a!", false, true, '1', 'A', '!', "a digit and a letter"},
      {"\xE9" "b1", false, true, 0xC9, 'b', 0, "0xC9 has no small form"},
      {"\xC9" "b1", false, true, 0xE9, 'B', 0, "0xE9 has no capital form"},
      {"\xE9" "b1", false, true, 0xE9, 'B', '1', "only the ASCII letter changes"},
      {"`x1", false, true, '@', 'x', 0, "'@' is no capital letter"},
      {"@x1", false, true, '`', 'x', 0, "'`' is no small letter"},
      {"{x1", false, true, '[', 'X', 0, "'[' is no capital letter"},
      {"[x1", false, true, '{', 'X', 0, "'{' is no small letter"},
      {"a12", false, false, 'a', 0, '2', "second key typed nothing: x alone, two positions on"},
      {"a12", true, true, 'A', 0, '2', "second key typed nothing: small(x) alone"},
      {"A12", false, true, 'a', 0, '2', "second key typed nothing: capital(x) alone"},
      {"a12", false, true, 0, 'a', 0, "first key typed nothing, AllowReversed off"},
      {"ya1", true, false, 0, 'y', '1', "first key typed nothing: y alone"},
      {"ya1", true, true, 0, 'Y', '1', "first key typed nothing: small(y) alone"},
      {"Ya1", true, true, 0, 'y', '1', "first key typed nothing: capital(y) alone"},
      {"ab1", true, true, 0, 0, 0, "neither key typed anything"},
      {"bca", true, true, 'a', 0, 0, "one-character key at the text's last character"},
      {"bcab", true, true, 'a', 0, 0, "one-character key at the last but one: the result is the NUL"},
      {"bca", true, true, 0, 'a', 0, "reversed one-character key at the last character"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SetText(row.Text);
    SetOptions(row.AllowReversed, row.IgnoreCase);
    std::uint8_t got = Resolve(row.X, row.Y);
    EXPECT_EQ(Show(got), Show(row.Expected))
        << "row " << i << ": text \"" << row.Text << "\", pair " << ShowPair(row.X, row.Y)
        << ShowOptions(LookupOptionsOf(block)) << ": " << row.Why;
    // The reference agrees with every row, so that the differential checks
    // below compare against the rule and not against a second guess.
    EXPECT_EQ(Show(RefLookup(block.TranslationTable, row.X, row.Y, LookupOptionsOf(block))), Show(row.Expected))
        << "reference, row " << i;
  }
}

TEST_F(Lookup, FreshBlockResolvesNothing) {
  for (int options = 0; options < 4; ++options) {
    SetOptions(options & 1, options & 2);
    for (int x = 0; x < 256; x += 17)
      for (int y = 0; y < 256; y += 5)
        ASSERT_EQ(Show(Resolve(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y))), Show(0))
            << "pair " << ShowPair(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y))
            << ShowOptions(LookupOptionsOf(block));
  }
}

TEST_F(Lookup, LeavesTextAndPairAlone) {
  SetText("aB1Ab2");
  SetOptions(true, true);
  TSharedBlock before = block;
  const std::uint8_t pair[3] = {'b', 'a', 0};
  EXPECT_EQ(Show(LookupPair(block.TranslationTable, pair, LookupOptionsOf(block))), Show('1'));
  EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0) << "the block changed";
  EXPECT_EQ(pair[0], 'b');
  EXPECT_EQ(pair[1], 'a');
}

// ---- A field that another process left without a NUL ----

TEST_F(Lookup, FieldWithoutTerminatorEndsAtTheFieldsEnd) {
  // The bytes behind the field (MacroCount) read "yyQQ": a result or a match
  // taken from there shows.
  block.MacroCount = 0x51517979;
  auto fill = [&](std::uint8_t c) { std::memset(block.TranslationTable, c, kTranslationTableSize); };
  auto& t = block.TranslationTable;
  SetOptions(true, true);

  fill('z');
  t[1022] = 'a';
  t[1023] = 'b';
  EXPECT_EQ(Show(Resolve('a', 'b')), Show(0)) << "key in the field's last two bytes";
  EXPECT_EQ(FindKey(t, reinterpret_cast<const std::uint8_t*>("ab")), 1022);

  fill('z');
  t[1021] = 'a';
  t[1022] = 'b';
  t[1023] = 'R';
  EXPECT_EQ(Show(Resolve('a', 'b')), Show('R')) << "result in the field's last byte";

  fill('z');
  t[1023] = 'x';
  EXPECT_EQ(Show(Resolve('x', 'y')), Show(0)) << "'x' is the last byte; the 'y' behind the field is not text";
  EXPECT_EQ(FindKey(t, reinterpret_cast<const std::uint8_t*>("xy")), -1);
  EXPECT_EQ(Show(Resolve('x', 0)), Show(0)) << "one-character key at the last byte";
  EXPECT_EQ(Show(Resolve('y', 'y')), Show(0)) << "the key exists only behind the field";

  fill('z');
  t[1022] = 'x';
  EXPECT_EQ(Show(Resolve('x', 0)), Show(0)) << "one-character key at the last but one byte";
  t[1021] = 'w';
  EXPECT_EQ(Show(Resolve('w', 0)), Show('z')) << "one-character key, result in the last byte";
}

// The field at the very end of readable memory, and at its very start: a
// read outside it faults.
TEST_F(Lookup, NeverReadsOutsideTheField) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  ASSERT_GE(page, kTranslationTableSize);
  void* mem = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* base = static_cast<std::uint8_t*>(mem);
  ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);

  std::uint8_t* places[] = {base + page, base + 2 * page - kTranslationTableSize};
  const std::uint8_t keys[][2] = {{'a', 'b'}, {'A', 'B'}, {'b', 'a'}, {'q', 'q'}, {'a', 0}, {0, 'b'}, {'b', 0}};
  for (std::uint8_t* place : places) {
    auto& field = *reinterpret_cast<Field*>(place);
    for (int layout = 0; layout < 4; ++layout) {
      std::memset(field, 'z', kTranslationTableSize);
      if (layout == 1) field[1023] = 'a';
      if (layout == 2) field[1022] = 'a', field[1023] = 'b';
      if (layout == 3) field[0] = 'b', field[1023] = 'A';
      for (int options = 0; options < 4; ++options) {
        TLookupOptions o{(options & 1) != 0, (options & 2) != 0};
        for (const auto& k : keys) {
          const std::uint8_t pair[3] = {k[0], k[1], 0};
          EXPECT_EQ(Show(LookupPair(field, pair, o)), Show(RefLookup(field, k[0], k[1], o)))
              << "layout " << layout << ", pair " << ShowPair(k[0], k[1]) << ShowOptions(o);
        }
      }
    }
  }
  munmap(mem, 3 * page);
}

// ---- The scan finds exactly the first occurrence ----

// Every start from 0 to 1022, in a text that reaches the field's last byte
// and in one that ends with the field: before the occurrence every byte
// matches the key's first character, behind it every byte its second.
TEST_F(Lookup, ScanFindsTheOccurrenceAtEveryOffset) {
  auto& t = block.TranslationTable;
  for (int terminated = 0; terminated < 2; ++terminated) {
    const int length = terminated ? 1023 : 1024;
    for (int p = 0; p + 2 <= length; ++p) {
      std::memset(t, 'a', static_cast<std::size_t>(p + 1));
      std::memset(t + p + 1, 'b', kTranslationTableSize - static_cast<std::size_t>(p) - 1);
      if (p + 2 < length) t[p + 2] = 'R';
      if (terminated) t[1023] = 0;
      const std::uint8_t key[3] = {'a', 'b', 0};
      ASSERT_EQ(FindKey(t, key), p) << "key at " << p << (terminated ? ", text of 1023" : ", field without NUL");
      ASSERT_EQ(Show(LookupPair(t, key, {})), Show(p + 2 < length ? 'R' : 0)) << "key at " << p;
    }
  }
  // One-character keys: the only 'a' at each position.
  for (int p = 0; p < 1024; ++p) {
    std::memset(t, 'z', kTranslationTableSize);
    t[p] = 'a';
    const std::uint8_t key[3] = {'a', 0, 0};
    ASSERT_EQ(FindKey(t, key), p) << "one-character key at " << p;
  }
}

// A NUL at each position ends the text: nothing at or behind it is found,
// not even a key whose first character stands right before it.
TEST_F(Lookup, ScanStopsAtTheTerminatorWherever) {
  auto& t = block.TranslationTable;
  for (int n = 0; n < 1024; ++n) {
    std::memset(t, 'z', kTranslationTableSize);
    for (int i = n + 1; i + 1 < 1024; i += 2) t[i] = 'a', t[i + 1] = 'b';
    if (n > 0) t[n - 1] = 'a';
    t[n] = 0;
    const std::uint8_t ab[3] = {'a', 'b', 0};
    const std::uint8_t a[3] = {'a', 0, 0};
    const std::uint8_t b[3] = {'b', 0, 0};
    ASSERT_EQ(FindKey(t, ab), -1) << "NUL at " << n;
    ASSERT_EQ(FindKey(t, b), -1) << "NUL at " << n;
    ASSERT_EQ(FindKey(t, a), n > 0 ? n - 1 : -1) << "NUL at " << n;
    ASSERT_EQ(Show(LookupPair(t, a, {true, true})), Show(0)) << "NUL at " << n << ": 'a' is the last character";
  }
}

// Random texts over a few letters that the options confuse, compared with
// the reference under every option. The generator is fixed, so a failure
// repeats.
TEST_F(Lookup, AgreesWithTheReferenceOnRandomTexts) {
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::uint8_t alphabet[] = {'a', 'A', 'b', 'B', '1', 0xE1, 0xC1};
  auto& t = block.TranslationTable;
  for (int round = 0; round < 3000; ++round) {
    // Mostly long texts, so that the sixteen-byte blocks and the tail meet;
    // some short ones; some without a NUL.
    std::uint32_t shape = next() % 8;
    int length = shape == 0   ? static_cast<int>(next() % 40)
                 : shape == 1 ? 1024
                 : shape <= 3 ? static_cast<int>(next() % 1025)
                              : 1000 + static_cast<int>(next() % 24);
    for (int i = 0; i < 1024; ++i) t[i] = alphabet[next() % std::size(alphabet)];
    // Sparse texts make late first occurrences: most bytes a filler.
    if (next() % 2)
      for (int i = 0; i < 1024; ++i)
        if (next() % 64) t[i] = 'z';
    if (length < 1024) t[length] = 0;
    for (int k = 0; k < 8; ++k) {
      std::uint8_t x = next() % 9 ? alphabet[next() % std::size(alphabet)] : 0;
      std::uint8_t y = next() % 9 ? alphabet[next() % std::size(alphabet)] : 0;
      const std::uint8_t key[3] = {x, y, 0};
      ASSERT_EQ(FindKey(t, key), RefFind(t, x, y)) << "round " << round << ", key " << ShowPair(x, y);
      for (int options = 0; options < 4; ++options) {
        TLookupOptions o{(options & 1) != 0, (options & 2) != 0};
        ASSERT_EQ(Show(LookupPair(t, key, o)), Show(RefLookup(t, x, y, o)))
            << "round " << round << ", text length " << length << ", pair " << ShowPair(x, y) << ShowOptions(o);
      }
    }
  }
}

}  // namespace
}  // namespace kl
