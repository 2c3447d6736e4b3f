// A user's own sequences: their Compose files read as the controlling
// programs read them (keysyms of their own, includes under Windows' paths),
// laid over the Unicode table with every shadowing reported, turned off by
// Disabled= or an empty result, and taken into the settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controller/config/keysyms.h"
#include "controller/config/settings.h"
#include "controller/config/user_compose.h"

namespace klctl {
namespace {

const std::string kFolder = "C:\\Users\\ana\\AppData\\Roaming\\Keyloom\\";
const std::string kProfile = "C:\\Users\\ana\\";

class UserComposeTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Files = {
      {"C:\\kl\\unicode-default.txt", "# table\nco U+01D2 \xC7\x92\noc U+00A9 \xC2\xA9\n^_a U+00AA \xC2\xAA\n^_o U+00BA\n"},
      {"C:\\kl\\default-1252.txt", "a'\xE1"},
  };
  TReadFile Reader = [this](const std::string& path) -> std::optional<std::string> {
    auto it = Files.find(path);
    if (it == Files.end()) return std::nullopt;
    return it->second;
  };
  TSettingsContext Context() { return {Reader, SystemCodePage(1252), "C:\\kl\\", kFolder, kProfile}; }
  TSettingsResult Parse(const std::string& text) { return ParseSettings("C:\\kl\\set.ini", text, Context()); }

