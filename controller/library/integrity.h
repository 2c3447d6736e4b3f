// Whether the tray program may run with the rights it was started with.
//
// The library's shared block is created by the first process that loads it,
// with that process's rights. A block created by an elevated program cannot
// be opened by the user's ordinary programs, and every one of them would show
// the library's start-up failure. So the program compares its own integrity
// level with that of the desktop shell's process: the token alone does not
// tell, since Wine reports every process as elevated with a linked token,
// exactly as Windows does for an administrator's elevated program.
#pragma once

#include <cstdint>
#include <optional>

namespace klctl {

// Mandatory integrity levels, the last subauthority of the token's label
// (kl::IntegrityOf, frame/token.h).
inline constexpr std::uint32_t kIntegrityLow = 0x1000;
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;
inline constexpr std::uint32_t kIntegritySystem = 0x4000;

// True when the program runs above the shell. A level that cannot be read
// (no shell window, a process that cannot be opened) refuses nothing: the
// program then runs as it would without the check.
bool RunsAboveShell(std::optional<std::uint32_t> own, std::optional<std::uint32_t> shell);

}  // namespace klctl
