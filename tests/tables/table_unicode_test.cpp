// Unicode tables: which sequences of a Compose file make entries, what the
// checker reports, and the bundled table: clean beside every bundled
// translation table, and every entry, typed on a US layout through the
// compose machine, gives its character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/config/code_page.h"
#include "controller/config/unicode_table.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/compose_file.h"
#include "tools/keyloom-table/read_file.h"
#include "tools/keyloom-table/unicode.h"

namespace kl::table {
namespace {

std::string ReadOrFail(const std::string& path) {
  std::string error;
  auto text = ReadWholeFile(path, error);
  EXPECT_TRUE(text) << path << ": " << error;
  return text.value_or("");
}

// Every bundled translation table, one for each code page, in its page.
std::vector<TAnsiTable> BundledTables() {
  std::vector<TAnsiTable> out;
  for (unsigned page : klctl::kBundledCodePages) {
    const std::string name = klctl::BundledTableName(page);
    out.push_back({name, ReadOrFail(std::string(KEYLOOM_COMMITTED_TABLES) + "/" + name), klctl::SystemCodePage(page)});
  }
  return out;
}

// A Windows-1252 table of the test's own.
TAnsiTable Table(const char* bytes) { return {"t.txt", bytes, klctl::SystemCodePage(1252)}; }

std::string Lines(const std::vector<TUnicodeCandidate>& entries) {
  std::string out;
  for (const TUnicodeCandidate& e : entries) out += klctl::UnicodeLineText(e.Keys, e.CodePoint) + "\n";
  return out;
}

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
  EXPECT_EQ(q.Rejected["resolved by the translation table t.txt"], 2);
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
      {"a reversed variant in the translation table", "/l U+0142\n", {Table("l/X")}, {}, {true, false},
       {"problem: t.txt gives the pair 'X' instead"}},
      {"a command", "dD U+0111\n", {}, {}, {}, {"problem: the built-in command D D"}},
      {"a command behind a table without the pair", "hh U+0127\n", {Table("e'\xE9")}, {}, {},
       {"problem: the built-in command H H"}},
      {"a macro", "sg U+015D\n", {}, {"sg"}, {}, {"problem: the macro sg takes the pair"}},
      {"a macro through a case variant", "SG U+015C\n", {}, {"sg"}, {false, true}, {"problem: the macro sg"}},
      {"a macro's case variant without IgnoreCase", "SG U+015C\n", {}, {"sg"}, {}, {}},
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

TEST(TableUnicode, CheckCountsTheCapacity) {
  std::string file;
  int n = 0;
  for (int a = '!'; a <= '~'; ++a)
    for (int b = '!'; b <= '~' && n < static_cast<int>(kUnicodeCapacity) + 1; ++b)
      if (!CommandOf(a, b)) file += klctl::UnicodeLineText(std::string{char(a), char(b)}, 0x4E00 + n++) + "\n";
  const TCheckReport report = CheckUnicodeTable(file, {}, {}, {});
  ASSERT_EQ(report.Problems, 1);
  EXPECT_NE(report.Findings.back().Message.find("beyond the " + std::to_string(kUnicodeCapacity) + " entries"),
            std::string::npos);
}

TEST(TableUnicode, TheBundledTableIsCleanBesideEveryBundledTranslationTable) {
  const std::string file = ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE);
  for (const TAnsiTable& t : BundledTables()) {
    const TCheckReport report = CheckUnicodeTable(file, {t}, {}, {});
    std::string problems;
    for (const TFinding& f : report.Findings)
      if (f.Problem) problems += "  " + f.Message + "\n";
    EXPECT_EQ(report.Problems, 0) << t.Name << ":\n" << problems;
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
      const std::string setting = t.Name + (options.AllowReversed ? " reversed" : "") +
                                  (options.IgnoreCase ? " ignore-case" : "");
      for (const TFinding& f : CheckTable(t.Bytes, options, t.Page.Number).Findings)
        EXPECT_EQ(f.Message.find("0 x"), std::string::npos) << setting << ": " << f.Message;
      for (const TFinding& f : CheckUnicodeTable(file, {t}, {"sg"}, options).Findings)
        EXPECT_EQ(f.Message.find("0 x"), std::string::npos) << setting << ": " << f.Message;
    }
  }
}

// Every entry through the compose machine on a US layout: the translation
// table's character where it has the pair, otherwise the Unicode table's.
TEST(TableUnicode, EveryBundledEntryTypedOnAUsLayoutGivesItsCharacter) {
  constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11, kDown = sim::kTypedDown, kUp = sim::kTypedUp;
  const win::HWND focus = sim::Window(0x1001);
  const klctl::TUnicodeTable parsed = klctl::ParseUnicodeTable(ReadOrFail(KEYLOOM_COMMITTED_UNICODE_TABLE));
  ASSERT_TRUE(parsed.Errors.empty());
  // The controlling program's records, which the export takes as its own (same layout).
  const std::vector<::TUnicodeEntry> entries = klctl::ToUnicodeEntries(parsed.Entries);
  for (const TAnsiTable& t : BundledTables()) {
    sim::Reset();
    sim::W().KeyLayout = sim::UsLayout();
    sim::W().Focus = focus;
    TSharedBlock block{};
    auto unicode = std::make_unique<TUnicodeBlock>();
    TProcess process;
    process.Block = &block;
    process.Unicode = unicode.get();
    BuildKeyCharTable(block);
    SetTranslationTable(block, t.Bytes.c_str());
    ASSERT_EQ(SetUnicodeTable(unicode.get(), reinterpret_cast<const TUnicodeEntry*>(entries.data()),
                              static_cast<std::int32_t>(entries.size())),
              static_cast<std::int32_t>(entries.size()));
    auto event = [&](std::uint32_t vk, std::uint32_t flags) { HandleKeyEvent(process, 0, vk, flags); };
    auto key = [&](std::uint8_t c) {
      const auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(static_cast<char>(c)));
      if (scan & 0x100) event(kShift, kDown);
      event(scan & 0xFF, kDown);
      event(scan & 0xFF, kUp);
      if (scan & 0x100) event(kShift, kUp);
    };
    for (const klctl::TUnicodeLine& e : parsed.Entries) {
      sim::W().Posts.clear();
      event(kCtrl, kDown);
      event(kCtrl, kUp);
      for (char c : e.Keys) key(static_cast<std::uint8_t>(c));
      std::uint32_t got = 0;
      int characters = 0;
      for (const sim::Post& p : sim::PostsTo(focus)) {
        ++characters;
        got = p.Wide ? static_cast<std::uint32_t>(p.WParam)
                     : klctl::CodePointOfUtf8(t.Page.ToUtf8(static_cast<std::uint8_t>(p.WParam))).value_or(0);
      }
      if (e.CodePoint > 0xFFFF) continue;  // two code units; the unit tests cover them
      EXPECT_EQ(characters, 1) << t.Name << ", line " << e.Line;
      EXPECT_EQ(got, e.CodePoint) << t.Name << ", line " << e.Line << ": Ctrl, " << e.Keys;
    }
  }
}

}  // namespace
}  // namespace kl::table
