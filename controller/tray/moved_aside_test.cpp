// The names the installer gives the files it moves aside, which keyloom.exe
// deletes from its folder.
#include <gtest/gtest.h>

#include "controller/tray/moved_aside.h"

namespace klctl {
namespace {

TEST(MovedAside, TellsTheInstallersNamesFromOthers) {
  const struct {
    const char* Name;
    bool MovedAside;
  } cases[] = {
      {"Keyloom64.dll.1.old", true},
      {"Keyloom32.dll.99.old", true},
      {"keyloom.exe.2.OLD", true},
      {"a.7.old", true},
      {"Keyloom64.dll", false},
      {"Keyloom64.dll.old", false},     // no number
      {"Keyloom64.dll.100.old", false},  // the installer stops at 99
      {"notes.old", false},
      {".1.old", false},                // nothing before the number
      {"x1.old", false},                // no dot before the number
      {"Keyloom64.dll.1.old.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMovedAsideName(c.Name), c.MovedAside) << c.Name;
}

}  // namespace
}  // namespace klctl
