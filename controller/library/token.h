// What a process's token says of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace klctl {

// The mandatory integrity level (integrity.h); nothing when it cannot be read.
std::optional<std::uint32_t> IntegrityOf(HANDLE process);

// Whether the token is an AppContainer's (a packaged, sandboxed program).
bool IsAppContainer(HANDLE process);

}  // namespace klctl
