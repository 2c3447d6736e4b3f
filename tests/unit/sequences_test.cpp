// Sequences beyond a pair: Unicode entries of three and four keys, any
// character by its code point (0 x, hex digits, Space or Enter), and the keys
// of the layout in use: another layout than the shared table's, and AltGr.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/macro_table.h"
#include "engine/unicode_lookup.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"
#include "tests/unit/outcome.h"

namespace kl {
namespace {

using sim::W;

constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11, kAlt = 0x12, kBack = 0x08, kEnter = 0x0D, kSpace = 0x20,
                        kEsc = 0x1B;
constexpr std::uint32_t kDown = 0x00000001, kUp = 0xC0000001;
constexpr std::uint32_t kRightAltDown = 0x01000001, kRightAltUp = 0xC1000001;
constexpr std::uintptr_t kFocus = 0x1001, kNotify = 0x2002;

TUnicodeEntry Entry(const char* keys, std::uint32_t cp) {
  const std::size_t n = std::strlen(keys);
  TUnicodeEntry e{};
  e.First = static_cast<std::uint8_t>(keys[0]);
  e.Second = static_cast<std::uint8_t>(keys[1]);
  e.Third = n > 2 ? static_cast<std::uint8_t>(keys[2]) : 0;
  e.Fourth = n > 3 ? static_cast<std::uint8_t>(keys[3]) : 0;
  e.CodePoint = n > 2 ? cp | kLongerSequenceMark : cp;
  return e;
}

class SequencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    W().Layouts = {{sim::kUsLayout, sim::UsKeys()}, {sim::kFrenchLayout, sim::FrenchKeys()},
                   {sim::kGermanLayout, sim::GermanKeys()}};
    UseLayout(sim::kUsLayout);
    W().Focus = sim::Window(kFocus);
    process.Block = &block;
    process.Unicode = unicode.get();
    process.Keys = &keys;
    BuildKeyCharTable(block);
    block.NotifyWindow = kNotify;
    block.BeepFlags = bfBeepOnUnresolved | bfBeepOnCancel;
    const TUnicodeEntry entries[] = {Entry("(1)", 0x2460), Entry("(10)", 0x2469), Entry("(a)", 0x24D0),
                                     Entry("(A)", 0x24B6), Entry("_\"u", 0x01D6), Entry("->", 0x2192),
                                     Entry("(2", 0x2777),  Entry("(2)", 0x2461)};
    ASSERT_EQ(SetUnicodeTable(unicode.get(), entries, static_cast<std::int32_t>(std::size(entries))), 8);
  }

  // The calling thread's layout: the one VkKeyScanA and ToUnicodeEx answer for.
  void UseLayout(std::uintptr_t layout) {
    W().ThreadLayout = layout;
    W().KeyLayout = sim::ScanOf(W().Layouts.at(layout));
  }

  void Event(std::uint32_t vk, std::uint32_t flags) { last = HandleKeyEvent(process, 0, vk, flags); }

  // The key that types c on the thread's layout, with Shift as it needs.
  void Key(char c) {
    const auto scan = static_cast<std::uint16_t>(W().KeyLayout.at(c));
    const bool shift = scan & 0x100;
    if (shift) Event(kShift, kDown);
    Event(scan & 0xFF, kDown);
    Event(scan & 0xFF, kUp);
    if (shift) Event(kShift, kUp);
  }

  void Press(std::uint32_t vk) {
    Event(vk, kDown);
    Event(vk, kUp);
  }

  void Tap() {
    Event(kCtrl, kDown);
    Event(kCtrl, kUp);
  }

  // Ctrl tapped, then the keys of the characters; what came of it.
  std::string Compose(const char* keys) {
    W().Posts.clear();
    W().Beeps.clear();
    Tap();
    for (const char* k = keys; *k; ++k) Key(*k);
    return Outcome(kNotify);
  }

  std::string Since() {
    std::string out = Outcome(kNotify);
    W().Posts.clear();
    W().Beeps.clear();
    return out;
  }

  TSharedBlock block{};
  std::unique_ptr<TUnicodeBlock> unicode = std::make_unique<TUnicodeBlock>();
  TProcess process;
  TKeyTable keys;
  win::LRESULT last = 0;
};

// ---- Three and four keys ----

