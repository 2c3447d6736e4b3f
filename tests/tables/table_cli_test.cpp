// keyloom-table as a user runs it: exit statuses, the lines it prints, and
// that a table is written whole or not at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/unicode_block.h"
#include "controller/config/whole_file.h"

namespace kl::table {
namespace {

namespace fs = std::filesystem;
// The tests append "/name" to this directory themselves, and the checks on error lines expect the
// tool to print the path just as it was given.
const std::string kFixtures = KEYLOOM_COMPOSE_FIXTURES;

// What one run of the tool left behind. Status stays -1 when no exit status could be had, a value
// no test expects.
struct TRun {
  int Status = -1;
  std::string Out, Err;
};

class TableCli : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::path(::testing::TempDir()) / ("keyloom-table-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left; a directory that does not
    // exist is no error here.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  // The bytes are written in binary mode, so line ends and code page bytes reach the tool
  // unchanged. A failed ASSERT_NE leaves only this helper, not the test that called it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string Read(const std::string& name) const {
    std::string error;
    return klctl::ReadWholeFile(Path(name), &error).value_or("(unreadable: " + error + ")");
  }

  // Runs the tool through the shell. The arguments are pasted in as they are, so callers quote
  // their paths, and environment must end in a space to stand apart from the command. Each call
  // overwrites the files out and err, but the returned TRun holds copies.
  TRun Tool(const std::string& arguments, const std::string& environment = "") const {
    std::string command = environment + "'" + KEYLOOM_TABLE_TOOL + "' " + arguments + " >'" + Path("out") + "' 2>'" +
                          Path("err") + "'";
    int raw = std::system(command.c_str());
    TRun r;
    // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512,
    // so it has to be unpacked before it is compared.
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = Read("out");
    r.Err = Read("err");
    return r;
  }

  // Keeps the shell from splitting or expanding a path. The string must not contain a single
  // quote, which would end the quoting early.
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }

  fs::path Dir;
};

// A macro, so that a failure is reported at the line of the test. Its arguments are evaluated
// again for the failure message, so they should have no side effects.
#define EXPECT_HAS(text, part) EXPECT_NE((text).find(part), std::string::npos) << "missing: " << (part) << "\nin:\n" << (text)

// Notes alone leave the status at 0: --reversed yields one for each of the two entries. The line
// end after the second entry does not count as a third.
TEST_F(TableCli, CheckExitsZeroOnACleanTable) {
  Write("clean.txt", "oc\xA9" "ae\xE6\n");
  TRun r = Tool("check " + Quote(Path("clean.txt")) + " --reversed");
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_HAS(r.Out, "clean.txt:1:1: note: entry 1 'o' 'c' -> '\xC2\xA9' (0xA9): also reached, only through a variant of "
                    "its pair, by 'c' 'o' (reversed)\n");
  EXPECT_HAS(r.Out, "clean.txt: 2 entries, 0 problems, 2 notes (--reversed)\n");
}

// Places are printed as line:column counted from 1, so the entry at offset 6 appears as 1:7. A
// problem has no label after its place, while a note is marked "note:".
TEST_F(TableCli, CheckExitsOneAndSaysWhereOnProblems) {
  TRun r = Tool("check " + Quote(kFixtures + "/shadowed-table.txt"));
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_HAS(r.Out, "shadowed-table.txt:1:7: entry 3 'b' 'X' -> 'Z': the pair gives 'c' instead, from its first "
                    "occurrence at offset 1 (entry 1's second key and result), so no pair reaches this entry\n");
  EXPECT_HAS(r.Out, "shadowed-table.txt: 3 entries, 1 problem, 3 notes (plain lookup)\n");
}

