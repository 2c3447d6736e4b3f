// Unicode tables: which sequences of a Compose file make entries, what the
// checker reports, and the bundled table: clean beside every bundled
// translation table, and every entry, typed on a US layout through the
// compose machine, gives its character.
#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/config/settings.h"
#include "controller/config/unicode_table.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/macro_table.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/compose_file.h"
#include "controller/config/whole_file.h"
#include "tools/keyloom-table/unicode.h"

namespace kl::table {
namespace {

std::string ReadOrFail(const std::string& path) {
  std::string error;
  auto text = klctl::ReadWholeFile(path, &error);
  EXPECT_TRUE(text) << path << ": " << error;
  return text.value_or("");
}

// Every bundled translation table, one for each code page, in its page.
std::vector<TAnsiTable> BundledTables() {
  // Each table keeps its code page beside its bytes, because a result byte stands for a character
  // only within its page.
  std::vector<TAnsiTable> out;
  for (unsigned page : klctl::kBundledCodePages) {
    const std::string name = klctl::BundledTableName(page);
    out.push_back({name, ReadOrFail(std::string(KEYLOOM_COMMITTED_TABLES) + "/" + name), klctl::SystemCodePage(page)});
  }
  return out;
}

// A Windows-1252 table of the test's own.
TAnsiTable Table(const char* bytes) { return {"t.txt", bytes, klctl::SystemCodePage(1252)}; }

// Writes the entries in the line format of a Unicode table, so a whole result can be compared as
// one text.
std::string Lines(const std::vector<TUnicodeCandidate>& entries) {
  std::string out;
  for (const TUnicodeCandidate& e : entries) out += klctl::UnicodeLineText(e.Keys, e.CodePoint) + "\n";
  return out;
}

// Uses the fixture that also feeds the translation table test, with a wider outcome: ₤ and ① lie
// outside Windows-1252 and are taken here, and so is the three-key sequence "ab. Pairs of built-in
// commands, results of several characters and the space bar stay excluded.
TEST(TableUnicode, FromComposeTakesEverySequenceTheLibraryCanType) {
  const TComposeFile file = ReadComposeFile(std::string(KEYLOOM_COMPOSE_FIXTURES) + "/pairs.compose");
  TUnicodeQualified q = QualifyUnicode(file, {}, {});
  EXPECT_EQ(Lines(q.Entries),
            "oc U+00A9 ©\nae U+00E6 æ\nss U+00DF ß\n'e U+00E9 é\ne' U+00E9 é\n-- U+00AD \u00AD\nL= U+20A4 ₤\n"
            "CE U+20AC €\n12 U+00BD ½\n(1 U+2460 ①\nAT U+0040 @\n\"ab U+0058 X\n");
  EXPECT_EQ(q.Rejected["the pair of a built-in command"], 1);
  EXPECT_EQ(q.Rejected["a result of more than one character"], 1);
  EXPECT_EQ(q.Rejected["the space bar, which cancels a sequence"], 1);
  EXPECT_EQ(q.Rejected["the same two characters as an earlier sequence (other keysyms)"], 1);

  // Beside a translation table, the pairs it resolves are left to it.
  q = QualifyUnicode(file, {Table("oc\xA9" "CE\x80")}, {});
  EXPECT_EQ(Lines(q.Entries).find("oc "), std::string::npos);
  EXPECT_EQ(Lines(q.Entries).find("CE "), std::string::npos);
  // Both oc and CE are counted under the name of the table that resolves them. The byte 0x80 is €
  // in Windows-1252.
  EXPECT_EQ(q.Rejected["resolved by the translation table t.txt"], 2);
  // The table holds only co; with AllowReversed set it answers oc too, so the Unicode table need
  // not.
  q = QualifyUnicode(file, {Table("co\xA9")}, {true, false});
  EXPECT_EQ(Lines(q.Entries).find("oc "), std::string::npos) << "reached through the reversed pair";
}

TEST(TableUnicode, CheckReportsEntriesThatNeverResolve) {
  struct Row {
    const char* what;
    std::string file;
    std::vector<TAnsiTable> tables;
    std::vector<std::string> macros;
    TLookupOptions options;
    std::vector<std::string> findings;  // "problem: ..." or "note: ...", each a part of the message
  } rows[] = {
      {"clean", "# a comment\n\nl/ U+0142 \xC5\x82\n-> U+2192\r\n#\n", {}, {}, {}, {}},
      {"a byte order mark", "\xEF\xBB\xBFl/ U+0142\n", {}, {}, {}, {}},
      {"no space before U+", "->U+2192\n", {}, {}, {}, {"problem: expected two to four key characters"}},
      {"the same character in the translation table", "e' U+00E9\n", {Table("e'\xE9")}, {}, {},
       {"note: t.txt gives the pair the same character"}},
      {"another character in the translation table", "e' U+0119\n", {Table("e'\xE9")}, {}, {},
       {"problem: t.txt gives the pair '\xC3\xA9' (0xE9) instead"}},
      {"a reversed variant in the translation table: the entry as typed wins", "/l U+0142\n", {Table("l/X")}, {},
       {true, false}, {}},
      {"a case variant in the translation table shadows the entry for other keys", "ab U+2190\n", {Table("ABY")},
       {}, {false, true},
       {"note: keys 'A' 'b': the translation table t.txt's entry 'A' 'B' (in another case) gives U+0059 'Y' LATIN "
        "CAPITAL LETTER Y, which shadows the Unicode table's entry 'a' 'b' (in another case), U+2190",
        "note: keys 'a' 'B': the translation table t.txt's entry 'A' 'B' (in another case)"}},
      {"a reversed entry shadows a case variant", "bA U+2190\nab U+2191\n", {}, {}, {true, true},
       {"note: keys 'A' 'B': the Unicode table's entry 'a' 'b' (in another case) gives U+2191",
        "note: keys 'a' 'B': the Unicode table's entry 'a' 'b' (in another case) gives U+2191",
        "note: keys 'b' 'a': the Unicode table's entry 'a' 'b' (reversed) gives U+2191 '\xE2\x86\x91' UPWARDS "
        "ARROW, which shadows the Unicode table's entry 'b' 'A' (in another case), U+2190",
        "note: keys 'A' 'b': the Unicode table's entry 'b' 'A' (reversed) gives U+2190",
        "note: keys 'B' 'A': the Unicode table's entry 'b' 'A' (in another case) gives U+2190",
        "note: keys 'B' 'a': the Unicode table's entry 'b' 'A' (in another case) gives U+2190"}},
      {"a command", "dD U+0111\n", {}, {}, {}, {"problem: the built-in command D D"}},
      {"a command behind a table without the pair", "hh U+0127\n", {Table("e'\xE9")}, {}, {},
       {"problem: the built-in command H H"}},
      {"a macro", "sg U+015D\n", {}, {"sg"}, {}, {"problem: the macro sg takes the pair"}},
      {"a macro through a case variant", "SG U+015C\n", {}, {"sg"}, {false, true}, {"problem: the macro sg"}},
      {"a macro's case variant without IgnoreCase", "SG U+015C\n", {}, {"sg"}, {}, {}},
      {"a macro reversed wins over the entry as typed", "gs U+2190\n", {}, {"sg"}, {true, false},
       {"problem: the macro sg takes the pair"}},
      {"a pair given twice", "ab U+2190\nab U+2191\n", {}, {}, {}, {"problem: the pair has an entry on line 1"}},
      {"malformed lines", "a U+2190\nab U+21\nab U+D800\nab U+110000\nab U+2190x\n", {}, {}, {},
       {"problem: expected two to four key characters", "problem: expected four to six hex digits",
        "problem: U+D800 cannot be typed", "problem: U+110000 cannot be typed",
        "problem: expected a space or the line's end"}},
      {"a space as a key", " a U+2190\n", {}, {}, {}, {"problem: expected two to four key characters"}},
      {"five keys", "abcde U+2190\n", {}, {}, {}, {"problem: expected two to four key characters"}},
      {"longer sequences", "(1) U+2460\n(10) U+2469\n", {}, {}, {}, {}},
      {"a longer sequence behind a pair of the table", "(1) U+2460\n(1 U+2776\n", {}, {}, {},
       {"problem: the Unicode table gives its first two keys '(' '1' U+2776"}},
      {"a longer sequence behind a translation table's pair", "(A) U+24B6\n", {Table("(A\xC3")}, {}, {},
       {"problem: t.txt gives its first two keys '(' 'A' '\xC3\x83' (0xC3) instead, so the sequence never gets"}},
      {"a longer sequence behind a command", "dd- U+0111\n", {}, {}, {},
       {"problem: the built-in command D D (switches the keypad decimal replacement) takes its first two keys"}},
      {"a longer sequence behind a macro's case variant", "SGx U+0111\n", {}, {"sg"}, {false, true},
       {"problem: the macro sg takes its first two keys"}},
      {"a four-key sequence behind a three-key one", "(10) U+2469\n(10 U+2789\n", {}, {}, {},
       {"problem: the Unicode table gives '(' '1' '0' U+2789"}},
      {"the start of a code point taken by a pair", "0x U+2190\n", {}, {}, {},
       {"problem: the built-in command 0 x (starts a character typed by its code point)",
        "problem: the start '0' 'x' of a character typed by its code point: the Unicode table gives it"}},
      {"the start of a code point begun by a longer sequence", "0X1 U+2190\n", {}, {}, {true, true},
       {"problem: the built-in command 0 x", "problem: the start '0' 'x' of a character typed by its code point: a "
        "longer entry begins"}},
  };
  for (const Row& r : rows) {
    const TCheckReport report = CheckUnicodeTable(r.file, r.tables, r.macros, r.options);
    ASSERT_EQ(report.Findings.size(), r.findings.size()) << r.what;
    for (std::size_t i = 0; i < r.findings.size(); ++i) {
      const TFinding& f = report.Findings[i];
      const std::string got = std::string(f.Problem ? "problem: " : "note: ") + f.Message;
      const std::string& want = r.findings[i];
      const std::size_t colon = want.find(": ");
      EXPECT_EQ(got.substr(0, colon), want.substr(0, colon)) << r.what << ": " << got;
      EXPECT_NE(got.find(want.substr(colon + 2)), std::string::npos) << r.what << ": " << got;
    }
  }
}

// Builds a table with one entry more than kUnicodeCapacity and expects that to be its single
// problem.
TEST(TableUnicode, CheckCountsTheCapacity) {
  std::string file;
  int n = 0;
  // Runs through pairs of printable ASCII characters without the space, so no pair is given twice.
  // Pairs of built-in commands are skipped, as they would add problems of their own. n grows only
  // when a line is written, which makes the limit in the inner loop count entries instead of pairs
  // tried.
  for (int a = '!'; a <= '~'; ++a)
    for (int b = '!'; b <= '~' && n < static_cast<int>(kUnicodeCapacity) + 1; ++b)
      if (!CommandOf(a, b)) file += klctl::UnicodeLineText(std::string{char(a), char(b)}, 0x4E00 + n++) + "\n";
  const TCheckReport report = CheckUnicodeTable(file, {}, {}, {});
  // Ends the test if there is no finding, before back() is called on the list.
  ASSERT_EQ(report.Problems, 1);
  EXPECT_NE(report.Findings.back().Message.find("beyond the " + std::to_string(kUnicodeCapacity) + " entries"),
            std::string::npos);
}

// Checks the Unicode table beside one translation table at a time, without macros and under plain
// lookup.
TEST(TableUnicode, TheBundledTableIsCleanBesideEveryBundledTranslationTable) {
  const std::string file = ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE);
  for (const TAnsiTable& t : BundledTables()) {
    const TCheckReport report = CheckUnicodeTable(file, {t}, {}, {});
    std::string problems;
    // Only problems are listed. Notes may occur, for instance where the translation table already
    // gives a pair the same character.
    for (const TFinding& f : report.Findings)
      if (f.Problem) problems += "  " + f.Message + "\n";
    EXPECT_EQ(report.Problems, 0) << t.Name << ":\n" << problems;
    // Keeps an empty or badly shortened table from passing just because it holds nothing to
    // report.
    EXPECT_GT(report.Entries, 900);
  }
}

// The start 0 x of a character typed by its code point is free in every
// bundled table under every setting of the options, beside the bundled
// settings' macro: no translation table, Unicode entry or macro takes it.
TEST(TableUnicode, TheCodePointsStartIsFreeInEveryBundledTableUnderEveryOption) {
  const std::string file = ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE);
  for (const TAnsiTable& t : BundledTables()) {
    for (TLookupOptions options : {TLookupOptions{false, false}, TLookupOptions{true, false},
                                   TLookupOptions{false, true}, TLookupOptions{true, true}}) {
      // Names the table and the options in the failure message, since the same two checks run for
      // all combinations.
      const std::string setting = t.Name + (options.AllowReversed ? " reversed" : "") +
                                  (options.IgnoreCase ? " ignore-case" : "");
      // The checker's messages write the command's keys as "0 x", so searching for that text finds
      // a conflict over them. Notes are searched as well as problems, and unrelated findings are
      // ignored.
      for (const TFinding& f : CheckTable(t.Bytes, options, t.Page.Number).Findings)
        EXPECT_EQ(f.Message.find("0 x"), std::string::npos) << setting << ": " << f.Message;
      // The same search on the Unicode table, now with the macro sg, which a reversed or
      // case-insensitive lookup could widen.
      for (const TFinding& f : CheckUnicodeTable(file, {t}, {"sg"}, options).Findings)
        EXPECT_EQ(f.Message.find("0 x"), std::string::npos) << setting << ": " << f.Message;
    }
  }
}