TEST_F(SequencesTest, LongerSequencesStayOpenUntilTheyResolve) {
  struct Row {
    const char* keys;
    const char* expected;
  } rows[] = {
      {"(1)", "start, first, W U+2460, end"},
      {"(10)", "start, first, W U+2469, end"},
      {"_\"u", "start, first, W U+01D6, end"},
      {"(a)", "start, first, W U+24D0, end"},
      {"(A)", "start, first, W U+24B6, end"},
      {"->", "start, first, W U+2192, end"},           // a pair as before
      {"(2", "start, first, W U+2777, end"},           // a pair ends before the longer entry it begins
      {"(1x", "start, first, end, beep"},              // a third key that completes nothing
      {"(10x", "start, first, end, beep"},             // a fourth
      {"(x", "start, first, end, beep"},               // a pair that begins nothing
  };
  for (const Row& r : rows) EXPECT_EQ(Compose(r.keys), r.expected) << "Ctrl, " << r.keys;
}

TEST_F(SequencesTest, NoNotificationEndsALongerSequenceBeforeItsEnd) {
  Compose("(1");
  EXPECT_EQ(Since(), "start, first");
  EXPECT_EQ(process.ComposeState, csAwaitMore);
  EXPECT_TRUE(process.Composing);
  Key('0');
  EXPECT_EQ(Since(), "");
  EXPECT_TRUE(process.Composing);
  Key(')');
  EXPECT_EQ(Since(), "W U+2469, end");
  EXPECT_EQ(process.ComposeState, csIdle) << "the last key's release ended it";
}

TEST_F(SequencesTest, ACancelKeyCancelsALongerSequence) {
  for (std::uint32_t vk : {kEsc, kSpace, kEnter, kBack}) {
    Compose("(1");
    Since();
    Event(vk, kDown);
    EXPECT_EQ(last, 0) << "the key that cancels is delivered";
    EXPECT_EQ(Since(), "end, beep") << "key " << vk;
    EXPECT_FALSE(process.Composing);
    Event(vk, kUp);
  }
}

TEST_F(SequencesTest, KeyUpsInsideALongerSequenceAreSwallowed) {
  Compose("(1");
  Event('Q', kUp);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(process.ComposeState, csAwaitMore);
}

// AllowReversed never reverses a longer sequence; IgnoreCase tries it with
// every letter small, then every letter capital.
TEST_F(SequencesTest, TheOptionsOnLongerSequences) {
  block.AllowReversed = 1;
  EXPECT_EQ(Compose(")1("), "start, first, end, beep");
  block.AllowReversed = 0;
  EXPECT_EQ(Compose("_\"U"), "start, first, end, beep");
  block.IgnoreCase = 1;
  EXPECT_EQ(Compose("_\"U"), "start, first, W U+01D6, end");
  EXPECT_EQ(Compose("(A)"), "start, first, W U+24B6, end") << "as typed first";
  EXPECT_EQ(Compose("(a)"), "start, first, W U+24D0, end");
}

TEST_F(SequencesTest, APairThatResolvesTodayResolvesAsBefore) {
  // A translation table's pair, a macro's, a command's: never held open.
  SetTranslationTable(block, "(1X");
  EXPECT_EQ(Compose("(1"), "start, first, A X, end");
  SetTranslationTable(block, "");
  const std::uint8_t key[] = {2, '(', '1'}, text[] = {1, 'M'};
  AddMacro(block, key, text);
  EXPECT_EQ(Compose("(1"), "start, first, A M, end");
}

// A library older than the longer sequences reads the pairs alone, Count of
// them, and its SetUnicodeTable takes a record only when its whole code
// point field can be typed.
TEST_F(SequencesTest, AnOlderLibraryNeverSeesALongerEntry) {
  ASSERT_EQ(unicode->Count, 2u) << "( 2 and - >";
  EXPECT_EQ(unicode->LongCount, 6u);
  for (std::uint32_t i = 0; i < unicode->Count; ++i)
    EXPECT_FALSE(unicode->Entries[i].First == '(' && unicode->Entries[i].Second == '1')
        << "the pair ( 1 is no entry an older reader can find";
  EXPECT_EQ(FindUnicodeEntry(*unicode, '(', '1'), 0u);
  EXPECT_FALSE(IsTypableCodePoint(Entry("(1)", 0x2460).CodePoint)) << "an older export leaves the record out";
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(unicode.get())[6], 0) << "the reserved bytes stay zero";
}

// ---- Any character by its code point ----

