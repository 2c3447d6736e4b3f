// KeyCharTable as built from a keyboard layout, and KeyToChar over it under
// Shift, Caps Lock and Num Lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/key_chars.h"
#include "platform/sim/sim.h"
#include "tests/unit/show_char.h"

namespace kl {
namespace {

// A freshly created (all-zero) block, the process's view of it, and a clean
// simulated Windows.
class KeyChars : public ::testing::Test {
 protected:
  // Nothing is cleared here: gtest creates a new fixture object for each test, and the braces on
  // the block member zero it.
  void SetUp() override {
    sim::Reset();
    process.Block = &block;
  }

  // The layout has to be in place first, because the build asks the simulated Windows for the key
  // of each character.
  void Build(const sim::Layout& layout) {
    sim::W().KeyLayout = layout;
    BuildKeyCharTable(block);
  }

  // Caps Lock and Num Lock are toggle states held by the simulated Windows, whereas Shift is read
  // from the process, so Type sets it separately.
  void Locks(bool capsLock, bool numLock) {
    sim::W().Toggled[win::VK_CAPITAL] = capsLock;
    sim::W().Toggled[win::VK_NUMLOCK] = numLock;
  }

  std::uint8_t Type(std::uint32_t vk, bool shift) {
    process.ShiftDown = shift;
    return KeyToChar(process, vk);
  }

  TSharedBlock block{};
  TProcess process;
};

// ---- BuildKeyCharTable ----

struct EntryRow {
  int Entry;  // 0..255 unshifted, 256..511 shifted
  std::uint8_t Expected;
  const char* Why;
};

// Both sides go through Show, so a failure prints characters in a readable form. The message
// splits the index into its half and its key: 305 is reported as the shifted entry of key 0x31.
void ExpectEntries(const TSharedBlock& block, const char* layout, std::initializer_list<EntryRow> rows) {
  for (const EntryRow& row : rows) {
    EXPECT_EQ(Show(block.KeyCharTable[row.Entry]), Show(row.Expected))
        << layout << " layout, " << (row.Entry >= 256 ? "shifted" : "unshifted") << " entry of key 0x" << std::hex
        << (row.Entry & 0xFF) << ": " << row.Why;
  }
}

TEST_F(KeyChars, UsLayoutPutsEachCharacterOnItsKey) {
  std::memset(block.KeyCharTable, 0xEE, sizeof block.KeyCharTable);  // an earlier table
  Build(sim::UsLayout());

  // Every character the layout types sits in the entry its scan names.
  int filled = 0;
  // Codes 32 to 126 are the 95 characters the table is built from.
  for (int c = 32; c <= 126; ++c) {
    auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(static_cast<char>(c)));
    // The low byte of the scan is the key and bit 0x100 means Shift. For '!' the scan is 0x131,
    // which gives 256 + 0x31 = entry 305.
    int entry = ((scan & 0x100) ? 256 : 0) + (scan & 0xFF);
    EXPECT_EQ(Show(block.KeyCharTable[entry]), Show(static_cast<std::uint8_t>(c))) << "entry " << entry;
  }
  // The loop above found each character in its place; this one shows that nothing else is left in
  // the table, neither a stray character nor a byte of the 0xEE fill.
  for (std::uint8_t e : block.KeyCharTable) {
    EXPECT_TRUE(e == 0 || (e >= 32 && e <= 126)) << "entry holds " << Show(e);
    filled += e != 0;
  }
  EXPECT_EQ(filled, 95) << "the US layout types each of the 95 characters on a key of its own";