  // The user's file alone, read as the settings read it: its sequences as
  // "keys=result" (a turned-off one as "keys=off"), or the error.
  std::string Read(const std::string& compose) {
    Files[kFolder + "compose.txt"] = compose;
    TSettingsResult r = Parse("");
    if (!r.Settings) return "error: " + r.Error.Text();
    std::string out;
    for (const TUserSequence& s : r.Settings->OwnSequences)
      out += (out.empty() ? "" : " ") + s.Keys + "=" + (s.Utf8.empty() ? "off" : s.Utf8);
    return out;
  }
};

TEST_F(UserComposeTest, ReadsTheComposeSyntax) {
  struct Row {
    const char* what;
    const char* file;
    const char* sequences;
  } rows[] = {
      {"a string", "<Multi_key> <l> <slash> : \"\xC5\x82\"\n", "l/=\xC5\x82"},
      {"a string and its keysym", "<Multi_key> <e> <e> : \"\xC9\x99\" schwa # comment\n", "ee=\xC9\x99"},
      {"a keysym alone, in its U form", "<Multi_key> <E> <equal> : U20AC\n", "E==\xE2\x82\xAC"},
      {"escapes", "<Multi_key> <q> <q> : \"\\\"\\x41\\102\\\\\"\n", "qq=\"AB\\"},
      {"several characters", "<Multi_key> <t> <m> <m> : \"\xE2\x84\xA2 mark\"\n", "tmm=\xE2\x84\xA2 mark"},
      {"the keypad and the U form as keys", "<Multi_key> <KP_Add> <U0031> : \"x\"\n", "+1=x"},
      {"an empty result turns the sequence off", "<Multi_key> <c> <o> : \"\"\n", "co=off"},
      {"a later line replaces an earlier one", "<Multi_key> <a> <a> : \"1\"\n<Multi_key> <a> <a> : \"2\"\n", "aa=2"},
      {"not the compose key", "<dead_acute> <e> : \"\xC3\xA9\"\n", ""},
      {"keys no US layout types are left out", "<Multi_key> <dead_acute> <e> : \"x\"\n<Multi_key> <Greek_alpha> <a> : \"y\"\n", ""},
      {"include \"%L\" is the bundled sequences, beneath already", "include \"%L\"\n<Multi_key> <x> <x> : \"z\"\n", "xx=z"},
      {"CRLF line ends", "<Multi_key> <x> <y> : \"z\"\r\n", "xy=z"},
  };
  for (const Row& r : rows) EXPECT_EQ(Read(r.file), r.sequences) << r.what;
}

TEST_F(UserComposeTest, RefusesWhatDoesNotReadWithItsFileAndLine) {
  const std::string file = kFolder + "compose.txt";
  struct Row {
    const char* text;
    std::string error;
  } rows[] = {
      {"\n<Multi_key> <a> <b> \"x\"\n", file + ":2: expected '<keysym>' or ':'"},
      {"<Multi_key> <a> <b> : \"x\n", file + ":1: a string without its closing quote"},
      {"<Multi_key> <a> <b> : \"x\" \"y\"\n", file + ":1: more after the result"},
      {"<Multi_key> <a <b> : \"x\"\n", file + ":1: unknown keysym name \"a <b\""},
      {"include \"%S/en_US.UTF-8/Compose\"\n", file + ":1: the include path uses %S, which stands for nothing here"},
      {"include \"missing.txt\"\n", file + ":1: cannot read \"" + kFolder + "missing.txt\": it cannot be read"},
  };
  for (const Row& r : rows) EXPECT_EQ(Read(r.text), "error: " + r.error) << r.text;
}

TEST_F(UserComposeTest, FollowsIncludesFromTheFoldersOfWindows) {
  Files[kFolder + "more\\extra.txt"] = "<Multi_key> <e> <x> : \"extra\"\n";
  Files[kProfile + "home.compose"] = "<Multi_key> <h> <o> : \"home\"\n";
  EXPECT_EQ(Read("include \"more\\extra.txt\"\ninclude \"%H\\home.compose\"\n<Multi_key> <h> <o> : \"mine\"\n"),
            "ex=extra ho=mine");
}

TEST_F(UserComposeTest, TheProfilesXComposeWhenTheSettingsSaySoThenComposeTxt) {
  Files[kProfile + ".XCompose"] = "<Multi_key> <x> <c> : \"from X\"\n<Multi_key> <b> <b> : \"X's\"\n";
  Files[kFolder + "compose.txt"] = "<Multi_key> <b> <b> : \"mine\"\n";
  auto sequences = [&](const std::string& settings) {
    TSettingsResult r = Parse(settings);
    std::string out;
    for (const TUserSequence& s : r.Settings->OwnSequences) out += (out.empty() ? "" : " ") + s.Keys + "=" + s.Utf8;
    return out;
  };
  EXPECT_EQ(sequences(""), "bb=mine");
  EXPECT_EQ(sequences("[unicode]\nxcompose=yes\n"), "xc=from X bb=mine");
  Files.erase(kFolder + "compose.txt");
  EXPECT_EQ(sequences("[unicode]\nxcompose=yes\n"), "xc=from X bb=X's");
  EXPECT_EQ(sequences(""), "") << "no file of the user's: nothing";
}

// The Unicode table's entries after the user's sequences and Disabled=, as
// "keys=result", and what was reported.
struct MergeRow {
  const char* what;
  std::vector<TUserSequence> user;
  std::vector<std::string> disabled;
  const char* entries;
  std::vector<std::string> notes;
};

std::string Entries(const std::vector<TUnicodeEntry>& records) {
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TUnicodeEntry& r = records[i];
    if (IsTextRecord(r)) continue;
    std::string result;
    if (r.CodePoint & KEYLOOM_TEXT_RESULT) {
      result = std::to_string(r.CodePoint & 0xFF) + " units";
    } else {
      result = Utf8Of(r.CodePoint & ~KEYLOOM_LONGER_SEQUENCE);
    }
    out += (out.empty() ? "" : " ") + RecordKeys(r) + "=" + result;
  }
  return out;
}