TEST_F(SequencesTest, ACodePointByItsDigits) {
  struct Row {
    const char* what;
    const char* keys;
    std::uint32_t last;
    const char* expected;
  } rows[] = {
      {"the euro sign, Space", "0x20ac", kSpace, "start, first, W U+20AC, end"},
      {"Enter, capital digits", "0X20AC", kEnter, "start, first, W U+20AC, end"},
      {"one digit too few for a character", "0x7", kSpace, "start, first, end, beep"},
      {"the least", "0x20", kEnter, "start, first, W U+0020, end"},
      {"beyond the BMP, a surrogate pair", "0x1f600", kSpace, "start, first, W U+D83D, W U+DE00, end"},
      {"the greatest", "0x10ffff", kSpace, "start, first, W U+DBFF, W U+DFFF, end"},
      {"beyond it", "0x110000", kSpace, "start, first, end, beep"},
      {"a surrogate", "0xd800", kSpace, "start, first, end, beep"},
      {"a seventh digit beeps and is not taken", "0x0020ac1", kSpace, "start, first, W U+20AC, end, beep"},
  };
  for (const Row& r : rows) {
    Compose(r.keys);
    Event(r.last, kDown);
    EXPECT_EQ(last, 1) << r.what;
    Event(r.last, kUp);
    EXPECT_EQ(last, 0) << r.what << ": the key-up ends the sequence and is delivered";
    EXPECT_EQ(Since(), r.expected) << r.what;
    EXPECT_FALSE(process.Composing) << r.what;
  }
}

TEST_F(SequencesTest, BackspaceTakesBackADigitAndAnotherKeyCancels) {
  Compose("0x20ad");
  Press(kBack);
  Key('c');
  Event(kSpace, kDown);
  EXPECT_EQ(Since(), "start, first, W U+20AC, end");
  Event(kSpace, kUp);

  Compose("0x2");
  Press(kBack);
  EXPECT_TRUE(process.Composing) << "no digit left, still open";
  Event(kBack, kDown);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(Since(), "start, first, end, beep") << "Backspace with no digit cancels";

  Compose("0x2");
  Event('G', kDown);
  EXPECT_EQ(last, 0) << "a key that is no hex digit is delivered";
  EXPECT_EQ(Since(), "start, first, end, beep");
  Event('G', kUp);

  Compose("0x");
  Event(kSpace, kDown);
  EXPECT_EQ(Since(), "start, first, end, beep") << "Space with no digit cancels";
}

// The hint while composing follows a sequence by the keys the library
// tells: the first with ncFirstKey, each later one that the sequence goes
// on after with ncNextKey; only to a controller that asked.
TEST_F(SequencesTest, TellsEachKeyASequenceGoesOnAfterWhenAsked) {
  struct Row {
    std::uint16_t wanted;
    const char* keys;
    bool backspace;  // pressed after the keys
    const char* told;  // each key told, "BS" for Backspace; "0" for a key told without its character
  } rows[] = {
      {1, "(1)", false, "( 1"},
      {1, "(10)", false, "( 1 0"},
      {1, "_\"u", false, "_ \""},
      {1, "0x20", true, "0 x 2 0 BS"},
      {1, "0x0020ac1", false, "0 x 0 0 2 0 a c"},  // the seventh digit is not taken
      {1, "e'", false, "e"},
      {0, "(1)", false, "0"},
      {0, "0x20", true, "0"},
  };
  for (const Row& r : rows) {
    unicode->FirstKeyWanted = r.wanted;
    Compose(r.keys);
    if (r.backspace) Press(kBack);
    std::string told;
    for (const sim::Post& p : W().Posts) {
      if (p.Window != sim::Window(kNotify) || (p.WParam != ncFirstKey && p.WParam != ncNextKey)) continue;
      if (!told.empty()) told += ' ';
      told += p.LParam == 8 ? std::string("BS") : p.LParam == 0 ? std::string("0") : std::string(1, static_cast<char>(p.LParam));
    }
    EXPECT_EQ(told, r.told) << r.keys << " asked " << r.wanted;
    Press(kEsc);  // ends a sequence still open
  }
}

// H H and M M bring up the controller's window: the program in front lets
// the controller's process take the foreground first.
TEST_F(SequencesTest, TheCommandsLetTheControllerComeToTheFront) {
  W().WindowProcess[sim::Window(kNotify)] = 4242;
  Compose("hh");
  Compose("MM");
  Compose("(1)");
  EXPECT_EQ(W().ForegroundAllowed, (std::vector<win::DWORD>{4242, 4242}));
  W().WindowProcess.clear();
  W().ForegroundAllowed.clear();
  Compose("hh");
  EXPECT_TRUE(W().ForegroundAllowed.empty()) << "no controller's process known: nothing allowed";
}

TEST_F(SequencesTest, TheStartIsTakenOnlyWhenNothingElseResolvesItsPair) {
  SetTranslationTable(block, "0xZ");
  EXPECT_EQ(Compose("0x"), "start, first, A Z, end");
}

