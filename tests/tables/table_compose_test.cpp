// Reading Compose files and picking the sequences a table can hold: small
// fixtures, each with the pairs that must come out, the lines that must be
// reported, and the reasons the other sequences do not qualify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/compose_file.h"
#include "tools/keyloom-table/generator.h"

namespace kl::table {
namespace {

// The folder comes in as a build definition and has no trailing slash, so each use below adds the
// "/" itself.
const std::string kFixtures = KEYLOOM_COMPOSE_FIXTURES;

// A candidate as "<first><second> <result in UTF-8> line N".
std::string Show(const TCandidate& c) {
  return std::string{static_cast<char>(c.First), static_cast<char>(c.Second)} + " " + klctl::SystemCodePage(1252).ToUtf8(c.Result) +
         " line " + std::to_string(c.Line);
}

std::string ShowAll(const std::vector<TCandidate>& candidates) {
  std::string all;
  for (const TCandidate& c : candidates) all += "  " + Show(c) + "\n";
  return all;
}

std::string ShowAll(const std::vector<TDiagnostic>& diagnostics) {
  // Paths are cut after the last slash, so messages do not depend on where the fixtures lie. For a
  // path without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string all;
  for (const TDiagnostic& d : diagnostics)
    all += "  " + d.File.substr(d.File.rfind('/') + 1) + ":" + std::to_string(d.Line) + ": " + d.Reason + "\n";
  return all;
}

// One expected diagnostic. File and Line must match exactly; Says need only occur somewhere in the
// reason.
struct Reported {
  const char* File;  // the file's name, without its folder
  int Line;
  const char* Says;
};

struct ComposeRow {
  const char* Fixture;
  std::vector<std::string> Candidates;  // in reading order, as Show writes them
  std::vector<Reported> Diagnostics;    // in reading order
  // Reason to number of sequences turned away for it. The whole map is compared, so a new reason
  // or a changed wording fails the row as well as a wrong count.
  std::map<std::string, int> Rejected;
  // Lines that are reported do not count as read: malformed.compose expects 4 sequences, its three
  // candidates and the one rejected result, beside nine diagnostics.
  int SequencesRead, Replaced, Files;
};

const std::vector<ComposeRow>& Rows() {
  static const std::vector<ComposeRow> rows = {
      {"pairs.compose",
       {"oc © line 2", "ae æ line 3", "ss ß line 4", "'e é line 5", "e' é line 6", "-- \xC2\xAD line 12",
        "CE € line 15", "12 ½ line 16", "AT @ line 21"},
       {},
       {{"a key that types no ASCII character", 1},
        {"the space bar, which cancels a sequence", 1},
        {"the same two characters as an earlier sequence (other keysyms)", 1},
        {"a result outside Windows-1252", 2},
        {"a result of more than one character", 1},
        {"the pair of a built-in command", 1},
        {"an event with modifiers", 1}},
       20, 0, 1},
      {"override.compose", {"oo ° line 4", "rr ® line 9"}, {}, {}, 7, 3, 1},
      {"with-include.compose",
       {"oe œ line 1", "OE Œ line 1", "nn ñ line 1", "aa â line 5"},
       {},
       {},
       5, 1, 4},
      {"loop.compose",
       {"ll ø line 1"},
       {{"loop.compose", 2, "includes nested more than 5 deep (an include loop?)"}},
       {},
       6, 5, 6},
      {"missing-include.compose",
       {"mu µ line 2"},
       {{"missing-include.compose", 1, "does-not-exist.compose\": No such file or directory"}},
       {},
       1, 0, 1},
      {"malformed.compose",
       {"cc ç line 5", "kk é line 12", "yy ÿ line 14"},
       {{"malformed.compose", 2, "expected '<keysym>' or ':'"},
        {"malformed.compose", 4, "unknown keysym name \"no_such_keysym\""},
        {"malformed.compose", 6, "a keysym name without its closing '>'"},
        {"malformed.compose", 7, "the result string is not UTF-8: a UTF-8 character truncated at its end"},
        {"malformed.compose", 8, "a string without its closing quote"},
        {"malformed.compose", 9, "a NUL byte: this is no text"},
        {"malformed.compose", 10, "unknown keysym name \"no_such_result\" as the result"},
        {"malformed.compose", 11, "the result string is not UTF-8: a UTF-8 character truncated at its end"},
        {"malformed.compose", 13, "include is not followed by a quoted path"}},
       {{"a result outside Windows-1252", 1}},
       4, 0, 1},
      {"not-text.compose",
       {},
       {{"not-text.compose", 1, "a NUL byte: this is no text"},
        {"not-text.compose", 2, "the control character 0x0B: this is no text"},
        {"not-text.compose", 3, "the control character 0x0B: this is no text"}},
       {},
       0, 0, 1},
  };
  return rows;
}

class TableComposeFiles : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so both variables are set before ReadComposeFile expands
  // an include path.
  void SetUp() override {
    // What %H and %S stand for in the include fixtures.
    setenv("HOME", (kFixtures + "/home").c_str(), 1);
    // The last argument 1 overwrites a value already in the environment; without it a machine's
    // own settings would decide which files the includes find.
    setenv("XLOCALEDIR", (kFixtures + "/system").c_str(), 1);
  }
};

// Takes each fixture through the two steps, ReadComposeFile and then Qualify, and checks what both
// of them counted and reported. The context text holds all candidates and diagnostics, so one
// failure message shows the full outcome of the row.
TEST_F(TableComposeFiles, GiveTheirTwoKeySequencesAndReportWhatTheyCannotRead) {
  for (const ComposeRow& row : Rows()) {
    TComposeFile file = ReadComposeFile(kFixtures + "/" + row.Fixture);
    TQualified q = Qualify(file);
    std::string context = std::string(row.Fixture) + " gave the candidates\n" + ShowAll(q.Candidates) +
                          "and reported\n" + ShowAll(file.Diagnostics);
    // Readable concerns the file as a whole: malformed.compose and not-text.compose must be
    // readable too, although lines in them are reported.
    EXPECT_TRUE(file.Readable) << context;

    std::vector<std::string> got;
    for (const TCandidate& c : q.Candidates) got.push_back(Show(c));
    // Compares as a list, so the candidates must also come in reading order.
    EXPECT_EQ(got, row.Candidates) << context;

    // The loop below indexes both lists with the same i, so unequal sizes must end the test here.
    ASSERT_EQ(file.Diagnostics.size(), row.Diagnostics.size()) << context;
    for (std::size_t i = 0; i < row.Diagnostics.size(); ++i) {
      const TDiagnostic& d = file.Diagnostics[i];
      EXPECT_EQ(d.File.substr(d.File.rfind('/') + 1), row.Diagnostics[i].File) << context << "report " << i + 1;
      EXPECT_EQ(d.Line, row.Diagnostics[i].Line) << context << "report " << i + 1;
      EXPECT_NE(d.Reason.find(row.Diagnostics[i].Says), std::string::npos)
          << context << "report " << i + 1 << " should say: " << row.Diagnostics[i].Says;
    }
    EXPECT_EQ(q.Rejected, row.Rejected) << context;
    EXPECT_EQ(file.SequencesRead, row.SequencesRead) << context;
    EXPECT_EQ(file.Replaced, row.Replaced) << context;
    EXPECT_EQ(file.Files, row.Files) << context;
  }
}

TEST_F(TableComposeFiles, AnUnreadableFileIsNoTable) {
  TComposeFile file = ReadComposeFile(kFixtures + "/no-such.compose");
  EXPECT_FALSE(file.Readable);
  // Ends the test before Diagnostics[0] is read from an empty list.
  ASSERT_EQ(file.Diagnostics.size(), 1u);
  EXPECT_NE(file.Diagnostics[0].Reason.find("cannot read the file"), std::string::npos) << file.Diagnostics[0].Reason;
}

TEST_F(TableComposeFiles, AsciiResultsCanBeLeftOut) {
  TQualified q = Qualify(ReadComposeFile(kFixtures + "/pairs.compose"), {false});
  for (const TCandidate& c : q.Candidates) EXPECT_GE(c.Result, 0x80) << Show(c);
  // Reading a missing key through [] inserts 0, so a reason that was not used fails the
  // comparison. The one expected here is "AT @", the sole ASCII result among the candidates of
  // pairs.compose.
  EXPECT_EQ(q.Rejected["an ASCII result (--no-ascii-results)"], 1);
}

}  // namespace
}  // namespace kl::table
