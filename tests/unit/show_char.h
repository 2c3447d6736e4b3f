// How the unit tests print a character in a failure message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kl {

inline std::string Show(std::uint8_t c) {
  if (c == 0) return "no character";
  if (c >= 32 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", c);
  return hex;
}

}  // namespace kl