// Status 2 means the tool could not do its work, as opposed to 1, which says that it ran and found
// problems.
TEST_F(TableCli, UnreadableInputAndWrongArgumentsExitTwo) {
  struct Row {
    std::string Arguments, Says;
  };
  // No test writes an a.txt, so the rows naming it also require that wrong arguments are reported
  // ahead of a file that cannot be read. In the last row the first file exists, which pins the
  // failure on the one given to --table.
  const std::vector<Row> rows = {
      {"check " + Quote(Path("missing.txt")), "keyloom-table: cannot read " + Path("missing.txt") +
                                                  ": No such file or directory\n"},
      {"check " + Quote(Dir.string()), "Is a directory"},
      {"", "keyloom-table: no command\nusage:"},
      {"check", "a command and one file are expected"},
      {"check a.txt --max 30", "check takes no --max, --output, --no-ascii-results or --locale"},
      {"check a.txt --codepage 437", "--codepage takes 874 or 1250 to 1258, not 437"},
      {"check a.txt --codepage", "--codepage needs a value"},
      {"from-compose a --locale pl_PL.UTF-8", "--locale stands in place of the Compose file"},
      {"from-compose --locale xx_XX.UTF-8", "names no Compose file for the locale xx_XX.UTF-8"},
      {"check a.txt --sideways", "unknown option --sideways"},
      {"from-compose a --max 2000", "--max takes a number of characters from 3 to 1023"},
      {"translate a.txt", "unknown command translate"},
      {"from-compose " + Quote(Path("missing.compose")), "cannot read the file: No such file or directory"},
      {"check a.txt --table b.txt", "--table and --macro go with --unicode"},
      {"check --unicode a.txt --macro abc", "--macro takes a key of two characters"},
      {"from-compose --unicode a --max 30", "--unicode takes no --max or --no-ascii-results"},
      {"check --unicode " + Quote(kFixtures + "/pairs.compose") + " --table " + Quote(Path("missing.txt")),
       "cannot read " + Path("missing.txt")},
  };
  for (const Row& row : rows) {
    TRun r = Tool(row.Arguments);
    EXPECT_EQ(r.Status, 2) << "keyloom-table " << row.Arguments << "\n" << r.Err;
    EXPECT_HAS(r.Err, row.Says);
  }
}

// Bad lines raise the status to 1 but do not stop the run: the good sequences around them still
// reach the table.
TEST_F(TableCli, FromComposeReportsBadLinesAndStillWritesTheTableWhole) {
  TRun r = Tool("from-compose " + Quote(kFixtures + "/malformed.compose") + " --output " + Quote(Path("table.txt")));
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_HAS(r.Err, kFixtures + "/malformed.compose:2: expected '<keysym>' or ':'\n");
  EXPECT_HAS(r.Err, kFixtures + "/malformed.compose:7: the result string is not UTF-8: a UTF-8 character truncated "
                                "at its end\n");
  EXPECT_HAS(r.Err, "read 4 sequences from 1 file, 4 of them the compose key and two more keys\n");
  EXPECT_HAS(r.Err, "kept 3 in 3 entries (9 characters of at most 1023)\n");
  // Three entries of three bytes are the 9 characters reported above; comparing the whole file
  // also shows that no line end is added.
  EXPECT_EQ(Read("table.txt"), "cc\xE7" "kk\xE9" "yy\xFF");
}

// The output file exists beforehand with known contents, so the test can tell an untouched file
// from one that was emptied or replaced.
TEST_F(TableCli, FromComposeWritesNothingWhenItCannotReadItsInput) {
  Write("table.txt", "earlier");
  TRun r = Tool("from-compose " + Quote(Path("missing.compose")) + " --output " + Quote(Path("table.txt")));
  EXPECT_EQ(r.Status, 2) << r.Err;
  EXPECT_EQ(Read("table.txt"), "earlier");
  EXPECT_EQ(r.Out, "");
  int files = 0;
  // Counts what is in the directory apart from the two capture files. Only table.txt should
  // remain, so a leftover temporary file would make it 2.
  for (const auto& entry : fs::directory_iterator(Dir)) files += entry.path().filename() != "out" &&
                                                                 entry.path().filename() != "err";
  EXPECT_EQ(files, 1) << "no half-written file is left behind";
}

