// The hint while composing: what the next key can give after a first key,
// as the library would resolve each pair.
#include <gtest/gtest.h>

#include "controller/config/macro_text.h"
#include "controller/config/unicode_table.h"
#include "controller/tray/compose_hint.h"

namespace klctl {
namespace {

std::string Shown(const std::vector<THintEntry>& entries) {
  std::string out;
  for (const THintEntry& e : entries) out += (out.empty() ? "" : ", ") + e.Key + " " + e.Gives;
  return out;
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
      {'e', "' é, ^ ê, ` è, = €, q equals, written out in f…"},
      {'a', "' á"},
      {'h', "h !"},                // the table takes h h before the command
      {'H', "H opens this list"},  // H H is the command's
      {'m', "m opens this list at the macros"},
      {'z', ""},
  };
  for (const TRow& row : table) EXPECT_EQ(Shown(HintFor(rows, row.First)), row.Shows) << row.First;
  EXPECT_EQ(HintFor(rows, 'e').back().Kind, TRowKind::rkMacro);
}

// Sequences of three and four keys go on after their second key: the hint
// says so with "…", unless a pair ends at that key (it wins, as in the
// library).
TEST(ComposeHint, LongerSequencesGoOn) {
  TSettings settings;
  settings.Table = "(2X";  // ( 2 ) is behind the table's ( 2
  settings.Unicode = {UnicodeRecord("(1)", 0x2460), UnicodeRecord("(10)", 0x2469), UnicodeRecord("(2)", 0x2461),
                      UnicodeRecord("(3", 0x2778)};
  const std::vector<TSequenceRow> rows = SequenceRows(settings, SystemCodePage(1252));
  EXPECT_EQ(Shown(HintFor(rows, '(')), "2 X, 3 \xE2\x9D\xB8, 1 \xE2\x80\xA6");
}

}  // namespace
}  // namespace klctl
