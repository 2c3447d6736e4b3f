// The editor of the user's own sequences: the line it writes, the file edited
// in place (every other byte kept), the key field, the conflicts it shows,
// and the list marking the user's sequences and filtering them.
#include <gtest/gtest.h>

#include "controller/config/unicode_table.h"
#include "controller/tray/compose_edit.h"
#include "controller/tray/sequence_list.h"

namespace klctl {
namespace {

const TCodePage kPage = SystemCodePage(1252);

TEST(ComposeEdit, WritesALineThatReadsBack) {
  struct Row {
    const char* keys;
    const char* utf8;
    const char* line;
  } rows[] = {
      {"co", "\xC2\xA9", "<Multi_key> <c> <o> : \"\xC2\xA9\""},
      {"'e", "\xC3\xA9", "<Multi_key> <apostrophe> <e> : \"\xC3\xA9\""},
      {"(1)", "one", "<Multi_key> <parenleft> <1> <parenright> : \"one\""},
      {"^_a~", "x", "<Multi_key> <asciicircum> <underscore> <a> <asciitilde> : \"x\""},
      {"\"\\", "a \"q\" \\", "<Multi_key> <quotedbl> <backslash> : \"a \\\"q\\\" \\\\\""},
      {"09", "", "<Multi_key> <0> <9> : \"\""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ComposeLine(r.keys, r.utf8), r.line) << r.keys;
    // Read back as the settings read the user's file.
    const std::string file = "C:\\u\\compose.txt";
    TReadFile read = [&](const std::string& path) -> std::optional<std::string> {
      if (path == file) return ComposeLine(r.keys, r.utf8) + "\n";
      return std::nullopt;
    };
    TSettingsResult s = ParseSettings("C:\\kl\\set.ini", "", {read, kPage, "", "C:\\u\\", ""});
    ASSERT_TRUE(s.Settings) << s.Error.Text();
    ASSERT_EQ(s.Settings->OwnSequences.size(), 1u) << r.keys;
    EXPECT_EQ(s.Settings->OwnSequences[0].Keys, r.keys);
    EXPECT_EQ(s.Settings->OwnSequences[0].Utf8, r.utf8);
  }
}

TEST(ComposeEdit, EditsTheFileInPlace) {
  const std::string lf = "# mine\n<Multi_key> <a> <a> : \"1\"\n\n<Multi_key> <b> <b> : \"2\"\n";
  const std::string crlf = "# mine\r\n<Multi_key> <a> <a> : \"1\"\r\n<Multi_key> <b> <b> : \"2\"";
  struct Row {
    const char* what;
    std::optional<std::string> got, expected;
  } rows[] = {
      {"added after a last line end", WithLineAdded(lf, "NEW"), lf + "NEW\n"},
      {"added where the last line has none, in the file's own line ends", WithLineAdded(crlf, "NEW"),
       crlf + "\r\nNEW\r\n"},
      {"added to an empty file", WithLineAdded("", "NEW"), std::string("NEW\n")},
      {"a line replaced", WithLineReplaced(lf, 2, "NEW"), "# mine\nNEW\n\n<Multi_key> <b> <b> : \"2\"\n"},
      {"a line replaced, its CRLF kept", WithLineReplaced(crlf, 2, "NEW"), "# mine\r\nNEW\r\n<Multi_key> <b> <b> : \"2\""},
      {"the last line replaced, without a line end", WithLineReplaced(crlf, 3, "NEW"),
       "# mine\r\n<Multi_key> <a> <a> : \"1\"\r\nNEW"},
      {"a line removed with its end", WithoutLine(lf, 2), "# mine\n\n<Multi_key> <b> <b> : \"2\"\n"},
      {"the last line removed", WithoutLine(crlf, 3), "# mine\r\n<Multi_key> <a> <a> : \"1\"\r\n"},
      {"no such line", WithLineReplaced(lf, 5, "NEW"), std::nullopt},
      {"no line 0", WithoutLine(lf, 0), std::nullopt},
      {"nothing to remove in an empty file", WithoutLine("", 1), std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
}

TEST(ComposeEdit, TheKeyField) {
  struct Row {
    const char* typed;
    std::optional<std::string> keys;
  } rows[] = {
      {"co", "co"}, {"c o", "co"}, {" ( 1 ) ", "(1)"}, {"^_ab", "^_ab"},
      {"c", std::nullopt}, {"abcde", std::nullopt}, {"", std::nullopt}, {"\xC3\xA9" "e", std::nullopt},
  };
  for (const Row& r : rows) {
    std::string error;
    EXPECT_EQ(KeysOfField(r.typed, error), r.keys) << r.typed;
    EXPECT_EQ(error.empty(), r.keys.has_value()) << r.typed;
  }
}

TSettings Mine() {
  TSettings s;
  s.Table = "e'\xE9";
  s.Macros = {{"qw", "M"}};
  s.OwnComposeFile = "C:\\u\\compose.txt";
  s.OwnSequences = {{"hi", "hello", s.OwnComposeFile, 1}, {"^_", "\xE2\x80\xBE", s.OwnComposeFile, 2}};
  s.UnicodeTableLines = {{"co", 0x01D2, 2}, {"^_a", 0x00AA, 4}};
  s.Disabled = {"zz"};
  return s;
}

TEST(ComposeEdit, ShowsTheConflictsBeforeItIsSaved) {
  struct Row {
    const char* keys;
    int editedLine;
    std::vector<std::string> conflicts;
  } rows[] = {
      {"xy", 0, {}},
      {"hi", 0, {"Your h i on line 1 (hello) is in the way: the later line wins."}},
      {"hi", 1, {}},
      {"hi!", 0, {"Your h i on line 1 (hello) is in the way: the later line wins."}},
      {"co", 0, {"Keyloom's c o (\xC7\x92) gives way to it."}},
      {"^_a", 2, {"Keyloom's ^ _ a (\xC2\xAA) gives way to it."}},
      {"e'", 0, {"Keyloom's e ' (\xC3\xA9) gives way to it."}},
      {"e'x", 0, {"Never reached: the translation table types \xC3\xA9 for its first two keys."}},
      {"dd", 0, {"Never reached: its first two keys are the command D D."}},
      {"qwe", 0, {"Never reached: its first two keys play a macro."}},
      {"0x", 0, {}},
      {"0x1", 0, {"Never reached: its first two keys start a character by its code point."}},
      {"zz", 0, {"Turned off by Disabled= in the settings."}},
  };
  const TSettings settings = Mine();
  for (const Row& r : rows) EXPECT_EQ(ConflictsOf(settings, kPage, r.keys, r.editedLine), r.conflicts) << r.keys;
}

TEST(ComposeEdit, TheListMarksTheUsersSequencesAndShowsThemAlone) {
  TSettings settings = Mine();
  settings.OwnSequences.push_back({"e'", "\xC3\xAB", settings.OwnComposeFile, 3});  // the table takes e '
  settings.OwnSequences.push_back({"zq", "", settings.OwnComposeFile, 4});
  settings.OwnSequences.push_back({"xc", "x", "C:\\Users\\ana\\.XCompose", 1});
  for (const TUserSequence& s : settings.OwnSequences) {
    const std::vector<TUnicodeEntry> r = UnicodeRecords(s.Keys, s.Utf8.empty() ? "-" : s.Utf8);
    if (s.Keys != "zq") settings.Unicode.insert(settings.Unicode.end(), r.begin(), r.end());
  }
  const std::vector<TSequenceRow> rows = SequenceRows(settings, kPage);
  std::vector<std::string> own;
  for (std::size_t i : SearchRows(rows, "", true))
    own.push_back(rows[i].Keys + " -> " + rows[i].Types + " | " + rows[i].What + " | line " + std::to_string(rows[i].OwnLine));
  EXPECT_EQ(own, (std::vector<std::string>{
                     "^ _ -> \xE2\x80\xBE | your own | line 2",
                     "h i -> hello | your own | line 1",
                     "x c -> x | your own | line 0",
                     "e ' -> \xC3\xAB | your own, not reached: something before it takes its keys | line 3",
                     "z q ->  | your own, turned off | line 4",
                 }));
  EXPECT_EQ(SearchRows(rows, "hello", true).size(), 1u) << "the search and the filter together";
  EXPECT_GT(SearchRows(rows, "", false).size(), own.size());
}

}  // namespace
}  // namespace klctl
