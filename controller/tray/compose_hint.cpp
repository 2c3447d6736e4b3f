#include "controller/tray/compose_hint.h"

#include <cstdio>
#include <set>

#include "controller/config/unicode_table.h"
#include "controller/names/unicode_names.h"
#include "controller/tray/catalog.h"
#include "engine/code_point_input.h"
#include "engine/unicode_block.h"
#include "include/keyloom32.h"

namespace klctl {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// At most max characters of UTF-8 text, and "…" when it was longer.
std::string Cut(const std::string& text, std::size_t max) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == max) return text.substr(0, i) + kEllipsis;
  }
  return text;
}

// A row's keys, one byte each (the list writes them with a space between).
std::string KeysOf(const TSequenceRow& row) {
  std::string keys;
  for (std::size_t i = 0; i < row.Keys.size(); i += 2) keys += row.Keys[i];
  return keys;
}

// A key as the hint shows it: a byte of the code page as its character.
std::string Shown(char key, const TCodePage& page) {
  const auto byte = static_cast<std::uint8_t>(key);
  return byte < 0x80 ? std::string(1, key) : page.ToUtf8(byte);
}

// After 0 x: the digits typed, the character they make, or that none yet.
THint CodePointHint(std::string_view digits) {
  THint hint;
  if (digits.empty()) {
    hint.Line = Tr("No digit yet: type the code point in hex, then Space.");
    return hint;
  }
  std::uint32_t cp = 0;
  std::string spaced;
  for (char d : digits) {
    cp = cp << 4 | static_cast<std::uint32_t>(kl::HexDigitValue(static_cast<std::uint8_t>(d)));
    spaced += (spaced.empty() ? "" : " ") + std::string(1, d);
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  if (!kl::IsTypableCodePoint(cp)) {
    hint.Line = Format(Tr("%s types nothing; go on with more digits, or Backspace."), {code});
    return hint;
  }
  const std::string name = CharacterName(cp);
  hint.Line = Format(Tr("%s: Space or Enter types it."), {name.empty() ? std::string(code) : std::string(code) + " " + name});
  hint.Entries.push_back({spaced, Utf8Of(cp)});
  return hint;
}

}  // namespace

void FollowKeys(std::string& typed, std::uintptr_t code, std::uintptr_t key) {
  const char c = static_cast<char>(key & 0xFF);
  switch (code) {
    case KEYLOOM_NC_FIRST_KEY: typed.assign(1, c); break;
    case KEYLOOM_NC_NEXT_KEY:
      if (c != '\b') {
        if (typed.size() < kMostKeysFollowed) typed += c;
      } else if (typed.size() > 2) {  // a digit after 0 x
        typed.pop_back();
      }
      break;
    case KEYLOOM_NC_COMPOSE_START:
    case KEYLOOM_NC_COMPOSE_END: typed.clear(); break;
    default: break;
  }
}

THint HintFor(const std::vector<TSequenceRow>& rows, std::string_view typed, const TCodePage& page) {
  THint hint;
  if (typed.empty() || typed.find('\0') != std::string_view::npos) return hint;
  if (typed.size() >= 2 && kl::IsCodePointStart(static_cast<std::uint8_t>(typed[0]), static_cast<std::uint8_t>(typed[1])))
    return CodePointHint(typed.substr(2));
  const std::size_t at = typed.size();  // the next key's place in a row's keys
  std::set<std::string> seen;           // the next keys already offered: the first row of a sequence wins
  // The rows that the keys so far begin; a command after its first key
  // matches it in either case.
  auto begun = [&](const TSequenceRow& row, const std::string& keys) {
    if (keys.size() <= at) return false;
    if (row.Kind == TRowKind::rkCommand && at == 1 && !IsCodePointRule(row)) return Capital(typed[0]) == keys[0];
    return keys.compare(0, at, typed) == 0;
  };
  // The sequences that end at the next key.
  for (const TSequenceRow& row : rows) {
    const std::string keys = KeysOf(row);
    if (keys.size() != at + 1 || !begun(row, keys)) continue;
    const bool command = row.Kind == TRowKind::rkCommand;
    // h, then h: the command in the letter typed.
    std::string key = command && !IsCodePointRule(row) ? std::string(1, typed[0]) : Shown(keys[at], page);
    if (!seen.insert(key).second) continue;
    const bool text = command || row.Kind == TRowKind::rkMacro;
    hint.Entries.push_back({key, row.Kind == TRowKind::rkMacro ? Cut(row.Types, kHintTextMax) : command ? row.What : row.Types,
                            row.Kind, !text});
  }
  // A longer sequence goes on after the next key, where no sequence ends there.
  for (const TSequenceRow& row : rows) {
    const std::string keys = KeysOf(row);
    if (keys.size() <= at + 1 || !begun(row, keys)) continue;
    const std::string key = Shown(keys[at], page);
    if (seen.insert(key).second) hint.Entries.push_back({key, kEllipsis, row.Kind, false});
  }
  return hint;
}

}  // namespace klctl
