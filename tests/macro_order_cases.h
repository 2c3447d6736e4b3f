// The cases of tests/fixtures/macro-order.txt: macros that type in the order
// they are written, with what an edit control holds after each. Every way
// the library types a macro is tested with them.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kl::sim {

struct MacroOrderCase {
  std::string Pair;      // the two characters whose gesture plays it
  std::string Text;      // the macro as a settings file writes it
  std::string Expected;  // the edit control's text, '\n' a line break
};

inline std::string TrimmedField(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

inline std::vector<MacroOrderCase> ReadMacroOrderCases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<MacroOrderCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto bar1 = line.find(" | "), bar2 = line.rfind(" | ");
    if (bar1 == std::string::npos || bar1 == bar2) throw std::runtime_error(path + ": no PAIR | TEXT | EXPECTED: " + line);
    MacroOrderCase c{TrimmedField(line.substr(0, bar1)), TrimmedField(line.substr(bar1 + 3, bar2 - bar1 - 3)), ""};
    const std::string expected = TrimmedField(line.substr(bar2 + 3));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] == '\\' && i + 1 < expected.size()) {
        const char e = expected[++i];
        c.Expected += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        c.Expected += expected[i];
      }
    }
    if (c.Pair.size() != 2) throw std::runtime_error(path + ": a pair is two characters: " + line);
    cases.push_back(c);
  }
  return cases;
}

}  // namespace kl::sim
