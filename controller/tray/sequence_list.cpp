#include "controller/tray/sequence_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "controller/config/ascii_case.h"
#include "controller/config/macro_text.h"
#include "controller/config/typed_pairs.h"
#include "controller/config/unicode_table.h"
#include "controller/names/unicode_names.h"
#include "controller/tray/catalog.h"
#include "engine/code_point_input.h"
#include "engine/letter_case.h"
#include "engine/macro_table.h"
#include "engine/unicode_lookup.h"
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

// A character's row gets its code point and name.
void Named(TSequenceRow& row, std::uint32_t cp) {
  row.CodePoint = cp;
  row.Name = CharacterName(cp);
  row.NameWords = NameWords(row.Name);
}

// The code point a query names: U+ (or u+) and four to six hex digits, or two
// to six hex digits alone; 0 for none.
std::uint32_t QueryCodePoint(std::string_view query) {
  std::size_t at = 0;
  const bool prefixed = query.size() > 2 && (query[0] == 'u' || query[0] == 'U') && query[1] == '+';
  if (prefixed) at = 2;
  const std::size_t digits = query.size() - at;
  if (digits < (prefixed ? 1u : 2u) || digits > 6) return 0;
  std::uint32_t cp = 0;
  for (; at < query.size(); ++at) {
    const char c = query[at];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return 0;
    cp = cp * 16 + static_cast<std::uint32_t>(d);
  }
  return cp;
}

