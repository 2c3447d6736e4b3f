// What a process's token says of it, read through the platform layer: the
// library's start-up asks it of its own process (frame/sandbox.h), the
// controlling programs of the windows they serve and of themselves.
//
// The header names no Windows type, so that a program may include it beside
// <windows.h>: a process is a handle with at least
// PROCESS_QUERY_LIMITED_INFORMATION.
#pragma once

#include <cstdint>
#include <optional>

namespace kl {

// The mandatory integrity level, the last sub-authority of the token's label
// (0x1000 low, 0x2000 medium, 0x3000 high); nothing when the token or its
// label cannot be read.
std::optional<std::uint32_t> IntegrityOf(void* process);

// Whether the token is an AppContainer's (a packaged, sandboxed program).
// Windows before 8 knows no AppContainer, nor the question: false there, and
// for a token that cannot be read.
bool IsAppContainer(void* process);

}  // namespace kl