  ExpectEntries(block, "US",
                {
                    {'A', 'a', "letter key without Shift"},
                    {256 + 'A', 'A', "letter key with Shift"},
                    {'1', '1', "digit key"},
                    {256 + '1', '!', "shifted digit key"},
                    {0x20, ' ', "space bar"},
                    {256 + 0x20, 0, "space bar types nothing else with Shift"},
                    {0xBA, ';', "OEM key"},
                    {256 + 0xBA, ':', "shifted OEM key"},
                    {0x60, 0, "keypad codes are not in the layout's answers"},
                    {511, 0, "every character has a key, so nothing falls to the last entry"},
                    {0, 0, "earlier table content is cleared"},
                });
}

TEST_F(KeyChars, AltGrCharactersShareThePlainEntryAndKeylessOnesFallToTheLast) {
  // An entry takes just the key and the Shift bit from a scan, so AltGr+Q lands on the plain entry
  // of Q. Where two characters meet, the higher code stays: 'q' (113) over '@' (64), but '{' (123)
  // over '7' (55). A character without a key scans as -1, whose low byte is 0xFF and whose Shift
  // bit is set, hence 256 + 255 = 511.
  Build(sim::AltGrLayout());
  ExpectEntries(block, "AltGr",
                {
                    {'Q', 'q', "AltGr+Q types '@', but 'q' has the higher code"},
                    {'7', '{', "AltGr+7 types '{', which has a higher code than '7'"},
                    {256 + '2', 0, "'@' left Shift+2 for AltGr+Q"},
                    {256 + 0xDB, 0, "'{' left Shift+[ for AltGr+7"},
                    {0xDB, '[', "the plain character of that key stays"},
                    {256 + '6', 0, "'^' is a dead key"},
                    {0xC0, 0, "'`' is a dead key"},
                    {256 + 0xC0, '~', "the shifted character of the dead key's key stays"},
                    {511, '`', "the highest of the characters no key types ('^', '`')"},
                });

  process.ShiftDown = true;
  EXPECT_EQ(Show(KeyToChar(process, 255)), Show('`')) << "key 0xFF with Shift reads entry 511";
}

TEST_F(KeyChars, LayoutWithoutKeysLeavesOnlyTheLastEntry) {
  Build({});  // VkKeyScanA answers -1 for every character
  // Stops short of 511, where all 95 characters end up, each replacing a lower one.
  for (int entry = 0; entry < 511; ++entry)
    EXPECT_EQ(Show(block.KeyCharTable[entry]), Show(0)) << "entry " << entry;
  EXPECT_EQ(Show(block.KeyCharTable[511]), Show('~')) << "'~' is the highest character";
}

TEST_F(KeyChars, BuildWritesNothingOutsideTheTableAndItsLayout) {
  // A nonzero fill shows stray writes of 0 as well, which a fresh block would hide.
  std::memset(&block, 0xA5, sizeof block);
  Build(sim::AltGrLayout());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
  for (std::size_t i = 0; i < sizeof block; ++i) {
    // The range up to IniPath covers the table as long as IniPath directly follows it in the
    // block. The four bytes of KeyLayout are skipped next because the build also records the
    // layout there.
    if (i >= offsetof(TSharedBlock, KeyCharTable) && i < offsetof(TSharedBlock, IniPath)) continue;
    if (i >= offsetof(TSharedBlock, KeyLayout) && i < offsetof(TSharedBlock, KeyLayout) + 4) continue;
    ASSERT_EQ(bytes[i], 0xA5) << "byte " << i << " of the block changed";
  }
}

// ---- KeyToChar ----

struct TypeRow {
  std::uint32_t Vk;
  bool Shift, CapsLock, NumLock;
  std::uint8_t Expected;
};

std::string Describe(const TypeRow& row) {
  // The longest text, an eight-digit code with all three states, has 52 characters and fits.
  char text[96];
  std::snprintf(text, sizeof text, "key 0x%02X%s%s%s", row.Vk, row.Shift ? " with Shift" : "",
                row.CapsLock ? ", Caps Lock on" : "", row.NumLock ? ", Num Lock on" : "");
  return text;
}

TEST_F(KeyChars, ShiftAndCapsLockOnTheUsLayout) {
  Build(sim::UsLayout());
  // Shift picks the half of the table, then Caps Lock swaps the case of a letter found there.
  // Shift+A reads 'A' and Caps Lock turns it into 'a', so the two cancel out. Digits and OEM keys
  // ignore Caps Lock: Shift+1 stays '!' with it on. Num Lock is on for 'Z' and for its own key
  // 0x90 to show that it has no effect outside the keypad.
  const TypeRow rows[] = {
      {'A', false, false, false, 'a'},  {'A', true, false, false, 'A'},   {'A', false, true, false, 'A'},
      {'A', true, true, false, 'a'},    {'Z', true, true, true, 'z'},     {'1', false, false, false, '1'},
      {'1', true, false, false, '!'},   {'1', false, true, false, '1'},   {'1', true, true, false, '!'},
      {0xBA, false, true, false, ';'},  {0xBA, true, true, false, ':'},   {0xC0, true, true, false, '~'},
      {0xDB, true, true, false, '{'},   {0x20, false, true, false, ' '},  {0x20, true, false, false, 0},
      {0x30, true, true, false, ')'},   {0x90, false, false, true, 0},    {0xFF, true, false, false, 0},
  };
  for (const TypeRow& row : rows) {
    Locks(row.CapsLock, row.NumLock);
    EXPECT_EQ(Show(Type(row.Vk, row.Shift)), Show(row.Expected)) << Describe(row);
  }
}

TEST_F(KeyChars, KeypadFollowsNumLockOnly) {
  Build(sim::UsLayout());
  // A table written by someone else may hold characters on the keypad codes;
  // the keypad path never reads them.
  for (int vk = 0x60; vk <= 0x6F; ++vk) {
    // 'k' and 'K' are characters no keypad key types, so a result taken from the table would stand
    // out.
    block.KeyCharTable[vk] = 'k';
    block.KeyCharTable[256 + vk] = 'K';
  }
  // The replacement is switched on, yet key 0x6E is still expected to give '.': KeyToChar itself
  // does not apply DecimalReplace.
  block.DecimalReplace = 1;
  block.DecimalChar = ',';

  // Indexed by vk - 0x60, so the NUL inside the string is an ordinary element: index 12 is key
  // 0x6C, and '-' follows at 13 for key 0x6D.
  const char keypad[] = "0123456789*+\0-./";  // VK_NUMPAD0 .. VK_DIVIDE; VK_SEPARATOR types nothing
  for (int vk = 0x60; vk <= 0x6F; ++vk) {
    // The eight values run through all combinations: bit 0 is Shift, bit 1 Caps Lock, bit 2 Num
    // Lock.
    for (int state = 0; state < 8; ++state) {
      TypeRow row{static_cast<std::uint32_t>(vk), (state & 1) != 0, (state & 2) != 0, (state & 4) != 0, 0};
      row.Expected = row.NumLock ? static_cast<std::uint8_t>(keypad[vk - 0x60]) : 0;
      Locks(row.CapsLock, row.NumLock);
      EXPECT_EQ(Show(Type(row.Vk, row.Shift)), Show(row.Expected)) << Describe(row);
    }
  }
}

TEST_F(KeyChars, FreshBlockTypesOnlyTheKeypad) {
  for (int state = 0; state < 8; ++state) {
    Locks((state & 2) != 0, (state & 4) != 0);
    for (std::uint32_t vk = 0; vk <= 0xFF; ++vk) {
      // The keypad does not depend on the table, so it types even with an empty one. It is checked
      // separately below.
      if (vk >= 0x60 && vk <= 0x6F) continue;
      TypeRow row{vk, (state & 1) != 0, (state & 2) != 0, (state & 4) != 0, 0};
      ASSERT_EQ(Show(Type(vk, row.Shift)), Show(0)) << Describe(row);
    }
  }
  Locks(false, true);
  EXPECT_EQ(Show(Type(0x65, false)), Show('5')) << "keypad 5 with Num Lock on";
  EXPECT_EQ(Show(Type(0x6E, true)), Show('.')) << "keypad decimal with Num Lock on";
}

TEST_F(KeyChars, CapsLockChangesOnlyAsciiLetters) {
  struct Row {
    std::uint8_t Stored, WithCapsLock;
  };
  // Besides the ends of both letter ranges, the rows hold their direct neighbours: '@' and '['
  // around the capitals, '`' and '{' around the small letters. Pairs such as 0xE1 and 0xC1 differ
  // by 0x20 just like 'a' and 'A', but must come back unchanged.
  const Row rows[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'a'},   {'Z', 'z'},   {'@', '@'},   {'[', '['},   {'`', '`'},
      {'{', '{'},   {'5', '5'},   {0xE1, 0xE1}, {0xC1, 0xC1}, {0xE9, 0xE9}, {0xC9, 0xC9}, {0xFA, 0xFA},
      {0xDA, 0xDA}, {0x80, 0x80}, {0xFF, 0xFF}, {0x01, 0x01}, {0x7F, 0x7F},
  };
  Locks(true, false);
  for (const Row& row : rows) {
    // Written straight into the table, without a build, so that values no layout would supply can
    // be tried. Both halves hold the same byte, which leaves Caps Lock as the sole cause of a
    // change.
    block.KeyCharTable[0x41] = row.Stored;
    block.KeyCharTable[256 + 0x41] = row.Stored;
    EXPECT_EQ(Show(Type(0x41, false)), Show(row.WithCapsLock)) << "unshifted entry holds " << Show(row.Stored);
    EXPECT_EQ(Show(Type(0x41, true)), Show(row.WithCapsLock)) << "shifted entry holds " << Show(row.Stored);
  }
}

