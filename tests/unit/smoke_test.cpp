/*
 * Checks that LookupPair returns X, the character after "ab" in "abX".
 */
#include <gtest/gtest.h>

#include "engine/lookup.h"

TEST(Smoke, Builds) {
  std::uint8_t text[1024] = "abX";
  const std::uint8_t pair[3] = {'a', 'b', 0};
  EXPECT_EQ(kl::LookupPair(text, pair, {}), 'X');
}
