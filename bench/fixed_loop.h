// What the hook path's allocation check needs of Google Benchmark, where that
// library is not installed: a State whose loop runs a fixed number of times,
// and DoNotOptimize. keyloom_bench built over it runs only
// --allocations-only, so that the check never depends on the benchmarks'
// libraries being there.
#pragma once

#include <string>

namespace benchmark {

class State {
 public:
  explicit State(long iterations) : Iterations(iterations) {}

  // A value of its own, as Google Benchmark's: for (auto _ : state) declares
  // a variable that no one reads, which the compiler takes as used only when
  // its type has a destructor of its own.
  struct TValue {
    ~TValue() {}
  };
  struct TIterator {
    long Left;
    bool operator!=(const TIterator& other) const { return Left != other.Left; }
    TIterator& operator++() {
      --Left;
      return *this;
    }
    TValue operator*() const { return {}; }
  };
  TIterator begin() const { return {Iterations}; }
  TIterator end() const { return {0}; }

  void SkipWithError(const std::string& what) { Error = what; }
  void SetLabel(const std::string&) {}

  long Iterations;
  std::string Error;  // empty: the scenario ran as meant
};

// The value is taken as read, so that the call that made it stays.
template <typename T>
inline void DoNotOptimize(T&& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace benchmark