// A key message posted by any program may carry any 32-bit code; none above
// 255 has an entry, and none may reach the bytes behind the table.
TEST_F(KeyChars, CodesAbove255TypeNothing) {
  // Marks the table and the two fields behind it with different letters, so a wrong read shows
  // where it landed. Unshifted code 0x200 used as an index would be 512, the first byte of
  // IniPath, and give 'p'.
  std::memset(block.KeyCharTable, 'k', sizeof block.KeyCharTable);
  std::memset(block.IniPath, 'p', sizeof block.IniPath);
  std::memset(block.TranslationTable, 't', sizeof block.TranslationTable);
  // Several codes become ordinary keys if cut to 8 bits: 0x141 would be A, and 0x160 or 0xFFFFFF60
  // keypad 0. Others wrap when 256 is added for Shift: 0xFFFFFFFF + 256 is 255 in 32 bits, which
  // lies inside the table. The range check therefore has to come before either step.
  const std::uint32_t codes[] = {0x100,      0x141,      0x160,      0x16E,      0x1FF,      0x200,     0x241,
                                 0x10041,    0x10060,    0x7FFFFFFF, 0x80000000, 0x80000041, 0xFFFFFF60,
                                 0xFFFFFF6E, 0xFFFFFFFF};
  for (std::uint32_t vk : codes) {
    for (int state = 0; state < 8; ++state) {
      TypeRow row{vk, (state & 1) != 0, (state & 2) != 0, (state & 4) != 0, 0};
      Locks(row.CapsLock, row.NumLock);
      EXPECT_EQ(Show(Type(vk, row.Shift)), Show(0)) << Describe(row);
    }
  }
}

}  // namespace
}  // namespace kl
