// What the fuzz targets share: the check that stops a run with a message, and
// a reader that takes the target's input apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kl::fuzz {

// A broken rule ends the run like a crash, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define KL_CHECK(cond, what)                           \
  do {                                                 \
    if (!(cond)) ::kl::fuzz::Fail(__FILE__, __LINE__, what); \
  } while (0)

// Takes bytes from the front of the input; past its end every read gives 0.
class TReader {
 public:
  TReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
    return v;
  }
  // Copies n bytes (zeros past the end) into out.
  void Bytes(std::uint8_t* out, std::size_t n) {
    std::size_t have = n < Left() ? n : Left();
    if (have) std::memcpy(out, data_ + at_, have);
    if (n > have) std::memset(out + have, 0, n - have);
    at_ += have;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace kl::fuzz