TEST(MergeUserSequences, TheUsersWinAndEachShadowingIsReported) {
  const std::vector<TUnicodeLine> table = {
      {"co", 0x01D2, 2}, {"oc", 0x00A9, 3}, {"^_a", 0x00AA, 4}, {"^_o", 0x00BA, 5}, {"(1)", 0x2460, 6}};
  const MergeRow rows[] = {
      {"nothing of the user's", {}, {}, "co=\xC7\x92 oc=\xC2\xA9 ^_a=\xC2\xAA ^_o=\xC2\xBA (1)=\xE2\x91\xA0", {}},
      {"the same keys",
       {{"oc", "\xF0\x9F\x84\xAF", "u.txt", 7}},
       {},
       "co=\xC7\x92 ^_a=\xC2\xAA ^_o=\xC2\xBA (1)=\xE2\x91\xA0 oc=\xF0\x9F\x84\xAF",
       {"u.txt:7: o c types \xF0\x9F\x84\xAF in place of \xC2\xA9 (unicode-default.txt:3)"}},
      {"a pair of the user's shadows the longer ones it begins",
       {{"^_", "\xE2\x80\xBE", "u.txt", 2}},
       {},
       "co=\xC7\x92 oc=\xC2\xA9 (1)=\xE2\x91\xA0 ^_=\xE2\x80\xBE",
       {"u.txt:2: ^ _ shadows ^ _ a (\xC2\xAA, unicode-default.txt:4), ^ _ o (\xC2\xBA, unicode-default.txt:5)"}},
      {"a longer one of the user's shadows the pair that begins it",
       {{"co)", "x", "u.txt", 1}},
       {},
       "oc=\xC2\xA9 ^_a=\xC2\xAA ^_o=\xC2\xBA (1)=\xE2\x91\xA0 co)=x",
       {"u.txt:1: c o ) shadows c o (\xC7\x92, unicode-default.txt:2)"}},
      {"several characters",
       {{"(1)", "one", "u.txt", 3}},
       {},
       "co=\xC7\x92 oc=\xC2\xA9 ^_a=\xC2\xAA ^_o=\xC2\xBA (1)=3 units",
       {"u.txt:3: ( 1 ) types one in place of \xE2\x91\xA0 (unicode-default.txt:6)"}},
      {"an empty result turns off the table's entry alone",
       {{"^_a", "", "u.txt", 4}},
       {},
       "co=\xC7\x92 oc=\xC2\xA9 ^_o=\xC2\xBA (1)=\xE2\x91\xA0",
       {"u.txt:4: ^ _ a is turned off: it typed \xC2\xAA (unicode-default.txt:4)"}},
      {"Disabled=",
       {{"xy", "z", "u.txt", 1}},
       {"co", "xy", "zz"},
       "oc=\xC2\xA9 ^_a=\xC2\xAA ^_o=\xC2\xBA (1)=\xE2\x91\xA0",
       {"Disabled=co: c o (\xC7\x92, unicode-default.txt:2) is turned off",
        "Disabled=xy: the user's sequence of these keys is turned off", "Disabled=zz: no sequence has these keys"}},
  };
  for (const MergeRow& r : rows) {
    const TMergedUnicode merged = MergeUserSequences(table, "unicode-default.txt", r.user, r.disabled);
    EXPECT_EQ(Entries(merged.Records), r.entries) << r.what;
    EXPECT_EQ(merged.Notes, r.notes) << r.what;
  }
}

TEST_F(UserComposeTest, TheSettingsTakeTheMergedTableAndSayWhatHappened) {
  Files[kFolder + "compose.txt"] =
      "<Multi_key> <c> <o> : \"\xC2\xA9\"\n<Multi_key> <dead_grave> <a> : \"x\"\n<Multi_key> <s> <h> <g> : \"shrug\"\n";
  TSettingsResult r = Parse("[unicode]\ndisabled=oc\n");
  ASSERT_TRUE(r.Settings) << r.Error.Text();
  EXPECT_EQ(Entries(r.Settings->Unicode), "^_a=\xC2\xAA ^_o=\xC2\xBA co=\xC2\xA9 shg=5 units");
  EXPECT_EQ(r.Settings->UnicodeEntries, 4u);
  EXPECT_EQ(r.Settings->OwnComposeFile, kFolder + "compose.txt");
  EXPECT_EQ(r.Settings->UnicodeNotes,
            (std::vector<std::string>{
                kFolder + "compose.txt: 1 sequence left out: a key that types no ASCII character (at line 2)",
                kFolder + "compose.txt:1: c o types \xC2\xA9 in place of \xC7\x92 (unicode-default.txt:2)",
                "Disabled=oc: o c (\xC2\xA9, unicode-default.txt:3) is turned off"}));
  EXPECT_EQ(UnicodeLine(*r.Settings), "unicode table unicode-default.txt (bundled), 4 entries");
}

