// The Sequences window's size in the settings file: read, set in place or
// added, and left out of what a reload compares.
#include <gtest/gtest.h>

#include "controller/tray/window_size.h"

namespace klctl {
namespace {

std::string Show(const std::optional<TWindowSize>& size) {
  return size ? std::to_string(size->Width) + "x" + std::to_string(size->Height) : "none";
}

TEST(WindowSize, ReadFromTheWindowSection) {
  struct TRow {
    std::string Text;
    std::string Size;
  };
  const TRow rows[] = {
      {"", "none"},
      {"[window]\nSequencesSize=640x480\n", "640x480"},
      {"[Window]\r\n  sequencessize = 800X600 \r\n", "800x600"},
      {"\xEF\xBB\xBF[ window ]\nSequencesSize=640x480", "640x480"},
      {"[macros]\nsg=x\n[window]\nSequencesSize=640x480\n[unicode]\nfile=none\n", "640x480"},
      {"[window]\nSequencesSize=200x150\n", "200x150"},
      {"[window]\nSequencesSize=9999x9999\n", "9999x9999"},
      {"[window]\nSequencesSize=199x480\n", "none"},
      {"[window]\nSequencesSize=640x149\n", "none"},
      {"[window]\nSequencesSize=10000x480\n", "none"},
      {"[window]\nSequencesSize=640x99999999999\n", "none"},
      {"[window]\nSequencesSize=640x\n", "none"},
      {"[window]\nSequencesSize=640*480\n", "none"},
      {"[window]\nSequencesSize=-640x480\n", "none"},
      {"[window]\nSequencesSize=640x480x2\n", "none"},
      {"[options]\nSequencesSize=640x480\n", "none"},
      {"[window]\n[options]\nSequencesSize=640x480\n", "none"},
      {"[window]\n;SequencesSize=640x480\n", "none"},
      {"[window]\nSequencesSize=bad\n[window]\nSequencesSize=640x480\n", "none"},  // the first line counts
  };
  for (const TRow& row : rows) EXPECT_EQ(Show(SequencesSizeIn(row.Text)), row.Size) << row.Text;
}

constexpr char kComment[] = "; keyloom.exe keeps the size of its Sequences window here.";

TEST(WindowSize, SetKeepingEveryOtherByte) {
  const std::string c = kComment, added = c + "\n[window]\nSequencesSize=640x480\n";
  const std::string addedCrLf = c + "\r\n[window]\r\nSequencesSize=640x480\r\n";
  struct TRow {
    std::string Text;
    std::string Set;  // with the size 640x480
  };
  const TRow rows[] = {
      {"", added},
      {"[options]\nIgnoreCase=1\n", "[options]\nIgnoreCase=1\n\n" + added},
      {"[options]\nIgnoreCase=1", "[options]\nIgnoreCase=1\n\n" + added},  // no final line end
      {"[options]\nIgnoreCase=1\n\n", "[options]\nIgnoreCase=1\n\n" + added},  // ends with a blank line
      {"[options]\r\nIgnoreCase=1\r\n", "[options]\r\nIgnoreCase=1\r\n\r\n" + addedCrLf},
      {"[options]\nA=1\r\nB=1", "[options]\nA=1\r\nB=1\r\n\r\n" + addedCrLf},  // CRLF when any line has it
      {"\xEF\xBB\xBF[macros]\nsg=\xC3\xA9t\xC3\xA9\n", "\xEF\xBB\xBF[macros]\nsg=\xC3\xA9t\xC3\xA9\n\n" + added},
      {"[macros]\nsg=\xE9t\xE9\n", "[macros]\nsg=\xE9t\xE9\n\n" + added},  // ANSI
      {"[options]\nSequencesSize=1x1\n", "[options]\nSequencesSize=1x1\n\n" + added},
      {"[window]\nSequencesSize=1x1\n[macros]\nsg=x\n", "[window]\nSequencesSize=640x480\n[macros]\nsg=x\n"},
      {"[Window]\r\n  sequencessize = 800x600  \r\n", "[Window]\r\n  sequencessize = 640x480  \r\n"},
      {"[window]\nSequencesSize=\nx=1", "[window]\nSequencesSize=640x480\nx=1"},
      {"[window]\nSequencesSize=640x480", "[window]\nSequencesSize=640x480"},
      {"[window]\n; mine\n[macros]\nsg=x\n", "[window]\nSequencesSize=640x480\n; mine\n[macros]\nsg=x\n"},
      {"[macros]\r\nsg=x\r\n[WINDOW]", "[macros]\r\nsg=x\r\n[WINDOW]\r\nSequencesSize=640x480\r\n"},
  };
  for (const TRow& row : rows) {
    const std::string set = WithSequencesSize(row.Text, {640, 480});
    EXPECT_EQ(set, row.Set) << row.Text;
    EXPECT_EQ(Show(SequencesSizeIn(set)), "640x480") << row.Text;
    EXPECT_EQ(WithSequencesSize(set, {640, 480}), set) << "set twice: " << row.Text;
    EXPECT_EQ(WithoutWindowSection(set), WithoutWindowSection(row.Text)) << "a reload sees a change: " << row.Text;
    const std::string other = WithSequencesSize(set, {1024, 768});
    EXPECT_EQ(Show(SequencesSizeIn(other)), "1024x768") << row.Text;
    EXPECT_EQ(WithoutWindowSection(other), WithoutWindowSection(row.Text)) << row.Text;
  }
}

TEST(WindowSize, WhatAReloadCompares) {
  struct TRow {
    std::string Text;
    std::string Without;
  };
  const TRow rows[] = {
      {"[options]\nA=1\n\n; c\n[window]\nSequencesSize=640x480\n[macros]\nsg=x\n", "[options]\nA=1\n[macros]\nsg=x"},
      {"[options]\nA=1\n; on the macros\n\n[macros]\nsg=x\n", "[options]\nA=1\n; on the macros\n\n[macros]\nsg=x"},
      {"[options]\r\nA=1\r\n\r\n", "[options]\r\nA=1"},
      {"[window]\nx=1\n", ""},
      {"\xEF\xBB\xBF[window]\nx=1\n", "\xEF\xBB\xBF"},
      {"[options]\nbroken\n[window]\n", "[options]\nbroken"},  // a line the reader refuses is no comment
      {"[window]\n[options]\nA=1\n[Window]\nB=2\n[table]\nfile=t.txt\n", "[options]\nA=1\n[table]\nfile=t.txt"},
      {"; mine\n[options]\nA=1", "; mine\n[options]\nA=1"},
  };
  for (const TRow& row : rows) EXPECT_EQ(WithoutWindowSection(row.Text), row.Without) << row.Text;
}

}  // namespace
}  // namespace klctl
