// The library's one exception class: a fixed message and where it was raised.
#pragma once

namespace kl {

class Exception {
 public:
  Exception(const char* message, const void* address) : message_(message), address_(address) {}
  const char* Message() const { return message_; }
  const void* Address() const { return address_; }  // code address of the raise
  static constexpr const char* ClassName = "Exception";

 private:
  const char* message_;
  const void* address_;
};

// Raises an Exception that records its caller's address.
[[noreturn]] void Raise(const char* message);

}  // namespace kl