// Every entry through the compose machine on a US layout: the translation
// table's character where it has the pair, otherwise the Unicode table's.
// The options and macros of keyloom-ctl's bundled settings (default.ini),
// read by the settings reader as keyloom-ctl reads them, beside the
// compatibility file they name.
klctl::TSettings BundledSettings() {
  klctl::TSettingsContext context;
  context.ReadFile = [](const std::string& path) { return std::optional<std::string>(ReadOrFail(path)); };
  context.CodePage = klctl::SystemCodePage(1252);
  context.BundledFolder = std::string(KEYLOOM_COMMITTED_TABLES) + "/";
  const klctl::TSettingsResult r =
      klctl::ParseSettings(KEYLOOM_DEFAULT_INI, ReadOrFail(KEYLOOM_DEFAULT_INI), context);
  EXPECT_TRUE(r.Settings) << r.Error.Text();
  return r.Settings.value_or(klctl::TSettings{});
}

// A process on a US layout with a translation table, the options, macros and
// a Unicode table, typing through the compose machine.
class TTypist {
 public:
  TTypist(const TAnsiTable& table, bool reversed, bool ignoreCase, const std::vector<klctl::TMacro>& macros,
          const std::vector<::TUnicodeEntry>& entries)
      : table_(table) {
    sim::Reset();
    sim::W().KeyLayout = sim::UsLayout();
    sim::W().Focus = kFocus();
    process_.Block = &block_;
    process_.Unicode = unicode_.get();
    BuildKeyCharTable(block_);
    SetTranslationTable(block_, table.Bytes.c_str());
    block_.AllowReversed = reversed;
    block_.IgnoreCase = ignoreCase;
    for (const klctl::TMacro& macro : macros) {
      const klctl::TMacroStrings strings = klctl::MacroStrings(macro);
      AddMacro(block_, strings.Key, strings.Text);
    }
    EXPECT_EQ(SetUnicodeTable(unicode_.get(), reinterpret_cast<const TUnicodeEntry*>(entries.data()),
                              static_cast<std::int32_t>(entries.size())),
              static_cast<std::int32_t>(entries.size()));
  }

