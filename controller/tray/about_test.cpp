// About in words: which libraries serve which programs, where the
// characters come from, where the settings are.
#include <gtest/gtest.h>

#include "controller/tray/about.h"

namespace klctl {
namespace {

TEST(About, SaysWhichProgramsAreServed) {
  struct TRow {
    TWidths Choice;
    int Own;
    bool SystemRunsOther, HelperFound;
    const char* Says;
  };
  const TRow rows[] = {
      {TWidths::wBoth, 32, true, true,
       "works in 32-bit and 64-bit programs: Keyloom32.dll serves the 32-bit ones and Keyloom64.dll the 64-bit ones."},
      {TWidths::wBoth, 64, true, true, "Keyloom32.dll serves the 32-bit ones and Keyloom64.dll the 64-bit ones."},
      {TWidths::wBoth, 32, false, false, "works in 32-bit programs, the only ones this Windows runs: Keyloom32.dll"},
      {TWidths::wBoth, 32, true, false,
       "works in 32-bit programs only: keyloom-helper64.exe or Keyloom64.dll is missing from the program's folder, "
       "so 64-bit programs are not served."},
      {TWidths::w32, 32, true, true, "works in 32-bit programs only, as the settings choose (Widths=): Keyloom32.dll"},
      {TWidths::w64, 32, true, true,
       "works in 64-bit programs only, as the settings choose (Widths=): Keyloom64.dll serves them, through "
       "keyloom-helper64.exe."},
      {TWidths::w64, 32, true, false, "works in no program: 64-bit programs were chosen"},
  };
  for (const TRow& row : rows) {
    TAboutFacts facts;
    facts.Choice = row.Choice;
    facts.Widths = {row.Own, row.SystemRunsOther, row.HelperFound};
    const std::string body = AboutOf(facts).Body;
    EXPECT_NE(body.find(row.Says), std::string::npos) << body;
  }
}

TEST(About, SaysWhereTheCharactersComeFrom) {
  TSettings bundled;
  bundled.TableBundled = true;
  bundled.TableFile = "C:\\Keyloom\\default-1250.txt";
  bundled.UnicodeFile = "C:\\Keyloom\\unicode-default.txt";
  bundled.UnicodeBundled = true;
  bundled.Unicode.resize(934);
  bundled.UnicodeEntries = 934;
  TSettings own;
  own.TableFile = "C:\\me\\mine.txt";
  own.UnicodeFile = "C:\\me\\uni.txt";
  own.Unicode.resize(3);
  own.UnicodeEntries = 3;
  TSettings inline_;
  inline_.Table = "e'\xE9";
  const TSettings none;
  struct TRow {
    const TSettings* Settings;
    unsigned Page;
    std::vector<std::string> Says;
  };
  const TRow rows[] = {
      {&bundled, 1250,
       {"from Keyloom's own table for code page 1250 (Central European).",
        "lacks come from Keyloom's own Unicode table (934 sequences)."}},
      {&own, 1252,
       {"from the table C:\\me\\mine.txt, for code page 1252 (Western European).",
        "from the Unicode table C:\\me\\uni.txt (3 sequences)."}},
      {&inline_, 1251, {"the table written in the settings file, for code page 1251 (Cyrillic).",
                        "No Unicode table is in use"}},
      {&none, 1252, {"No table of characters is in use"}},
      {nullptr, 1252, {"The settings could not be read"}},
  };
  for (const TRow& row : rows) {
    TAboutFacts facts;
    facts.Settings = row.Settings;
    facts.CodePage = row.Page;
    facts.SettingsPath = "C:\\users\\kim\\AppData\\Roaming\\Keyloom\\keyloom.ini";
    const TAbout about = AboutOf(facts);
    for (const std::string& says : row.Says) EXPECT_NE(about.Body.find(says), std::string::npos) << about.Body;
    EXPECT_NE(about.Body.find("The settings are in C:\\users\\kim\\AppData\\Roaming\\Keyloom\\keyloom.ini."),
              std::string::npos);
  }
}

// A compose key other than Ctrl and a time limit are named in About's first
// paragraph and, for the key, in the menu's line; the Ctrl tap and no limit
// add nothing.
TEST(About, SaysWhichKeyComposesAndHowLongASequenceWaits) {
  struct TRow {
    kl::TComposeKey Key;
    unsigned Timeout;
    const char* Said;  // in the first paragraph; null: nothing more than the gestures
    const char* Menu;
  } rows[] = {
      {kl::ckCtrl, 0, nullptr, ""},
      {kl::ckCapsLock, 0, "The compose key is Caps Lock (ComposeKey= in the settings)", "Compose key: Caps Lock"},
      {kl::ckDoubleShift, 0, "The compose key is Shift twice", "Compose key: Shift twice"},
      {kl::ckCtrl, 5, "more than 5 seconds after the one before", ""},
  };
  for (const TRow& row : rows) {
    TSettings settings;
    settings.ComposeKey = row.Key;
    settings.SequenceTimeout = row.Timeout;
    TAboutFacts facts;
    facts.Settings = &settings;
    const std::string first = AboutOf(facts).Body.substr(0, AboutOf(facts).Body.find("\n\n"));
    if (row.Said == nullptr) {
      EXPECT_EQ(first.find("compose key"), std::string::npos) << first;
      EXPECT_EQ(first.find("seconds"), std::string::npos) << first;
    } else {
      EXPECT_NE(first.find(row.Said), std::string::npos) << first;
    }
    EXPECT_EQ(ComposeKeyLine(settings), row.Menu);
  }
}

TEST(About, HeadingAndDetails) {
  TAboutFacts facts;
  facts.Version = "2.01";
  facts.Ident = "Keyloom32 v2.01 for Win95";
  facts.OlderNote = "Keyloom32.dll: no Unicode table";
  const TAbout about = AboutOf(facts);
  EXPECT_EQ(about.Heading, "Keyloom 2.01");
  EXPECT_EQ(about.Details, "Keyloom32 v2.01 for Win95\nKeyloom32.dll: no Unicode table");
}

}  // namespace
}  // namespace klctl