// A maximum of 9 characters leaves room for three entries. The numbers must add up: 3 kept, 6
// dropped for want of room and 0 in conflict are the 9 that qualified. Without --output the table
// itself goes to standard output and the counts to standard error.
TEST_F(TableCli, FromComposeCountsWhatItReadQualifiedAndKept) {
  TRun r = Tool("from-compose " + Quote(kFixtures + "/pairs.compose") + " --max 9");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "oc\xA9" "ae\xE6" "ss\xDF");
  EXPECT_HAS(r.Err, "read 20 sequences from 1 file, 17 of them the compose key and two more keys\nqualified 9:\n");
  EXPECT_HAS(r.Err, "  not qualified, a result outside Windows-1252: 2\n");
  EXPECT_HAS(r.Err, "kept 3 in 3 entries (9 characters of at most 9); dropped 6 for want of room, 0 in conflict\n");
}

TEST_F(TableCli, UnicodeTablesFromComposeAndChecked) {
  TRun r = Tool("from-compose --unicode " + Quote(kFixtures + "/pairs.compose") + " --output " +
                Quote(Path("unicode.txt")));
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The leading line break ties the match to the start of a line, so the keys cannot be the tail
  // of a longer sequence.
  EXPECT_HAS(Read("unicode.txt"), "\nL= U+20A4 \xE2\x82\xA4 LIRA SIGN\n");
  EXPECT_HAS(Read("unicode.txt"), "\n\"ab U+0058 X LATIN CAPITAL LETTER X\n");
  EXPECT_HAS(r.Err, "wrote 12 entries (at most " + std::to_string(kUnicodeCapacity) +
                        "): 11 of two keys, 1 of three, 0 of four\n");

  // One pair agrees with the Unicode table and one differs: 'o' 'c' gives the same character and
  // earns a note, while 'L' '=' gives 0xA3 instead of U+20A4, so the Unicode entry never resolves
  // and counts as a problem.
  Write("latin.txt", "oc\xA9" "L=\xA3");
  r = Tool("check --unicode " + Quote(Path("unicode.txt")) + " --table " + Quote(Path("latin.txt")));
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_HAS(r.Out, "unicode.txt:2:1: note: entry 'o' 'c' -> U+00A9 '\xC2\xA9' COPYRIGHT SIGN: " + Path("latin.txt") +
                        " gives the pair the same character, '\xC2\xA9' (0xA9)\n");
  EXPECT_HAS(r.Out, "unicode.txt:8:1: entry 'L' '=' -> U+20A4 '\xE2\x82\xA4' LIRA SIGN: " + Path("latin.txt") +
                        " gives the pair '\xC2\xA3' (0xA3) instead, so it never resolves\n");
  EXPECT_HAS(r.Out, "unicode.txt: 12 entries, 1 problem, 1 note (plain lookup)\n");

  // --macro may be repeated, and the two keys given here make two problems. Without --table the
  // note about the shared character is gone.
  r = Tool("check --unicode " + Quote(Path("unicode.txt")) + " --macro ae --macro 12");
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_HAS(r.Out, "unicode.txt: 12 entries, 2 problems, 0 notes (plain lookup)\n");

  // A table of another code page, read in that page.
  Write("l.txt", "l/\xB3");
  // An entry needs only its keys and code point; the character and its name may be left out. Byte
  // 0xB3 is U+0142 in Windows-1250 but U+00B3 in Windows-1252, so the two tables agree only if
  // --codepage is honoured.
  Write("unicode-l.txt", "l/ U+0142\n");
  r = Tool("check --unicode " + Quote(Path("unicode-l.txt")) + " --table " + Quote(Path("l.txt")) + " --codepage 1250");
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_HAS(r.Out, "gives the pair the same character, '\xC5\x82' (0xB3)\n");
}

