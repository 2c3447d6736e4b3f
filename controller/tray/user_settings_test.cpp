// Where the tray program keeps a user's settings, what the first start
// copies, and the decisions on starting with Windows and on rights.
#include <gtest/gtest.h>

#include <map>

#include "controller/library/integrity.h"
#include "controller/tray/start_with_windows.h"
#include "controller/tray/user_settings.h"

namespace klctl {
namespace {

TEST(UserSettings, PortableKeepsEverythingInTheProgramsFolder) {
  for (const std::string folder : {"D:\\Tools\\Keyloom\\", "D:\\Tools\\Keyloom"}) {
    TUserSettings user = PlanPortableSettings(folder);
    EXPECT_TRUE(user.Portable);
    EXPECT_EQ(user.Folder, "D:\\Tools\\Keyloom");
    EXPECT_EQ(user.Path, "D:\\Tools\\Keyloom\\keyloom.ini");
    ASSERT_EQ(user.FirstStart.size(), 1u);  // made from default.ini only when it is not there
    EXPECT_EQ(user.FirstStart[0].From, "D:\\Tools\\Keyloom\\default.ini");
    EXPECT_EQ(user.FirstStart[0].To, user.Path);
  }
}

TEST(UserSettings, FirstStartCopiesTheBundledSettingsAndTheFilesTheyRead) {
  const std::map<std::string, std::string> files = {
      {"C:\\Program Files\\Keyloom\\default.ini", "[table]\nfile=default-latin1.txt\n"},
      {"C:\\Program Files\\Keyloom\\default-latin1.txt", "e'\xE9"},
      {"C:\\Program Files\\Keyloom\\table-only.ini", "[table]\nfile=sub\\t.txt\n"},
      {"C:\\Program Files\\Keyloom\\sub\\t.txt", "e'\xE9"},
      {"C:\\Program Files\\Keyloom\\elsewhere.ini", "[table]\nfile=D:\\tables\\t.txt\n"},
      {"D:\\tables\\t.txt", "e'\xE9"},
      {"C:\\Program Files\\Keyloom\\text.ini", "[table]\ntext=e'\\xe9\n"},
      {"C:\\Program Files\\Keyloom\\no-table.ini", "[options]\nAllowReversed=1\n"},
      {"C:\\Program Files\\Keyloom\\default-1252.txt", "e'\xE9"},
      {"C:\\Program Files\\Keyloom\\unicode-default.txt", "l/ U+0142 \xC5\x82\n"},
  };
  auto read = [&](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  struct TCase {
    std::string AppData, Bundled;
    std::vector<std::pair<std::string, std::string>> Copies;
  };
  const std::string user = "C:\\Users\\ann\\AppData\\Roaming\\Keyloom";
  const TCase cases[] = {
      {"C:\\Users\\ann\\AppData\\Roaming", "C:\\Program Files\\Keyloom\\default.ini",
       {{"C:\\Program Files\\Keyloom\\default.ini", user + "\\keyloom.ini"},
        {"C:\\Program Files\\Keyloom\\default-latin1.txt", user + "\\default-latin1.txt"}}},
      {"C:\\Users\\ann\\AppData\\Roaming\\", "C:\\Program Files\\Keyloom\\table-only.ini",
       {{"C:\\Program Files\\Keyloom\\table-only.ini", user + "\\keyloom.ini"},
        {"C:\\Program Files\\Keyloom\\sub\\t.txt", user + "\\sub\\t.txt"}}},
      // A file outside the program's folder stays where it is, named by its full path.
      {"C:\\Users\\ann\\AppData\\Roaming", "C:\\Program Files\\Keyloom\\elsewhere.ini",
       {{"C:\\Program Files\\Keyloom\\elsewhere.ini", user + "\\keyloom.ini"}}},
      {"C:\\Users\\ann\\AppData\\Roaming", "C:\\Program Files\\Keyloom\\text.ini",
       {{"C:\\Program Files\\Keyloom\\text.ini", user + "\\keyloom.ini"}}},
      // Without tables of their own, settings read the bundled tables (the
      // code page's, the Unicode one) from the program's folder, where the
      // user's read them too.
      {"C:\\Users\\ann\\AppData\\Roaming", "C:\\Program Files\\Keyloom\\no-table.ini",
       {{"C:\\Program Files\\Keyloom\\no-table.ini", user + "\\keyloom.ini"}}},
      // Settings that do not read are copied all the same, for the user to mend.
      {"C:\\Users\\ann\\AppData\\Roaming", "C:\\Program Files\\Keyloom\\missing.ini",
       {{"C:\\Program Files\\Keyloom\\missing.ini", user + "\\keyloom.ini"}}},
  };
  for (const TCase& c : cases) {
    TUserSettings plan = PlanUserSettings(c.AppData, c.Bundled, {read, SystemCodePage(1252), "C:\\Program Files\\Keyloom\\"});
    EXPECT_EQ(plan.Folder, user) << c.Bundled;
    EXPECT_EQ(plan.Path, user + "\\keyloom.ini") << c.Bundled;
    std::vector<std::pair<std::string, std::string>> copies;
    for (const TFileCopy& copy : plan.FirstStart) copies.emplace_back(copy.From, copy.To);
    EXPECT_EQ(copies, c.Copies) << c.Bundled;
  }
}

// An update names the bundled compatibility file in settings that name
// none, in their own line ends, and leaves every other file as it is.
TEST(UserSettings, AnUpdateNamesTheBundledCompatibilityFileWhereNoneIsNamed) {
  struct Row {
    const char* what;
    std::string settings;
    std::optional<std::string> updated;
  } rows[] = {
      {"options without one", "[options]\nIgnoreCase=1\n[table]\ntext=e'\xE9\n",
       "[options]\nCompatibilityFile=compat.ini\nIgnoreCase=1\n[table]\ntext=e'\xE9\n"},
      {"the old default's comment only", "[options]\r\n;CompatibilityFile=compat.ini\r\n",
       "[options]\r\nCompatibilityFile=compat.ini\r\n;CompatibilityFile=compat.ini\r\n"},
      {"in another section only", "[Options]\n[macros]\nCompatibilityFile=x\n",
       "[Options]\nCompatibilityFile=compat.ini\n[macros]\nCompatibilityFile=x\n"},
      {"no options section", "[table]\r\ntext=ab\xE9", "[table]\r\ntext=ab\xE9\r\n[options]\r\nCompatibilityFile=compat.ini\r\n"},
      {"a header on the last line", "[options]", "[options]\nCompatibilityFile=compat.ini\n"},
      {"an empty file", "", "[options]\nCompatibilityFile=compat.ini\n"},
      {"a file of the user's own", "[options]\nCompatibilityFile=mine.ini\n", std::nullopt},
      {"none on purpose, in any case and spacing", "[options]\n  compatibilityfile =\n", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(WithBundledCompatibility(r.settings), r.updated) << r.what;
}

TEST(StartWithWindows, TheRunValueQuotesThePathAndTheItemToggles) {
  EXPECT_EQ(RunCommand(L"C:\\Program Files\\Keyloom\\keyloom.exe"), L"\"C:\\Program Files\\Keyloom\\keyloom.exe\"");
  EXPECT_EQ(RunToggle(L""), TRunChange::rcWrite);
  EXPECT_EQ(RunToggle(L"\"C:\\Keyloom\\keyloom.exe\""), TRunChange::rcRemove);
  EXPECT_EQ(RunToggle(L"\"D:\\another copy\\keyloom.exe\""), TRunChange::rcRemove);
}

TEST(Integrity, RefusesOnlyAboveTheShell) {
  using TLevel = std::optional<std::uint32_t>;
  struct TCase {
    TLevel Own, Shell;
    bool Refused;
  };
  const TCase cases[] = {
      {kIntegrityMedium, kIntegrityMedium, false},  // an ordinary start
      {kIntegrityHigh, kIntegrityHigh, false},      // Wine, and a shell that runs elevated itself
      {kIntegrityHigh, kIntegrityMedium, true},     // started elevated from an ordinary desktop
      {kIntegritySystem, kIntegrityMedium, true},
      {kIntegrityLow, kIntegrityMedium, false},
      {kIntegrityHigh, std::nullopt, false},        // no shell window to compare with
      {std::nullopt, kIntegrityMedium, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(RunsAboveShell(c.Own, c.Shell), c.Refused)
        << "own " << (c.Own ? std::to_string(*c.Own) : "unknown") << ", shell "
        << (c.Shell ? std::to_string(*c.Shell) : "unknown");
}

}  // namespace
}  // namespace klctl
