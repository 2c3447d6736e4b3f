// Letter case of the names in settings files, sections and languages: the
// ASCII letters only, never the locale's.
#pragma once

#include <string>
#include <string_view>

namespace klctl {

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace klctl