  // Ctrl tapped, then the keys of the characters: the code points of every
  // character that reached the focus (each UTF-16 unit of a Unicode post).
  std::vector<std::uint32_t> Type(std::string_view keys) {
    sim::W().Posts.clear();
    Event(kCtrl, sim::kTypedDown);
    Event(kCtrl, sim::kTypedUp);
    for (char c : keys) {
      const auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(c));
      if (scan & 0x100) Event(kShift, sim::kTypedDown);
      Event(scan & 0xFF, sim::kTypedDown);
      Event(scan & 0xFF, sim::kTypedUp);
      if (scan & 0x100) Event(kShift, sim::kTypedUp);
    }
    std::vector<std::uint32_t> typed;
    for (const sim::Post& p : sim::PostsTo(kFocus()))
      typed.push_back(p.Wide ? static_cast<std::uint32_t>(p.WParam)
                             : klctl::CodePointOfUtf8(table_.Page.ToUtf8(static_cast<std::uint8_t>(p.WParam)))
                                   .value_or(0));
    return typed;
  }

 private:
  static constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11;
  static win::HWND kFocus() { return sim::Window(0x1001); }
  void Event(std::uint32_t vk, std::uint32_t flags) { HandleKeyEvent(process_, 0, vk, flags); }

  const TAnsiTable& table_;
  TSharedBlock block_{};
  std::unique_ptr<TUnicodeBlock> unicode_ = std::make_unique<TUnicodeBlock>();
  TProcess process_;
};

