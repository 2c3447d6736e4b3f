// Which widths of programs a controller serves, and how: Windows loads a
// hook library only into programs of its own width, so a controller installs
// the hook of its own library and starts a helper of the other width for the
// rest. Pure logic: the program finds out the facts, this decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klctl {

enum class TWidths { wBoth, w32, w64 };  // the choice: both, or 32-bit / 64-bit programs alone

// "both", "32" or "64" (the setting Widths= and the option --widths).
std::optional<TWidths> ParseWidths(std::string_view text);

// The library and the helper program of a width: Keyloom32.dll and
// keyloom-helper32.exe, Keyloom64.dll and keyloom-helper64.exe.
std::string LibraryFileName(int width);
std::string HelperFileName(int width);

struct TWidthFacts {
  int OwnWidth = 32;           // the controller's, and its library's
  bool SystemRunsOther = false;  // the system runs programs of the other width
  bool HelperFilesFound = false; // the other width's helper and library are in the controller's folder
};

struct TWidthPlan {
  bool HookHere = false;     // install the hook of the controller's own library
  bool StartHelper = false;  // start the helper of the other width
  bool Refused = false;      // the choice cannot be served at all: Line is the error
  std::string Line;          // what to tell the user in one line; empty when both are served
};

TWidthPlan PlanWidths(TWidths choice, const TWidthFacts& facts);

}  // namespace klctl
