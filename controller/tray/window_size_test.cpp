// The Sequences window's size: read from its own file, written there, and
// taken out of the settings file where an older keyloom.exe had kept it.
#include <gtest/gtest.h>

#include "controller/tray/window_size.h"

namespace klctl {
namespace {

std::string Show(const std::optional<TWindowSize>& size) {
  return size ? std::to_string(size->Width) + "x" + std::to_string(size->Height) : "none";
}

TEST(WindowSize, ReadFromItsFile) {
  struct TRow {
    std::string Text;
    std::string Size;
  };
  const TRow rows[] = {
      {"", "none"},
      {"SequencesSize=640x480\n", "640x480"},
      {"; a comment\r\n  sequencessize = 800X600 \r\n", "800x600"},
      {"\xEF\xBB\xBFSequencesSize=640x480", "640x480"},
      {"SequencesSize=200x150\n", "200x150"},
      {"SequencesSize=9999x9999\n", "9999x9999"},
      {"SequencesSize=199x480\n", "none"},
      {"SequencesSize=640x149\n", "none"},
      {"SequencesSize=10000x480\n", "none"},
      {"SequencesSize=640x99999999999\n", "none"},
      {"SequencesSize=640x\n", "none"},
      {"SequencesSize=640*480\n", "none"},
      {"SequencesSize=-640x480\n", "none"},
      {"SequencesSize=640x480x2\n", "none"},
      {";SequencesSize=640x480\n", "none"},
      {"SequencesSize=bad\nSequencesSize=640x480\n", "none"},  // the first line counts
  };
  for (const TRow& row : rows) EXPECT_EQ(Show(SizeIn(row.Text)), row.Size) << row.Text;
  for (TWindowSize size : {TWindowSize{640, 480}, TWindowSize{200, 150}, TWindowSize{9999, 9999}})
    EXPECT_EQ(SizeIn(SizeFileText(size)), size) << SizeFileText(size);
}

TEST(WindowSize, BesideTheSettings) {
  EXPECT_EQ(WindowSizePath("C:\\Users\\a\\AppData\\Roaming\\Keyloom\\keyloom.ini"),
            "C:\\Users\\a\\AppData\\Roaming\\Keyloom\\window-size.txt");
  EXPECT_EQ(WindowSizePath("keyloom.ini"), "window-size.txt");
}

// What an older keyloom.exe appended (WithSequencesSize, then): one blank
// line unless the file ended with one, its comment, the section.
constexpr char kOld[] = "\n; keyloom.exe keeps the size of its Sequences window here.\n[window]\nSequencesSize=640x480\n";
constexpr char kOldCrLf[] =
    "\r\n; keyloom.exe keeps the size of its Sequences window here.\r\n[window]\r\nSequencesSize=640x480\r\n";

TEST(WindowSize, TakenOutOfTheSettings) {
  struct TRow {
    std::string What;
    std::string Text;
    std::string Size;      // "no section": nothing to take out
    std::string Settings;  // what stays
  };
  const TRow rows[] = {
      {"appended", std::string("[options]\nIgnoreCase=1\n") + kOld, "640x480", "[options]\nIgnoreCase=1\n"},
      {"appended with CRLF", std::string("[options]\r\nIgnoreCase=1\r\n") + kOldCrLf, "640x480", "[options]\r\nIgnoreCase=1\r\n"},
      {"appended to a file that ended with a blank line", std::string("[macros]\nsg=x\n\n") + (kOld + 1), "640x480",
       "[macros]\nsg=x\n"},
      {"UTF-8 with its mark", std::string("\xEF\xBB\xBF[macros]\nsg=\xC3\xA9\n") + kOld, "640x480",
       "\xEF\xBB\xBF[macros]\nsg=\xC3\xA9\n"},
      {"in the middle", "[options]\nA=1\n[window]\nSequencesSize=700x500\n[macros]\nsg=x\n", "700x500",
       "[options]\nA=1\n[macros]\nsg=x\n"},
      {"a comment of the user's stays", "[window]\n; mine\nSequencesSize=700x500\n[macros]\nsg=x", "700x500",
       "; mine\n[macros]\nsg=x"},
      {"a size that is no kept one", "[window]\nSequencesSize=1x1\n", "none", ""},
      {"the first of two", "[Window]\n  sequencessize = 800x600 \n[window]\nSequencesSize=640x480\n", "800x600", ""},
      // The user's macro after the section: the header stays, so that the
      // reader says where the line is.
      {"a line of the user's after it", std::string("[macros]\nsg=x\n") + kOld + "qq=y\n", "640x480",
       "[macros]\nsg=x\n\n; keyloom.exe keeps the size of its Sequences window here.\n[window]\nqq=y\n"},
      {"no section", "[options]\nA=1\n", "no section", ""},
      {"a size outside [window]", "[options]\nSequencesSize=640x480\n", "no section", ""},
      {"an empty [window]", "[window]\n", "no section", ""},
  };
  for (const TRow& row : rows) {
    const std::optional<TMovedSize> moved = WithoutOldWindowSize(row.Text);
    if (row.Size == "no section") {
      EXPECT_FALSE(moved) << row.What;
      continue;
    }
    ASSERT_TRUE(moved) << row.What;
    EXPECT_EQ(Show(moved->Size), row.Size) << row.What;
    EXPECT_EQ(moved->Settings, row.Settings) << row.What;
    EXPECT_FALSE(WithoutOldWindowSize(moved->Settings)) << "taken out twice: " << row.What;
  }
}

}  // namespace
}  // namespace klctl