std::string Hex(const std::vector<std::uint32_t>& cps) {
  std::string out;
  char text[16];
  for (std::uint32_t cp : cps) {
    std::snprintf(text, sizeof text, "%sU+%04X", out.empty() ? "" : " ", cp);
    out += text;
  }
  return out.empty() ? "nothing" : out;
}

// Every entry of the bundled Unicode table, typed on a US layout through the
// compose machine beside each bundled translation table, gives the entry's
// character: with the options off, under the bundled settings (their options
// and macros), and with both options on. What a sequence gives is compared
// with the table's line, never with a copy of the lookup's rules.
TEST(TableUnicode, EveryBundledEntryTypedOnAUsLayoutGivesItsCharacter) {
  const klctl::TUnicodeTable parsed = klctl::ParseUnicodeTable(ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE));
  ASSERT_TRUE(parsed.Errors.empty());
  // The controlling program's records, which the export takes as its own (same layout).
  const std::vector<::TUnicodeEntry> entries = klctl::ToUnicodeEntries(parsed.Entries);
  const klctl::TSettings bundled = BundledSettings();
  ASSERT_TRUE(bundled.AllowReversed) << "the bundled settings are the case of the reversed pairs";
  struct TRow {
    const char* what;
    bool reversed, ignoreCase;
    std::vector<klctl::TMacro> macros;
  } rows[] = {
      {"the options off", false, false, {}},
      {"the bundled settings", bundled.AllowReversed, bundled.IgnoreCase, bundled.Macros},
      {"both options on, the bundled macros", true, true, bundled.Macros},
  };
  for (const TRow& row : rows) {
    for (const TAnsiTable& t : BundledTables()) {
      TTypist typist(t, row.reversed, row.ignoreCase, row.macros, entries);
      int wrong = 0;
      for (const klctl::TUnicodeLine& e : parsed.Entries) {
        const std::vector<std::uint32_t> typed = typist.Type(e.Keys);
        if (e.CodePoint > 0xFFFF) continue;  // two code units; the unit tests cover them
        if (typed == std::vector<std::uint32_t>{e.CodePoint}) continue;
        ADD_FAILURE() << row.what << ", " << t.Name << ", line " << e.Line << ": Ctrl, " << e.Keys << " gave "
                      << Hex(typed);
        if (++wrong == 10) break;
      }
    }
  }
}