TEST_F(SequencesTest, KeypadDigitsCount) {
  W().Toggled[win::VK_NUMLOCK] = true;
  Compose("0x");
  for (std::uint32_t vk : {0x62u, 0x60u, 0x61u, 0x69u}) Press(vk);  // 2 0 1 9
  Event(kEnter, kDown);
  EXPECT_EQ(Since(), "start, first, W U+2019, end");
}

// ---- The layout in use ----

TEST_F(SequencesTest, TheSharedTableRecordsItsLayoutAndFillsWhatItLeftEmpty) {
  EXPECT_EQ(block.KeyLayout, sim::kUsLayout);
  // Xvfb's keymap: ( and ) on keys of their own, which VkKeyScanA names.
  W().KeyLayout['('] = static_cast<std::int16_t>(0x197);
  W().KeyLayout[')'] = static_cast<std::int16_t>(0x198);
  BuildKeyCharTable(block);
  EXPECT_EQ(block.KeyCharTable[256 + '9'], '(') << "Shift+9 from the keys' side";
  EXPECT_EQ(block.KeyCharTable[256 + '0'], ')');
  EXPECT_EQ(block.KeyCharTable[256 + 0x97], '(') << "the entry VkKeyScanA gave is kept";
  EXPECT_EQ(block.KeyCharTable['9'], '9');
  for (unsigned flags : W().ToUnicodeFlags) EXPECT_EQ(flags, win::kToUnicodeKeepState);
  SetTranslationTable(block, "(-{");
  Tap();
  W().Posts.clear();
  Event(kShift, kDown);
  Press('9');
  Event(kShift, kUp);
  Press(0xBD);
  EXPECT_EQ(Outcome(kNotify), "first, A {, end") << "( typed as a keyboard types it, Shift+9";
}

TEST_F(SequencesTest, AThreadOnAnotherLayoutTypesThroughATableOfItsOwn) {
  SetTranslationTable(block, "'e\xE9");
  W().ThreadLayout = sim::kFrenchLayout;  // the hooked thread's, not the table's
  Tap();
  EXPECT_EQ(process.LayoutInUse, sim::kFrenchLayout);
  W().Posts.clear();
  Press('4');  // AZERTY's ' key, US's 4
  Press('E');
  EXPECT_EQ(Outcome(kNotify), "first, A 0x00E9, end");
  Event('E', kUp);
  // Back on the table's layout, the shared table serves again.
  W().ThreadLayout = sim::kUsLayout;
  EXPECT_EQ(Compose("e'"), "start, first, end, beep");
  EXPECT_EQ(Compose("'e"), "start, first, A 0x00E9, end");
}

TEST_F(SequencesTest, AStateWithoutAKeyTableTypesThroughTheSharedOne) {
  process.Keys = nullptr;
  SetTranslationTable(block, "4e!");
  W().ThreadLayout = sim::kFrenchLayout;
  EXPECT_EQ(Compose("4e"), "start, first, A !, end") << "the shared table's 4";
}

TEST_F(SequencesTest, AltGrCharactersCountInsideASequence) {
  // A German thread; the table from a US layout. AltGr sends Ctrl, then the right Alt.
  const TUnicodeEntry entries[] = {Entry("@a", 0x2100), Entry("{[", 0x2983)};
  ASSERT_EQ(SetUnicodeTable(unicode.get(), entries, 2), 2);
  W().ThreadLayout = sim::kGermanLayout;
  Tap();
  W().Posts.clear();
  Event(kCtrl, kDown);
  EXPECT_EQ(last, 0) << "AltGr's Ctrl is delivered";
  Event(kAlt, kRightAltDown);
  Press('Q');  // AltGr+Q: @
  Event(kAlt, kRightAltUp);
  Event(kCtrl, kUp);
  EXPECT_TRUE(process.Composing) << "AltGr's Ctrl neither cancels nor restarts the sequence";
  Press('A');
  EXPECT_EQ(Outcome(kNotify), "first, W U+2100, end");
  Event('A', kUp);

  // The right Alt alone stands for AltGr too, as Wine sends it.
  Tap();
  W().Posts.clear();
  Event(kAlt, kRightAltDown);
  Press('7');
  Press('8');
  Event(kAlt, kRightAltUp);
  EXPECT_EQ(Outcome(kNotify), "first, W U+2983, end");

  // The left Alt alone still cancels.
  Tap();
  W().Posts.clear();
  W().Beeps.clear();
  Event(kAlt, kDown);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(Outcome(kNotify), "end, beep");
}

}  // namespace
}  // namespace kl
