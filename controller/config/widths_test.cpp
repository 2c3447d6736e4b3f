// The width choice of a controller, and the command line of its helper.
#include <gtest/gtest.h>

#include "controller/config/code_page.h"
#include "controller/config/helper_command.h"
#include "controller/config/settings.h"
#include "controller/config/widths.h"

namespace klctl {
namespace {

const char* ChoiceName(TWidths w) { return w == TWidths::wBoth ? "both" : w == TWidths::w32 ? "32" : "64"; }

TEST(Widths, Plan) {
  struct TRow {
    TWidths Choice;
    TWidthFacts Facts;  // own width, system runs the other, helper files found
    bool HookHere, StartHelper, Refused;
    std::string Line;
  };
  const std::string missing64 = "keyloom-helper64.exe or Keyloom64.dll is not in the program's folder";
  const TRow rows[] = {
      // The usual case: keyloom-ctl (32-bit) on 64-bit Windows with every file.
      {TWidths::wBoth, {32, true, true}, true, true, false, ""},
      {TWidths::wBoth, {32, false, true}, true, false, false, "32-bit programs only: this Windows runs no 64-bit programs"},
      {TWidths::wBoth, {32, true, false}, true, false, false, "32-bit programs only: " + missing64},
      {TWidths::w32, {32, true, true}, true, false, false, "32-bit programs only, as chosen"},
      {TWidths::w64, {32, true, true}, false, true, false, "64-bit programs only, as chosen"},
      {TWidths::w64, {32, true, false}, false, false, true, "64-bit programs cannot be served: " + missing64},
      {TWidths::w64, {32, false, true}, false, false, true,
       "64-bit programs cannot be served: this Windows runs no 64-bit programs"},
      // A 64-bit controller serves 32-bit programs through keyloom-helper32.exe.
      {TWidths::wBoth, {64, true, true}, true, true, false, ""},
      {TWidths::wBoth, {64, true, false}, true, false, false,
       "64-bit programs only: keyloom-helper32.exe or Keyloom32.dll is not in the program's folder"},
      {TWidths::w64, {64, true, true}, true, false, false, "64-bit programs only, as chosen"},
      {TWidths::w32, {64, true, true}, false, true, false, "32-bit programs only, as chosen"},
  };
  for (const TRow& row : rows) {
    const TWidthPlan plan = PlanWidths(row.Choice, row.Facts);
    const std::string where = std::string("choice ") + ChoiceName(row.Choice) + ", a " +
                              std::to_string(row.Facts.OwnWidth) + "-bit controller" +
                              (row.Facts.SystemRunsOther ? "" : ", no other width") +
                              (row.Facts.HelperFilesFound ? "" : ", no helper files");
    EXPECT_EQ(plan.HookHere, row.HookHere) << where << ": the own hook";
    EXPECT_EQ(plan.StartHelper, row.StartHelper) << where << ": the helper";
    EXPECT_EQ(plan.Refused, row.Refused) << where << ": refused";
    EXPECT_EQ(plan.Line, row.Line) << where;
  }
}

TEST(Widths, ChoiceInTheSettingsFile) {
  const TSettingsContext context{[](const std::string&) { return std::optional<std::string>(); },
                                 SystemCodePage(1252), ""};
  struct TRow {
    const char* Text;
    std::optional<TWidths> Widths;  // empty: refused
  };
  const TRow rows[] = {
      {"[options]\n", TWidths::wBoth},
      {"[options]\nWidths=both\n", TWidths::wBoth},
      {"[options]\nwidths = 32\n", TWidths::w32},
      {"[options]\nWidths=64\n", TWidths::w64},
      {"[options]\nWidths=Both\n", TWidths::wBoth},
      {"[options]\nWidths=16\n", std::nullopt},
      {"[options]\nWidths=\n", std::nullopt},
  };
  for (const TRow& row : rows) {
    TSettingsResult result = ParseSettings("s.ini", std::string(row.Text) + "[table]\ntext=\n", context);
    if (!row.Widths) {
      EXPECT_FALSE(result.Settings) << row.Text;
      EXPECT_NE(result.Error.What.find("Widths takes both, 32 or 64"), std::string::npos) << result.Error.What;
      continue;
    }
    ASSERT_TRUE(result.Settings) << row.Text << ": " << result.Error.Message();
    EXPECT_EQ(ChoiceName(result.Settings->Widths), std::string(ChoiceName(*row.Widths))) << row.Text;
  }
  EXPECT_FALSE(ParseWidths("3 2"));
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = line.find("\" ");  // after the quoted program
  for (std::size_t start = at + 2; start <= line.size();) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(HelperCommand, RoundTrip) {
  THelperArgs args;
  args.Window = 0x0001A2B4;
  args.Controller = 0x1C;
  args.Ready = 0x20;
  args.Stop = 0xFFFFFFFFull + 8;
  const std::string line = HelperCommandLine("C:\\Program Files\\Keyloom\\keyloom-helper64.exe", args);
  EXPECT_EQ(line.substr(0, line.find("\" ") + 1), "\"C:\\Program Files\\Keyloom\\keyloom-helper64.exe\"");
  std::optional<THelperArgs> back = ParseHelperArgs(Words(line));
  ASSERT_TRUE(back) << line;
  EXPECT_EQ(back->Window, args.Window);
  EXPECT_EQ(back->Controller, args.Controller);
  EXPECT_EQ(back->Ready, args.Ready);
  EXPECT_EQ(back->Stop, args.Stop);
}

TEST(HelperCommand, RefusesAnythingElse) {
  using V = std::vector<std::string>;
  const V good = {"--window", "1A2B", "--controller", "28", "--ready", "32", "--stop", "36"};
  ASSERT_TRUE(ParseHelperArgs(good));
  const V rows[] = {
      {},
      {"--window", "1A2B", "--controller", "28", "--ready", "32"},
      {"--window", "1A2B", "--controller", "28", "--ready", "32", "--stop", "36", "--stop", "36"},
      {"--window", "1A2B", "--controller", "28", "--ready", "32", "--ready", "36"},
      {"--window", "1A2G", "--controller", "28", "--ready", "32", "--stop", "36"},
      {"--window", "123456789", "--controller", "28", "--ready", "32", "--stop", "36"},
      {"--window", "1A2B", "--controller", "-1", "--ready", "32", "--stop", "36"},
      {"--window", "1A2B", "--controller", "", "--ready", "32", "--stop", "36"},
      {"--window", "1A2B", "--parent", "28", "--ready", "32", "--stop", "36"},
  };
  for (const V& row : rows) {
    std::string shown;
    for (const std::string& w : row) shown += w + " ";
    EXPECT_FALSE(ParseHelperArgs(row)) << shown;
  }
  EXPECT_EQ(HelperFailure(heNoHook), "it could not install the keyboard hook (SetKeyboardHook returned 603)");
  EXPECT_EQ(HelperFailure(7), "it ended with exit code 7");
}

}  // namespace
}  // namespace klctl
