#include "controller/tray/compose_hint.h"

#include <set>

namespace klctl {
namespace {

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// At most max characters of UTF-8 text, and "…" when it was longer.
std::string Cut(const std::string& text, std::size_t max) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == max) return text.substr(0, i) + "\xE2\x80\xA6";
  }
  return text;
}

}  // namespace

std::vector<THintEntry> HintFor(const std::vector<TSequenceRow>& rows, char first) {
  std::vector<THintEntry> entries;
  std::set<std::string> seen;  // the next keys already offered: the first row of a pair wins
  for (const TSequenceRow& row : rows) {
    // Pairs only: "x y".
    if (row.Keys.size() != 3 || row.Keys[1] != ' ') continue;
    const bool command = row.Kind == TRowKind::rkCommand;
    if (command ? Capital(first) != row.Keys[0] : first != row.Keys[0]) continue;
    std::string key(1, row.Keys[2]);
    if (command && first != row.Keys[0]) key = std::string(1, first);  // h, then h: the command in the letter typed
    if (!seen.insert(key).second) continue;
    entries.push_back({key, row.Kind == TRowKind::rkMacro ? Cut(row.Types, kHintTextMax) : command ? row.What : row.Types,
                       row.Kind});
  }
  // A longer sequence goes on after its second key, where no pair ends there.
  for (const TSequenceRow& row : rows) {
    if (row.Keys.size() < 5 || row.Keys[1] != ' ' || row.Keys[3] != ' ' || row.Keys[0] != first) continue;
    const std::string key(1, row.Keys[2]);
    if (seen.insert(key).second) entries.push_back({key, "\xE2\x80\xA6", row.Kind});
  }
  return entries;
}

}  // namespace klctl
