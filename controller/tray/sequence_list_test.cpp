// What the list of sequences shows and what a search keeps, on settings made
// in the test.
#include <gtest/gtest.h>

#include "controller/config/macro_text.h"
#include "controller/config/unicode_table.h"
#include "controller/names/unicode_names.h"
#include "controller/tray/sequence_list.h"

namespace klctl {
namespace {

// A row as one line, readable in a failure message: "e ' -> é | ".
std::string Line(const TSequenceRow& row) { return row.Keys + " -> " + row.Types + " | " + row.What; }

std::vector<std::string> Lines(const std::vector<TSequenceRow>& rows) {
  std::vector<std::string> lines;
  for (const TSequenceRow& row : rows) lines.push_back(Line(row));
  return lines;
}

const TCodePage kPage = SystemCodePage(1252);

TSettings With(std::string table, bool reversed = false, bool ignoreCase = false) {
  TSettings settings;
  settings.Table = std::move(table);
  settings.AllowReversed = reversed;
  settings.IgnoreCase = ignoreCase;
  return settings;
}

const std::vector<std::string> kCommands = {
    "D D ->  | switches the keypad decimal key between . and ,",
    "H H ->  | opens this list",
    "I I ->  | types the program's line for the compatibility settings file",
    "M M ->  | opens this list at the macros",
    std::string("0 x ->  | ") + kCodePointWhat,
};

std::vector<std::string> Then(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(SequenceList, ShowsWhatTheLookupReaches) {
  struct TCase {
    const char* Name;
    TSettings Settings;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"entries in key order", With("e'\xE9" "a'\xE1"),
       Then({"a ' -> á | ", "e ' -> é | "}, kCommands)},
      // The lookup finds a pair anywhere in the text, across entries too.
      {"an occurrence across two entries", With("ab1cd2"), Then({"1 c -> d | ", "a b -> 1 | ", "b 1 -> c | ",
                                                                 "c d -> 2 | "}, kCommands)},
      {"reversed pairs", With("e'\xE9", true), Then({"' e -> é | ", "e ' -> é | "}, kCommands)},
      {"letter cases", With("ae\xE6", false, true),
       Then({"A E -> æ | ", "A e -> æ | ", "a E -> æ | ", "a e -> æ | "}, kCommands)},
      {"a pair at the text's end types nothing", With("e'\xE9q!"), Then({"e ' -> é | "}, kCommands)},
      {"the table takes one form of a command", With("hh!"),
       Then({"h h -> ! | instead of the command H H"}, kCommands)},
      {"the table takes every form of a command", With("hh!", true, true),
       {"H H -> ! | instead of the command H H", "H h -> ! | instead of the command H H",
        "h H -> ! | instead of the command H H", "h h -> ! | instead of the command H H", kCommands[0],
        "H H ->  | opens this list (not reachable: the table takes the pair)", kCommands[2], kCommands[3],
        kCommands[4]}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Lines(SequenceRows(c.Settings, kPage)), c.Expected) << c.Name;
  }
}

TEST(SequenceList, ShowsMacrosReadableAndWhetherTheyAreReached) {
  TSettings settings = With("sg!");
  settings.DecimalChar = ';';
  std::string error;
  for (auto [key, text] : {std::pair{"ok", "Best regards{enter}"}, {"sg", "hidden by the table"},
                           {"mm", "{wait 5}hidden by M M"}, {"x", "one key"}})
    settings.Macros.push_back({key, *EncodeMacroText(text, error)});
  std::vector<TSequenceRow> rows = SequenceRows(settings, kPage);
  ASSERT_EQ(FirstMacroRow(rows), 6u);
  EXPECT_EQ(Lines(rows), (std::vector<std::string>{
                             "s g -> ! | ",
                             "D D ->  | switches the keypad decimal key between . and ;",
                             kCommands[1], kCommands[2], kCommands[3], kCommands[4],
                             "o k -> Best regards{enter} | macro",
                             "s g -> hidden by the table | macro, not reachable: the table types !",
                             "m m -> {wait 5}hidden by M M | macro, not reachable: the command M M runs",
                             "x -> one key | macro",
                         }));
  EXPECT_EQ(FirstMacroRow(SequenceRows(With("e'\xE9"), kPage)), 6u) << "no macros: the end";
}

TEST(SequenceList, ShowsCharactersInTheSystemsCodePage) {
  struct TCase {
    unsigned Page;
    std::string Table;
    std::string First;
  };
  const TCase cases[] = {
      {1252, "c'\xE6", "c ' -> æ | "},
      {1250, "c'\xE6", "c ' -> ć | "},  // the same byte on a Central European system
      {1251, "<<\xAB", "< < -> « | "},
      {1252, "a!\x81", "a ! -> \\x81 | "},  // a byte the page leaves undefined
  };
  for (const TCase& c : cases) {
    std::vector<TSequenceRow> rows = SequenceRows(With(c.Table), SystemCodePage(c.Page));
    EXPECT_EQ(Line(rows.front()), c.First) << "code page " << c.Page;
  }
}

TEST(SequenceList, ShowsWhatTheUnicodeTableGivesAfterTheRest) {
  const std::vector<TUnicodeEntry> unicode = {
      {'l', '/', 0, 0, 0x142}, {'z', '<', 0, 0, 0x17E}, {'e', '\'', 0, 0, 0x1EB9}, {'m', 'm', 0, 0, 0x2260}, {'o', 'k', 0, 0, 0x1F600}};
  // e ' is the translation table's and m m a command's; with IgnoreCase the
  // Unicode table is searched in the other letter cases too.
  TSettings settings = With("e'\xE9", false, true);
  settings.Unicode = unicode;
  EXPECT_EQ(Lines(SequenceRows(settings, kPage)),
            Then({"E ' -> é | ", "e ' -> é | ", "L / -> ł | Unicode table", "O K -> 😀 | Unicode table",
                  "O k -> 😀 | Unicode table", "Z < -> ž | Unicode table", "l / -> ł | Unicode table",
                  "o K -> 😀 | Unicode table", "o k -> 😀 | Unicode table", "z < -> ž | Unicode table"},
                 kCommands));
  // A macro comes before the Unicode table.
  settings = With("e'\xE9");
  settings.Unicode = unicode;
  std::string error;
  settings.Macros.push_back({"ok", *EncodeMacroText("fine", error)});
  EXPECT_EQ(Lines(SequenceRows(settings, kPage)),
            Then(Then({"e ' -> é | ", "l / -> ł | Unicode table", "z < -> ž | Unicode table"}, kCommands),
                 {"o k -> fine | macro"}));
  // The macro search's own variants count: with AllowReversed the macro k o
  // takes o k before the Unicode table is asked.
  settings = With("e'\xE9", true);
  settings.Unicode = unicode;
  settings.Macros.push_back({"ko", *EncodeMacroText("fine", error)});
  EXPECT_EQ(Lines(SequenceRows(settings, kPage)),
            Then(Then({"' e -> é | ", "e ' -> é | ", "/ l -> ł | Unicode table", "< z -> ž | Unicode table",
                       "l / -> ł | Unicode table", "z < -> ž | Unicode table"},
                      kCommands),
                 {"k o -> fine | macro"}));
}

TEST(SequenceList, SearchKeepsRowsByKeyOrCharacter) {
  TSettings settings = With("e'\xE9" "a'\xE1" "E'\xC9" "o/\xF8");
  std::string error;
  settings.Macros.push_back({"sg", *EncodeMacroText("Best regards", error)});
  const std::vector<TSequenceRow> rows = SequenceRows(settings, kPage);
  auto keys = [&](std::string_view query) {
    std::vector<std::string> kept;
    for (std::size_t i : SearchRows(rows, query)) kept.push_back(rows[i].Keys);
    return kept;
  };
  using TKeys = std::vector<std::string>;
  struct TCase {
    const char* Query;
    TKeys Kept;
  };
  const TCase cases[] = {
      {"", {"E '", "a '", "e '", "o /", "D D", "H H", "I I", "M M", "0 x", "s g"}},
      {"e", {"E '", "e '", "s g"}},          // keys in either case, and the macro's text
      {"e'", {"E '", "e '"}},                // the keys as typed, without the space
      {"e '", {"E '", "e '"}},
      {"é", {"e '"}},                        // the character itself
      {"É", {"E '"}},
      {"o/", {"o /"}},
      {"REGARDS", {"s g"}},                  // a macro's text
      {"sg", {"s g"}},
      {"dd", {"D D"}},
      {"zz", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(keys(c.Query), c.Kept) << "search \"" << c.Query << "\"";
}

TEST(SequenceList, ListsLongerSequencesWhereTypingThemReachesThem) {
  TSettings settings = With("(2X");
  settings.Unicode = {UnicodeRecord("(1)", 0x2460), UnicodeRecord("(10)", 0x2469), UnicodeRecord("(2)", 0x2461),
                      UnicodeRecord("(3", 0x2778), UnicodeRecord("(3)", 0x2462), UnicodeRecord("->", 0x2192)};
  std::vector<std::string> lines = Lines(SequenceRows(settings, kPage));
  lines.resize(4);
  // ( 2 is the translation table's and ( 3 the Unicode table's pair: neither goes on.
  EXPECT_EQ(lines, (std::vector<std::string>{"( 2 -> X | ", "( 3 -> ❸ | Unicode table", "- > -> → | Unicode table",
                                             "( 1 ) -> ① | Unicode table"}));
  EXPECT_EQ(Lines(SequenceRows(settings, kPage))[4], "( 1 0 ) -> ⑩ | Unicode table");
}

TEST(SequenceList, SearchFindsNamesCodePointsAndLongerKeys) {
  TSettings settings = With("e'\xE9" "a\"\xE4" "E=\x80");
  settings.Unicode = {UnicodeRecord("->", 0x2192), UnicodeRecord("<-", 0x2190), UnicodeRecord("(1)", 0x2460),
                      UnicodeRecord("_\"u", 0x01D6)};
  const std::vector<TSequenceRow> rows = SequenceRows(settings, kPage);
  auto keys = [&](std::string_view query) {
    std::vector<std::string> kept;
    for (std::size_t i : SearchRows(rows, query))
      if (rows[i].Kind == TRowKind::rkCharacter) kept.push_back(rows[i].Keys);
    return kept;
  };
  using TKeys = std::vector<std::string>;
  struct TCase {
    const char* Query;
    TKeys Kept;
  } cases[] = {
      {"euro", {"E ="}},
      {"EURO SIGN", {"E ="}},
      {"arrow", {"- >", "< -"}},
      {"arrow right", {"- >"}},              // words in any order: RIGHTWARDS ARROW
      {"right arrow", {"- >"}},
      {"diaeresis a", {"a \""}},            // one letter: a whole word, not ACUTE's start
      {"diaeresis", {"a \"", "_ \" u"}},
      {"U+20AC", {"E ="}},
      {"u+20ac", {"E ="}},
      {"20ac", {"E ="}},
      {"e9", {"e '"}},                       // two hex digits alone
      {"2460", {"( 1 )"}},
      {"circled", {"( 1 )"}},
      {"(1)", {"( 1 )"}},                    // the keys of a longer sequence
      {"( 1", {"( 1 )"}},
      {"①", {"( 1 )"}},
      {"zzzz", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(keys(c.Query), c.Kept) << "search \"" << c.Query << "\"";
  EXPECT_EQ(rows[0].Name, "EURO SIGN");
  std::size_t rule = 0;
  for (std::size_t i : SearchRows(rows, "code point")) rule += rows[i].Keys == "0 x";
  EXPECT_EQ(rule, 1u) << "the rule for a character by its code point is found by its words";
}

TEST(UnicodeNames, NamesFromTheCharacterDatabase) {
  struct TCase {
    std::uint32_t CodePoint;
    const char* Name;
  } cases[] = {
      {0x20AC, "EURO SIGN"},
      {0x00E9, "LATIN SMALL LETTER E WITH ACUTE"},
      {0x2D, "HYPHEN-MINUS"},
      {0x7F, "DELETE"},                           // a control, by its Unicode 1.0 name
      {0x1F600, "GRINNING FACE"},
      {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},     // a range named by rule
      {0x20000, "CJK UNIFIED IDEOGRAPH-20000"},
      {0xAC00, "HANGUL SYLLABLE GA"},
      {0xD7A3, "HANGUL SYLLABLE HIH"},
      {0xE000, ""},                               // private use
      {0xD800, ""},
      {0x10FFFF, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(CharacterName(c.CodePoint), c.Name) << std::hex << c.CodePoint;
  EXPECT_GT(NamedCharacters(), 30000u);
  EXPECT_EQ(NameWords("HYPHEN-MINUS SIGN"), (std::vector<std::string>{"hyphen", "minus", "sign"}));
}

}  // namespace
}  // namespace klctl
