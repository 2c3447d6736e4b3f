// The library's own failures, reported as plain results: a fixed message and
// the code address at which the failure was found.
#pragma once

namespace kl {

struct TError {
  bool Failed = false;
  const char* Message = nullptr;  // null in a failure: out of memory, nothing to show
  const void* Address = nullptr;  // code address in the function that found the failure
};

// A failure with a fixed message, recording its caller's code address.
TError Fail(const char* message);

// Out of memory: the load fails without a message.
inline constexpr TError kOutOfMemory{true, nullptr, nullptr};

}  // namespace kl