// The sequences that a reversed pair took before the keys as typed won, under
// the bundled settings on a Western European system (default-1252.txt and
// the Unicode table): each now gives the character of its own line, and its
// first two keys typed the other way round still give the reversed entry's
// character, which these keys gave before.
TEST(TableUnicode, TheSequencesThatAReversedPairTookGiveTheirOwnCharacter) {
  struct TRow {
    const char* keys;
    std::uint32_t own;       // the line's character
    std::uint32_t reversed;  // what the first two keys swapped give
  } rows[] = {
      {"co", 0x01D2, 0x00A9},
      {"cO", 0x01D1, 0x00A9},
      {"!s", 0x1E63, 0x00A7},
      {"!S", 0x1E62, 0x00A7},
      {"^-", 0x207B, 0x00AF},
      {"'\"u", 0x01D8, 0x0344},
      {"'\"U", 0x01D7, 0x0344},
      {"'\"i", 0x1E2F, 0x0344},
      {"'\"I", 0x1E2E, 0x0344},
      {"_;o", 0x01ED, 0x236E},
      {"_;O", 0x01EC, 0x236E},
      {"'_e", 0x1E17, 0x2358},
      {"'_E", 0x1E16, 0x2358},
      {"'_o", 0x1E53, 0x2358},
      {"'_O", 0x1E52, 0x2358},
      {"U!a", 0x1EB7, 0x1EE4},
      {"U!A", 0x1EB6, 0x1EE4},
      {"b!a", 0x1EB7, 0x1E05},
      {"b!A", 0x1EB6, 0x1E05},
      {"(a)", 0x24D0, 0x0103},
      {"(A)", 0x24B6, 0x0102},
      {"(g)", 0x24D6, 0x011F},
      {"(G)", 0x24BC, 0x011E},
      {"^!a", 0x1EAD, 0x00A6},
      {"^!A", 0x1EAC, 0x00A6},
      {"^!e", 0x1EC7, 0x00A6},
      {"^!E", 0x1EC6, 0x00A6},
      {"^!o", 0x1ED9, 0x00A6},
      {"^!O", 0x1ED8, 0x00A6},
      {"^_a", 0x00AA, 0x00AF},
      {"^_o", 0x00BA, 0x00AF},
      {"^_h", 0x02B0, 0x00AF},
      {"^_j", 0x02B2, 0x00AF},
      {"^_r", 0x02B3, 0x00AF},
      {"^_w", 0x02B7, 0x00AF},
      {"^_y", 0x02B8, 0x00AF},
      {"^_l", 0x02E1, 0x00AF},
      {"^_s", 0x02E2, 0x00AF},
      {"^_x", 0x02E3, 0x00AF},
      {"^_i", 0x2071, 0x00AF},
      {"^_n", 0x207F, 0x00AF},
  };
  const klctl::TSettings bundled = BundledSettings();
  const klctl::TUnicodeTable parsed = klctl::ParseUnicodeTable(ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE));
  const std::vector<::TUnicodeEntry> entries = klctl::ToUnicodeEntries(parsed.Entries);
  const TAnsiTable table = {"default-1252.txt",
                            ReadOrFail(std::string(KEYLOOM_COMMITTED_TABLES) + "/default-1252.txt"),
                            klctl::SystemCodePage(1252)};
  TTypist typist(table, bundled.AllowReversed, bundled.IgnoreCase, bundled.Macros, entries);
  for (const TRow& r : rows) {
    EXPECT_EQ(Hex(typist.Type(r.keys)), Hex({r.own})) << "Ctrl, " << r.keys;
    const std::string swapped = {r.keys[1], r.keys[0]};
    EXPECT_EQ(Hex(typist.Type(swapped)), Hex({r.reversed})) << "Ctrl, " << swapped;
  }
}

}  // namespace
}  // namespace kl::table
