// The hint while composing: what the next key can give after the keys typed
// so far, as the library would resolve each sequence; the code point after
// 0 x; and the keys followed from the library's notifications.
#include <gtest/gtest.h>

#include "controller/config/macro_text.h"
#include "controller/config/unicode_table.h"
#include "controller/tray/compose_hint.h"
#include "include/keyloom32.h"

namespace klctl {
namespace {

const TCodePage kPage = SystemCodePage(1252);

// The entries, a large character marked with no sign, a text with "~"; the
// line after a "|".
std::string Shown(const THint& hint) {
  std::string out;
  for (const THintEntry& e : hint.Entries) out += (out.empty() ? "" : ", ") + e.Key + (e.Large ? " " : " ~") + e.Gives;
  return hint.Line.empty() ? out : out + " | " + hint.Line;
}

TEST(ComposeHint, OffersWhatEachNextKeyGives) {
  TSettings settings;
  settings.Table = "e'\xE9" "e`\xE8" "e^\xEA" "a'\xE1" "hh!";
  settings.Unicode = {{'e', '=', 0, 0, 0x20AC}, {'e', '\'', 0, 0, 0x0119}};  // the table's e ' wins over this one
  std::string error;
  settings.Macros = {{"eq", *EncodeMacroText("equals, written out in full{enter}", error)},
                     {"e'", *EncodeMacroText("never played", error)}};
  const std::vector<TSequenceRow> rows = SequenceRows(settings, SystemCodePage(1252));
  struct TRow {
    char First;
    const char* Shows;
  };
  const TRow table[] = {
      {'e', "' é, ^ ê, ` è, = €, q ~equals, written out in f…"},
      {'a', "' á"},
      {'h', "h !"},                 // the table takes h h before the command
      {'H', "H ~opens this list"},  // H H is the command's
      {'m', "m ~opens this list at the macros"},
      {'0', "x ~any character by its code point, in hex"},
      {'z', ""},
  };
  for (const TRow& row : table) EXPECT_EQ(Shown(HintFor(rows, std::string(1, row.First), kPage)), row.Shows) << row.First;
  EXPECT_EQ(HintFor(rows, "e", kPage).Entries.back().Kind, TRowKind::rkMacro);
}

// Sequences of three and four keys: after each key the hint offers what
// the next ends, and "…" where a longer one goes on, unless a sequence ends
// at that key (it wins, as in the library).
TEST(ComposeHint, FollowsLongerSequences) {
  TSettings settings;
  settings.Table = "(2X";  // ( 2 ) is behind the table's ( 2
  settings.Unicode = {UnicodeRecord("(1)", 0x2460), UnicodeRecord("(10)", 0x2469), UnicodeRecord("(2)", 0x2461),
                      UnicodeRecord("(3", 0x2778), UnicodeRecord("_\"u", 0x01D6), UnicodeRecord("_u", 0x016B)};
  const std::vector<TSequenceRow> rows = SequenceRows(settings, kPage);
  struct TRow {
    const char* Typed;
    const char* Shows;
  };
  const TRow table[] = {
      {"(", "2 X, 3 \xE2\x9D\xB8, 1 ~\xE2\x80\xA6"},
      {"(1", ") \xE2\x91\xA0, 0 ~\xE2\x80\xA6"},
      {"(10", ") \xE2\x91\xA9"},
      {"(2", ""},  // the table's ( 2 has ended the sequence
      {"_", "u \xC5\xAB, \" ~\xE2\x80\xA6"},
      {"_\"", "u \xC7\x96"},
      {"(9", ""},
  };
  for (const TRow& row : table) EXPECT_EQ(Shown(HintFor(rows, row.Typed, kPage)), row.Shows) << row.Typed;
}

// After 0 x: the digits typed and the character they make, or that none
// are typed yet.
TEST(ComposeHint, TheCodePointSoFar) {
  const std::vector<TSequenceRow> rows = SequenceRows(TSettings{}, kPage);
  struct TRow {
    const char* Typed;
    const char* Shows;
  };
  const TRow table[] = {
      {"0x", " | No digit yet: type the code point in hex, then Space."},
      {"0X2", " | U+0002 types nothing; go on with more digits, or Backspace."},  // a control character
      {"0x20", "2 0   | U+0020 SPACE: Space or Enter types it."},
      {"0x20ac", "2 0 a c \xE2\x82\xAC | U+20AC EURO SIGN: Space or Enter types it."},
      {"0xd800", " | U+D800 types nothing; go on with more digits, or Backspace."},
      {"0x110000", " | U+110000 types nothing; go on with more digits, or Backspace."},
  };
  for (const TRow& row : table) EXPECT_EQ(Shown(HintFor(rows, row.Typed, kPage)), row.Shows) << row.Typed;
}

// The keys so far, from the notifications in the order the library posts them.
TEST(ComposeHint, FollowsTheKeysTheLibraryTells) {
  struct TStep {
    std::uintptr_t Code, Key;
    const char* Typed;
  };
  const TStep steps[] = {
      {KEYLOOM_NC_COMPOSE_START, 0, ""}, {KEYLOOM_NC_FIRST_KEY, '0', "0"},  {KEYLOOM_NC_NEXT_KEY, 'x', "0x"},
      {KEYLOOM_NC_NEXT_KEY, '2', "0x2"}, {KEYLOOM_NC_NEXT_KEY, 8, "0x"},    {KEYLOOM_NC_NEXT_KEY, 8, "0x"},
      {KEYLOOM_NC_NEXT_KEY, 'a', "0xa"}, {KEYLOOM_NC_COMPOSE_END, 0, ""},   {KEYLOOM_NC_FIRST_KEY, '(', "("},
      {KEYLOOM_NC_NEXT_KEY, '1', "(1"},  {KEYLOOM_NC_COMMAND_HH, 0, "(1"}, {KEYLOOM_NC_FIRST_KEY, 'e', "e"},
  };
  std::string typed;
  for (const TStep& step : steps) {
    FollowKeys(typed, step.Code, step.Key);
    EXPECT_EQ(typed, step.Typed) << "after " << step.Code << " " << step.Key;
  }
  // A flood of next keys (any program may post them) keeps no more than a
  // sequence has.
  for (int i = 0; i < 1000; ++i) FollowKeys(typed, KEYLOOM_NC_NEXT_KEY, '1');
  EXPECT_EQ(typed, "e1111111");
}

}  // namespace
}  // namespace klctl
