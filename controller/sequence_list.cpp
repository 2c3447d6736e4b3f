#include "controller/sequence_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "controller/catalog.h"
#include "controller/macro_text.h"
#include "controller/unicode_table.h"
#include "controller/typed_pairs.h"
#include "engine/letter_case.h"
#include "engine/unicode_lookup.h"
#include "output/macro_table.h"
#include "frame/unicode_table.h"

namespace klctl {
namespace {

using kl::table::TTypedPair;

std::string KeysOf(std::string_view keys) {
  std::string out;
  for (char c : keys) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

std::string Folded(std::string_view s) {
  std::string out;
  for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

std::string WithoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Bytes of the page as UTF-8; a byte the page leaves undefined as \xNN.
std::string PageToUtf8(std::string_view bytes, const TCodePage& page) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    std::string utf8 = byte < 0x80 ? std::string(1, c) : page.ToUtf8(byte);
    if (utf8.empty()) {
      const char digits[] = "0123456789ABCDEF";
      utf8 = std::string{'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
    out += utf8;
  }
  return out;
}

// What the four commands do for the user of the tray program.
std::string CommandWhat(char command, const TSettings& settings, const TCodePage& page) {
  switch (command) {
    case 'D':
      return Format(Tr("switches the keypad decimal key between . and %s"),
                    {PageToUtf8(std::string(1, settings.DecimalChar), page)});
    case 'H': return Tr("opens this list");
    case 'I': return Tr("types the program's line for the compatibility settings file");
    default: return Tr("opens this list at the macros");
  }
}

}  // namespace

std::vector<TSequenceRow> SequenceRows(const TSettings& settings, const TCodePage& page) {
  const kl::TLookupOptions options{settings.AllowReversed, settings.IgnoreCase};
  const kl::table::TTableField field = kl::table::FieldOf(settings.Table);
  const std::vector<TTypedPair> pairs = kl::table::TypedPairs(field, options);
  auto typed = [&](std::uint8_t x, std::uint8_t y) -> std::uint8_t {
    for (const TTypedPair& p : pairs)
      if (p.Keys[0] == x && p.Keys[1] == y) return p.Result;
    return 0;
  };

  std::vector<TSequenceRow> rows;
  for (const TTypedPair& p : pairs) {
    if (p.Result == 0) continue;  // the pair goes on to the commands and macros
    TSequenceRow row{TRowKind::rkCharacter, KeysOf(std::string{char(p.Keys[0]), char(p.Keys[1])}),
                     PageToUtf8(std::string(1, static_cast<char>(p.Result)), page), "", p.Result};
    if (const char* command = kl::table::CommandOf(p.Keys[0], p.Keys[1]))
      row.What = Format(Tr("instead of the command %s"), {command});
    rows.push_back(std::move(row));
  }
  // What the Unicode table gives a pair that the translation table, the
  // commands and the macros leave unresolved, looked up in a block filled as
  // the library fills it. A macro is taken to hold its pair when its keys
  // are the pair's as typed.
  if (!settings.Unicode.empty()) {
    auto block = std::make_unique<kl::TUnicodeBlock>();
    // The export's record and the library's are one layout (checked where the
    // export hands one over as the other).
    kl::SetUnicodeTable(block.get(), reinterpret_cast<const kl::TUnicodeEntry*>(settings.Unicode.data()),
                        static_cast<std::int32_t>(settings.Unicode.size()));
    // The macros in a block as the library stores them, searched with its own
    // search, variants under the options included.
    auto macroBlock = std::make_unique<kl::TSharedBlock>();
    macroBlock->AllowReversed = settings.AllowReversed;
    macroBlock->IgnoreCase = settings.IgnoreCase;
    for (const TMacro& macro : settings.Macros) {
      const TMacroStrings strings = MacroStrings(macro);
      kl::AddMacro(*macroBlock, strings.Key, strings.Text);
    }
    auto macroHolds = [&](std::uint8_t x, std::uint8_t y) { return kl::FindMacroSlot(*macroBlock, x, y) >= 0; };
    for (int x = 0x21; x < 0x7F; ++x) {
      for (int y = 0x21; y < 0x7F; ++y) {
        const std::uint8_t pair[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
        if (typed(pair[0], pair[1]) != 0 || kl::table::CommandOf(pair[0], pair[1]) || macroHolds(pair[0], pair[1]))
          continue;
        if (std::uint32_t cp = kl::LookupUnicode(block.get(), pair, options))
          rows.push_back({TRowKind::rkCharacter, KeysOf(std::string{char(x), char(y)}), Utf8Of(cp), Tr("Unicode table")});
      }
    }
  }
  // A command runs for its letters in either case when the table gives that
  // form nothing: it is listed while one of the four forms is left to it.
  for (char command : {'D', 'H', 'I', 'M'}) {
    const std::uint8_t big = static_cast<std::uint8_t>(command), small = kl::Small(big);
    bool reachable = false;
    for (std::uint8_t x : {big, small})
      for (std::uint8_t y : {big, small}) reachable = reachable || typed(x, y) == 0;
    TSequenceRow row{TRowKind::rkCommand, KeysOf(std::string(2, command)), "", CommandWhat(command, settings, page)};
    if (!reachable) row.What = Format(Tr("%s (not reachable: the table takes the pair)"), {row.What});
    rows.push_back(std::move(row));
  }
  for (const TMacro& macro : settings.Macros) {
    TSequenceRow row{TRowKind::rkMacro, KeysOf(macro.Key), PageToUtf8(ReadableMacroText(macro.Text), page), Tr("macro")};
    if (macro.Key.size() == 2) {
      const auto x = static_cast<std::uint8_t>(macro.Key[0]), y = static_cast<std::uint8_t>(macro.Key[1]);
      if (std::uint8_t c = typed(x, y))
        row.What = Format(Tr("macro, not reachable: the table types %s"),
                          {PageToUtf8(std::string(1, static_cast<char>(c)), page)});
      else if (const char* command = kl::table::CommandOf(x, y))
        row.What = Format(Tr("macro, not reachable: the command %s runs"), {command});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::size_t> SearchRows(const std::vector<TSequenceRow>& rows, std::string_view query) {
  const std::string needle = Folded(query), keysNeedle = WithoutSpaces(needle);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TSequenceRow& row = rows[i];
    bool keep = needle.empty() || (!keysNeedle.empty() && WithoutSpaces(Folded(row.Keys)).find(keysNeedle) !=
                                                               std::string::npos) ||
                Folded(row.Types).find(needle) != std::string::npos;
    if (keep) kept.push_back(i);
  }
  return kept;
}

std::size_t FirstMacroRow(const std::vector<TSequenceRow>& rows) {
  auto macro = std::find_if(rows.begin(), rows.end(), [](const TSequenceRow& r) { return r.Kind == TRowKind::rkMacro; });
  return static_cast<std::size_t>(macro - rows.begin());
}

}  // namespace klctl
