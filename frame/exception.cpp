/*
 * Throws with the raise site attached.
 */
#include "frame/exception.h"

namespace kl {

// Must stay out of line, or the address leaves the caller.
[[gnu::noinline]] void Raise(const char* message) { throw Exception(message, __builtin_return_address(0)); }

}  // namespace kl
