// The command line by which a controller starts the helper of the other
// width, and what the helper's exit code means. The helper inherits three
// handles: the controller's process, which ends the helper when it ends by
// any path; an event it sets once its hook is installed; an event the
// controller sets to stop it.
//
//   keyloom-helper64.exe --window HEX --controller H --ready H --stop H
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klctl {

struct THelperArgs {
  std::uint32_t Window = 0;      // receives the notifications, as SetKeyboardHook takes it
  std::uint64_t Controller = 0;  // handle values, as inherited
  std::uint64_t Ready = 0;
  std::uint64_t Stop = 0;
};

// The whole command line, the program's quoted path first.
std::string HelperCommandLine(const std::string& program, const THelperArgs& args);

// The arguments after the program's name; nothing when they are not exactly
// the four options, each with a number.
std::optional<THelperArgs> ParseHelperArgs(const std::vector<std::string>& args);

// The helper's exit codes.
enum THelperExit : std::uint32_t {
  heStopped = 0,     // stopped as asked, or with its controller; the hook removed
  heBadCommand = 2,  // not started by a controller
  heNoLibrary = 3,   // its library cannot be loaded, or lacks an export
  heNoHook = 4,      // SetKeyboardHook returned 603
  heBadHandles = 5,  // the handles on its command line are none it can signal or wait on
};

// Why a helper ended before its hook was installed, for the one line that
// reports it.
std::string HelperFailure(std::uint32_t exitCode);

}  // namespace klctl
