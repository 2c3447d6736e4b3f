/*
 * Builds failures as returned values.
 */
#include "frame/error.h"

namespace kl {

// Inlined, it would record the caller's own return address.
[[gnu::noinline]] TError Fail(const char* message) { return {true, message, __builtin_return_address(0)}; }

}  // namespace kl