// The same two entries are given once in UTF-8 and once in Windows-1250 and must both count as 2
// entries without problems. The byte order mark must not be taken for keys, so that file has 1
// entry.
TEST_F(TableCli, CheckReadsATableInItsCodePageOrInUtf8) {
  Write("pl-utf8.txt", "l/\xC5\x82" "z.\xC5\xBC\n");         // ł ż in UTF-8
  Write("pl-ansi.txt", "l/\xB3" "z.\xBF");                     // the same in Windows-1250
  Write("pl-mark.txt", "\xEF\xBB\xBF" "l/\xC5\x82");            // with a byte order mark
  // The bad result is the sixth byte, hence column 6 in the expected line.
  Write("ru.txt", "<<\xAB" "ab\x98");                            // 0x98 is no character of Windows-1251
  struct Row {
    std::string Arguments;
    int Status;
    std::string Says;
  };
  // A row looks for one piece of output, so the Windows-1250 file is run twice with the same
  // options, once for the summary and once for the note. Without --codepage the tool assumes 1252,
  // which has no byte for U+0142.
  const std::vector<Row> rows = {
      {"check " + Quote(Path("pl-utf8.txt")) + " --codepage 1250", 0,
       "pl-utf8.txt: 2 entries, 0 problems, 0 notes (plain lookup, Windows-1250)\n"},
      {"check " + Quote(Path("pl-ansi.txt")) + " --codepage 1250 --reversed", 0,
       "pl-ansi.txt: 2 entries, 0 problems, 2 notes (--reversed, Windows-1250)\n"},
      {"check " + Quote(Path("pl-mark.txt")) + " --codepage 1250", 0, "1 entry, 0 problems"},
      {"check " + Quote(Path("pl-utf8.txt")), 1,
       "pl-utf8.txt:1:3: the character '\xC5\x82' (U+0142) has no byte in code page 1252 (Windows-1252)\n"},
      {"check " + Quote(Path("ru.txt")) + " --codepage 1251", 1,
       "ru.txt:1:6: entry 2 'a' 'b' -> 0x98: the result 0x98 is no character of Windows-1251\n"},
      {"check " + Quote(Path("pl-ansi.txt")) + " --codepage 1250 --reversed", 0,
       "pl-ansi.txt:1:1: note: entry 1 'l' '/' -> '\xC5\x82' (0xB3): also reached, only through a variant of its "
       "pair, by '/' 'l' (reversed)\n"},
  };
  for (const Row& row : rows) {
    TRun r = Tool(row.Arguments);
    EXPECT_EQ(r.Status, row.Status) << "keyloom-table " << row.Arguments << "\n" << r.Out << r.Err;
    EXPECT_HAS(r.Out, row.Says);
  }
}

TEST_F(TableCli, FromComposeConvertsToTheCodePageAndTakesALocalesFile) {
  TRun r = Tool("from-compose " + Quote(kFixtures + "/pairs.compose") + " --codepage 1250");
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Two of the 9 entries that qualify for Windows-1252 fall away here, which leaves 7 and raises
  // the results outside the code page from 2 to 4. Both orders of the quote and 'e' stay, since a
  // plain lookup treats them as different pairs.
  EXPECT_EQ(r.Out, "oc\xA9" "ss\xDF" "'e\xE9" "--\xAD" "CE\x80" "e'\xE9" "AT@") << "no \xC3\xA6 or \xC2\xBD in Windows-1250";
  EXPECT_HAS(r.Err, "  not qualified, a result outside Windows-1250: 4\n");

  // XLOCALEDIR is the variable by which libX11 finds its locale directory. Pointing it at the
  // fixtures makes the result independent of the machine, and lets xx_XX.UTF-8 succeed here
  // although it is refused where the variable is not set.
  const std::string system = "XLOCALEDIR=" + Quote(kFixtures + "/system") + " ";
  r = Tool("from-compose --locale xx_XX.UTF-8", system);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "nn\xF1");
  // This locale is not listed in the fixture's compose.dir, so the directory is found but the
  // lookup fails, which counts as unusable input.
  r = Tool("from-compose --locale yy_YY.UTF-8", system);
  EXPECT_EQ(r.Status, 2);
  EXPECT_HAS(r.Err, "system/compose.dir names no Compose file for the locale yy_YY.UTF-8\n");
}

}  // namespace
}  // namespace kl::table