TEST(TakeOverTable, TheTranslationTablesEntriesGiveWayToTheUsersPairs) {
  const TCodePage page = SystemCodePage(1252);
  struct Row {
    const char* what;
    std::string table;
    std::vector<TUserSequence> user;
    std::string left;
    std::vector<std::string> notes;
  } rows[] = {
      {"an entry of the pair leaves", "a'\xE1" "e'\xE9" "o/\xF8", {{"e'", "\xC3\xAB", "u.txt", 2}}, "a'\xE1" "o/\xF8",
       {"u.txt:2: e ' types \xC3\xAB in place of \xC3\xA9 (t.txt)"}},
      {"every entry of the pair", "e'\xE9" "e'\xE8", {{"e'", "x", "u.txt", 1}}, "",
       {"u.txt:1: e ' types x in place of \xC3\xA9 (t.txt)", "u.txt:1: e ' types x in place of \xC3\xA8 (t.txt)"}},
      {"a longer sequence is not reached", "e'\xE9", {{"e'x", "x", "u.txt", 3}}, "e'\xE9",
       {"u.txt:3: e ' x is never reached: t.txt types \xC3\xA9 for e '"}},
      {"an occurrence across entries stays", "ab1cd2", {{"b1", "x", "u.txt", 4}}, "ab1cd2",
       {"u.txt:4: b 1 is never reached: t.txt types c for b 1"}},
      {"a turned-off sequence takes nothing", "e'\xE9", {{"e'", "", "u.txt", 5}}, "e'\xE9", {}},
      {"nothing of the table's", "a'\xE1", {{"zz", "x", "u.txt", 6}}, "a'\xE1", {}},
  };
  for (const Row& r : rows) {
    std::string table = r.table;
    std::vector<std::string> notes;
    TakeOverTable(table, "t.txt", r.user, page, notes);
    EXPECT_EQ(table, r.left) << r.what;
    EXPECT_EQ(notes, r.notes) << r.what;
  }
}

TEST_F(UserComposeTest, DisabledTakesSequencesOfTwoToFourKeys) {
  struct Row {
    const char* value;
    std::vector<std::string> keys;
    const char* error;
  } rows[] = {
      {"co !s ^_a", {"co", "!s", "^_a"}, ""},
      {"  ,c\t(1) ", {",c", "(1)"}, ""},
      {"", {}, ""},
      {"c", {}, "Disabled= takes sequences of two to four keys, separated by spaces: \"c\" is none"},
      {"abcde", {}, "Disabled= takes sequences of two to four keys, separated by spaces: \"abcde\" is none"},
  };
  for (const Row& r : rows) {
    TSettingsResult result = Parse(std::string("[unicode]\ndisabled=") + r.value + "\n");
    if (*r.error) {
      ASSERT_FALSE(result.Settings) << r.value;
      EXPECT_EQ(result.Error.What, r.error);
      EXPECT_EQ(result.Error.Line, 2);
    } else {
      ASSERT_TRUE(result.Settings) << r.value << ": " << result.Error.Text();
      EXPECT_EQ(result.Settings->Disabled, r.keys) << r.value;
    }
  }
}

TEST(Keysyms, TheNamesOfTheKeysAUsLayoutTypes) {
  struct Row {
    const char* name;
    std::uint32_t types;
  } rows[] = {
      {"a", 'a'},     {"Z", 'Z'},          {"7", '7'},         {"apostrophe", '\''}, {"asciitilde", '~'},
      {"KP_Add", '+'}, {"KP_7", '7'},      {"U00E9", 0xE9},    {"U1F600", 0x1F600},  {"U0041", 'A'},
      {"0x61", 'a'},   {"Multi_key", 0},   {"dead_acute", 0},  {"eacute", 0},        {"space", ' '},
  };
  for (const Row& r : rows) {
    const std::uint32_t keysym = KeysymFromName(r.name);
    EXPECT_NE(keysym, 0u) << r.name;
    EXPECT_EQ(KeysymToUtf32(keysym), r.types) << r.name;
  }
  EXPECT_EQ(KeysymFromName("Multi_key"), 0xFF20u);
  for (const char* none : {"", "a b", "1x", "U+00E9"}) EXPECT_EQ(KeysymFromName(none), 0u) << none;
}

}  // namespace
}  // namespace klctl
