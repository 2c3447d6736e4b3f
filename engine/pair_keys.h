// The keys that one pair lookup searches for, in the order of its attempts:
// the pair as typed, reversed, and the case variants that the options allow.
// The translation table and the Unicode table search the same keys in the
// same order.
#pragma once

#include <cstdint>

#include "engine/letter_case.h"
#include "engine/lookup.h"

namespace kl {

// The keys of one lookup, in the order of its attempts, each kept once: an
// attempt whose key an earlier one already searched finds nothing the earlier
// one missed. All keys of one lookup have the same width: two characters when
// both of the pair's characters are nonzero, one when one of them is zero (the
// case changes never turn a character into zero or back), none when both are.
//
// At most eight keys are distinct: with IgnoreCase the pair as typed is one of
// its four case variants, and the reversed pair one of the reversed pair's.
struct TPairKeys {
  static constexpr int kMax = 8;
  std::uint8_t First[kMax];
  std::uint8_t Second[kMax];
  int Count = 0;

  void Add(const std::uint8_t key[3]) {
    if (key[0] == 0 || Count == kMax) return;  // an empty key finds nothing
    const std::uint8_t second = key[1];
    for (int i = 0; i < Count; ++i)
      if (First[i] == key[0] && Second[i] == second) return;
    First[Count] = key[0];
    Second[Count] = second;
    ++Count;
  }

  // Edits the working key in place and adds it after each change.
  void AddCaseVariants(std::uint8_t key[3]) {
    Add(key);
    key[1] = Capital(key[1]);
    Add(key);
    key[0] = Capital(key[0]);
    Add(key);
    key[1] = Small(key[1]);
    Add(key);
  }

  void AddAttempts(const std::uint8_t pair[3], TLookupOptions options) {
    std::uint8_t key[3] = {pair[0], pair[1], 0};
    Add(key);
    if (options.AllowReversed) {
      std::uint8_t reversed[3] = {pair[1], pair[0], 0};
      Add(reversed);
    }
    if (options.IgnoreCase) {
      std::uint8_t work[3] = {Small(pair[0]), pair[0] ? Small(pair[1]) : std::uint8_t{0}, 0};
      AddCaseVariants(work);
    }
    if (options.AllowReversed && options.IgnoreCase) {
      std::uint8_t work[3] = {Small(pair[1]), Small(pair[0]), 0};
      AddCaseVariants(work);
    }
  }
};

}  // namespace kl