// Every query word in the name: short ones as whole words, longer ones as
// the start of one.
bool NameHas(const std::vector<std::string>& nameWords, const std::vector<std::string>& queryWords) {
  if (nameWords.empty() || queryWords.empty()) return false;
  for (const std::string& q : queryWords) {
    bool found = false;
    for (const std::string& w : nameWords)
      if (q.size() <= 2 ? w == q : w.compare(0, q.size(), q) == 0) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace

std::vector<TSequenceRow> SequenceRows(const TSettings& settings, const TCodePage& page) {
  const kl::TLookupOptions options{settings.AllowReversed, settings.IgnoreCase};
  const kl::table::TTableField field = kl::table::FieldOf(settings.Table);
  // The Unicode table in a block filled as the library fills it: the
  // export's record and the library's are one layout (checked where the
  // export hands one over as the other). Keys that it gives as typed are
  // looked up as typed alone in every table (kl::PairOptions).
  auto block = std::make_unique<kl::TUnicodeBlock>();
  kl::SetUnicodeTable(block.get(), reinterpret_cast<const kl::TUnicodeEntry*>(settings.Unicode.data()),
                      static_cast<std::int32_t>(settings.Unicode.size()));
  auto optionsFor = [&](std::uint8_t x, std::uint8_t y) {
    const std::uint8_t pair[3] = {x, y, 0};
    return kl::PairOptions(block.get(), pair, options);
  };
  std::vector<TTypedPair> pairs = kl::table::TypedPairs(field, options);
  for (TTypedPair& p : pairs) {
    const kl::TLookupOptions own = optionsFor(p.Keys[0], p.Keys[1]);
    if (own.AllowReversed == options.AllowReversed && own.IgnoreCase == options.IgnoreCase) continue;
    const std::uint8_t pair[3] = {p.Keys[0], p.Keys[1], 0};
    p.Result = kl::LookupPair(field.Bytes, pair, own);  // 0: a variant that the keys as typed leave behind
  }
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
    Named(row, CodePointOfUtf8(row.Types).value_or(0));
    if (const char* command = kl::table::CommandOf(p.Keys[0], p.Keys[1]))
      row.What = Format(Tr("instead of the command %s"), {command});
    rows.push_back(std::move(row));
  }
  // What the Unicode table gives a pair that the translation table, the
  // commands and the macros leave unresolved. A macro is taken to hold its
  // pair when its keys are the pair's as typed.
  if (!settings.Unicode.empty()) {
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
    // A result is a character, or a text of several that the row shows whole.
    auto unicodeRow = [&](const std::string& keys, std::uint32_t result) {
      std::uint32_t cps[kl::kTextResultMax];
      const int n = kl::ResultCodePoints(*block, result, cps);
      TSequenceRow row{TRowKind::rkCharacter, KeysOf(keys), "", Tr("Unicode table")};
      for (int i = 0; i < n; ++i) row.Types += Utf8Of(cps[i]);
      if (n == 1) Named(row, cps[0]);
      rows.push_back(std::move(row));
    };
    // Whether the pair reaches the Unicode table (nothing before it takes it).
    auto reaches = [&](std::uint8_t x, std::uint8_t y) {
      return typed(x, y) == 0 && !kl::table::CommandOf(x, y) && !macroHolds(x, y);
    };
    for (int x = 0x21; x < 0x7F; ++x) {
      for (int y = 0x21; y < 0x7F; ++y) {
        const std::uint8_t pair[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
        if (!reaches(pair[0], pair[1])) continue;
        if (std::uint32_t cp = kl::LookupUnicode(block.get(), pair, optionsFor(pair[0], pair[1])))
          unicodeRow(std::string{char(x), char(y)}, cp);
      }
    }
    // The longer sequences, in the order of their keys, where typing them
    // reaches them: their first two keys resolve nothing, and no shorter
    // entry ends them first.
    const std::uint32_t pairs = std::min<std::uint32_t>(block->Count, kl::kUnicodeCapacity);
    const std::uint32_t longer = std::min<std::uint32_t>(block->LongCount, kl::kUnicodeCapacity - pairs);
    for (std::uint32_t i = pairs; i < pairs + longer; ++i) {
      const kl::TUnicodeEntry& e = block->Entries[i];
      const std::uint8_t keys[4] = {e.First, e.Second, e.Third, e.Fourth};
      const int n = e.Fourth ? 4 : 3;
      const std::uint8_t pair[3] = {e.First, e.Second, 0};
      if (!reaches(e.First, e.Second) || kl::LookupUnicode(block.get(), pair, optionsFor(e.First, e.Second)) ||
          (n == 4 &&
           kl::LookupUnicodeSequence(block.get(), keys, 3, kl::SequenceOptions(block.get(), keys, 3, options))) ||
          kl::LookupUnicodeSequence(block.get(), keys, n, kl::SequenceOptions(block.get(), keys, n, options)) !=
              e.CodePoint)
        continue;
      unicodeRow(std::string(reinterpret_cast<const char*>(keys), static_cast<std::size_t>(n)), e.CodePoint);
    }
  }
  // The user's own sequences: marked where they are listed, and listed with
  // why where typing them does not reach them.
  for (const TUserSequence& own : settings.OwnSequences) {
    const std::string keys = KeysOf(own.Keys);
    const int line = own.File == settings.OwnComposeFile ? own.Line : 0;
    auto listed = std::find_if(rows.begin(), rows.end(), [&](const TSequenceRow& r) {
      return r.Kind == TRowKind::rkCharacter && r.Keys == keys && !own.Utf8.empty() && r.Types == own.Utf8 &&
             r.What == Tr("Unicode table");
    });
    if (listed != rows.end()) {
      listed->Own = true;
      listed->OwnLine = line;
      listed->What = Tr("your own");
      continue;
    }
    TSequenceRow row{TRowKind::rkCharacter, keys, own.Utf8,
                     own.Utf8.empty() ? Tr("your own, turned off") : Tr("your own, not reached: something before it takes its keys")};
    row.Own = true;
    row.OwnLine = line;
    rows.push_back(std::move(row));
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
  rows.push_back({TRowKind::rkCommand, KeysOf(std::string{char(kl::kCodePointStart[0]), char(kl::kCodePointStart[1])}),
                  "", Tr(kCodePointWhat)});
  for (const TMacro& macro : settings.Macros) {
    TSequenceRow row{TRowKind::rkMacro, KeysOf(macro.Key), PageToUtf8(ReadableMacroText(macro.Text), page), Tr("macro")};
    if (macro.Key.size() == 2) {
      const auto x = static_cast<std::uint8_t>(macro.Key[0]), y = static_cast<std::uint8_t>(macro.Key[1]);
      if (std::uint8_t c = typed(x, y))
        row.What = Format(Tr("macro, not reachable: the table types %s"),
                          {PageToUtf8(std::string(1, static_cast<char>(c)), page)});
      else if (const char* command = kl::IsCodePointStart(x, y) ? nullptr : kl::table::CommandOf(x, y))
        row.What = Format(Tr("macro, not reachable: the command %s runs"), {command});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::size_t> SearchRows(const std::vector<TSequenceRow>& rows, std::string_view query, bool ownOnly) {
  const std::string needle = Lower(query), keysNeedle = WithoutSpaces(needle);
  const std::vector<std::string> words = NameWords(query);  // a query's words as a name's
  const std::uint32_t cp = QueryCodePoint(keysNeedle);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TSequenceRow& row = rows[i];
    bool keep = needle.empty() ||
                (!keysNeedle.empty() && WithoutSpaces(Lower(row.Keys)).find(keysNeedle) != std::string::npos) ||
                Lower(row.Types).find(needle) != std::string::npos || (cp != 0 && row.CodePoint == cp) ||
                NameHas(row.NameWords, words) || (row.Kind == TRowKind::rkCommand && NameHas(NameWords(row.What), words));
    if (keep && (!ownOnly || row.Own)) kept.push_back(i);
  }
  return kept;
}

bool IsCodePointRule(const TSequenceRow& row) {
  return row.Kind == TRowKind::rkCommand && row.Keys.size() == 3 &&
         kl::IsCodePointStart(static_cast<std::uint8_t>(row.Keys[0]), static_cast<std::uint8_t>(row.Keys[2]));
}

std::size_t FirstMacroRow(const std::vector<TSequenceRow>& rows) {
  auto macro = std::find_if(rows.begin(), rows.end(), [](const TSequenceRow& r) { return r.Kind == TRowKind::rkMacro; });
  return static_cast<std::size_t>(macro - rows.begin());
}

}  // namespace klctl
