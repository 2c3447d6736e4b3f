#include "tools/keyloom-table/unicode.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "controller/config/unicode_table.h"
#include "controller/names/unicode_names.h"
#include "engine/code_point_input.h"
#include "engine/letter_case.h"
#include "engine/pair_keys.h"
#include "engine/unicode_block.h"
#include "engine/unicode_lookup.h"
#include "frame/unicode_table.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/generator.h"

namespace kl::table {
namespace {

// Key characters are printable ASCII, the same in every page.
std::string KeysText(std::string_view keys) {
  static const klctl::TCodePage ascii;
  std::string out;
  for (char c : keys) out += (out.empty() ? "" : " ") + Show(static_cast<std::uint8_t>(c), ascii);
  return out;
}
std::string PairText(std::uint8_t x, std::uint8_t y) { return KeysText(std::string{char(x), char(y)}); }

}  // namespace

std::string CodePointText(std::uint32_t cp) {
  std::string text = klctl::CodePointName(cp) + " '" + klctl::Utf8Of(cp) + "'";
  // A character without a name ends at the closing quote, with no space after it.
  if (const std::string name = klctl::CharacterName(cp); !name.empty()) text += " " + name;
  return text;
}

namespace {

// The macro table's search for a pair, in its own order: as typed, its case
// variants (bit 5 set in both characters first, whatever they are), the
// reversed pair, the reversed pair's case variants. The key found, or empty.
std::string MacroTaking(const std::vector<std::string>& keys, std::uint8_t c1, std::uint8_t c2,
                        TLookupOptions options) {
  // Passes over keys that are not exactly two characters long, so k[0] and k[1] are there to read.
  auto find = [&](std::uint8_t a, std::uint8_t b) -> std::string {
    for (const std::string& k : keys)
      if (k.size() == 2 && static_cast<std::uint8_t>(k[0]) == a && static_cast<std::uint8_t>(k[1]) == b) return k;
    return {};
  };
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c & ~0x20 : c); };
  auto variants = [&](std::uint8_t a, std::uint8_t b) -> std::string {
    // Setting bit 5 turns E into e and leaves the apostrophe alone, but it also turns @ (0x40)
    // into the grave accent (0x60), which up does not turn back. For E and an apostrophe the four
    // tries are e', e', E', E': the small letter wins over the capital.
    const std::uint8_t l1 = a | 0x20, l2 = b | 0x20, u1 = up(l1), u2 = up(l2);
    for (auto [p, q] : {std::pair{l1, l2}, {l1, u2}, {u1, u2}, {u1, l2}})
      if (std::string k = find(p, q); !k.empty()) return k;
    return {};
  };
  if (std::string k = find(c1, c2); !k.empty()) return k;
  if (options.IgnoreCase)
    if (std::string k = variants(c1, c2); !k.empty()) return k;
  if (options.AllowReversed)
    if (std::string k = find(c2, c1); !k.empty()) return k;
  if (options.IgnoreCase && options.AllowReversed) return variants(c2, c1);
  return {};
}

// The byte the table gives the pair in its own page, or 0 when it has nothing for it. The two keys
// are passed with a closing 0.
std::uint8_t AnsiResult(const TAnsiTable& table, std::uint8_t x, std::uint8_t y, TLookupOptions options) {
  const TTableField field = FieldOf(table.Bytes);
  const std::uint8_t pair[3] = {x, y, 0};
  return LookupPair(field.Bytes, pair, options);
}

// Where a reversed or case-changed form of one entry shadows another: keys
// that the Unicode table does not give as typed, and that the translation
// table does not hold as typed, are looked up in their other forms, the
// translation table's before the Unicode table's; the first form found types
// its character, and an entry that a later form reaches with another
// character is not typed for those keys. A note for each such pair of keys,
// at the shadowed Unicode entry's line (the first line for a translation
// table's entry), where the Unicode table is one of the two.
template <typename TAdd>
void ReportShadowedVariants(const klctl::TUnicodeTable& table, const TUnicodeBlock& block,
                            const std::vector<TAnsiTable>& tables, const std::vector<std::string>& macroKeys,
                            TLookupOptions options, const TAdd& add) {
  if (!options.AllowReversed && !options.IgnoreCase) return;
  std::map<std::string, std::size_t> lineOf;
  for (const klctl::TUnicodeLine& e : table.Entries)
    if (e.Keys.size() == 2) lineOf.insert({e.Keys, e.Offset});
  std::vector<const TAnsiTable*> each;
  for (const TAnsiTable& t : tables) each.push_back(&t);
  if (each.empty()) each.push_back(nullptr);
  struct TFound {
    bool Unicode;
    std::string Where, Form;
    std::uint32_t CodePoint;
    std::size_t Offset;
  };
  for (const TAnsiTable* t : each) {
    const TTableField field = FieldOf(t ? t->Bytes : std::string());
    for (int x = 0x21; x < 0x7F; ++x) {
      for (int y = 0x21; y < 0x7F; ++y) {
        const std::uint8_t pair[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
        if (CommandOf(pair[0], pair[1]) || !MacroTaking(macroKeys, pair[0], pair[1], options).empty()) continue;
        const TLookupOptions forPair = PairOptions(&block, pair, options);
        if (!forPair.AllowReversed && !forPair.IgnoreCase) continue;  // the Unicode table gives the keys as typed
        if (FindKey(field.Bytes, pair) >= 0) continue;  // the translation table holds them as typed
        TPairKeys forms;
        forms.AddAttempts(pair, options);
        std::vector<TFound> found;
        // How the form differs from the keys typed: swapped, in another
        // letter case, or both.
        auto formName = [&](int k) {
          const std::uint8_t a = forms.First[k], b = forms.Second[k];
          const bool sameOrder = Small(a) == Small(pair[0]) && Small(b) == Small(pair[1]);
          const bool reversed = !sameOrder;
          const bool recased = reversed ? a != pair[1] || b != pair[0] : a != pair[0] || b != pair[1];
          return PairText(a, b) + " (" + (reversed ? "reversed" : "") + (reversed && recased ? ", " : "") +
                 (recased ? "in another case" : "") + ")";
        };
        for (int k = 1; t && k < forms.Count; ++k) {
          const std::uint8_t key[3] = {forms.First[k], forms.Second[k], 0};
          const int at = FindKey(field.Bytes, key);
          if (at < 0 || at + 2 >= kTextMax || field.Bytes[at + 2] == 0) continue;
          const std::uint32_t cp = klctl::CodePointOfUtf8(t->Page.ToUtf8(field.Bytes[at + 2])).value_or(0);
          found.push_back({false, "the translation table " + t->Name, formName(k), cp, 0});
        }
        for (int k = 1; k < forms.Count; ++k) {
          if (const std::uint32_t cp = FindUnicodeEntry(block, forms.First[k], forms.Second[k])) {
            const auto line = lineOf.find(std::string{char(forms.First[k]), char(forms.Second[k])});
            found.push_back({true, "the Unicode table", formName(k), cp, line == lineOf.end() ? 0 : line->second});
          }
        }
        // The translation table's variants among themselves are its own
        // check's (keyloom-table check).
        for (std::size_t i = 1; i < found.size(); ++i) {
          if (found[i].CodePoint == found[0].CodePoint) continue;
          if (!found[0].Unicode && !found[i].Unicode) continue;
          add(false, found[i].Offset,
              "keys " + PairText(pair[0], pair[1]) + ": " + found[0].Where + "'s entry " + found[0].Form + " gives " +
                  CodePointText(found[0].CodePoint) + ", which shadows " + found[i].Where + "'s entry " +
                  found[i].Form + ", " + CodePointText(found[i].CodePoint));
          break;
        }
      }
    }
  }
}

}  // namespace

TUnicodeQualified QualifyUnicode(const TComposeFile& file, const std::vector<TAnsiTable>& tables,
                                 TLookupOptions options) {
  TUnicodeQualified q;
  std::set<std::string> seen;
  // A sequence is counted under the first test it fails, so the order of the tests decides the
  // numbers in Rejected.
  auto qualify = [&](const TComposePair& p) {
    auto reject = [&](const std::string& why) { ++q.Rejected[why]; };
    std::string keys, utf8;
    if (const char* why = TypedKeysAndResult(p, keys, utf8)) {
      reject(why);
      return;
    }
    const std::uint32_t cp = klctl::CodePointOfUtf8(utf8).value_or(0);
    if (!IsTypableCodePoint(cp)) {
      reject("a control character as the result");
      return;
    }
    const auto x = static_cast<std::uint8_t>(keys[0]), y = static_cast<std::uint8_t>(keys[1]);
    // Only a whole pair is tested here: a longer sequence that begins with a command's pair goes
    // on to the next test.
    if (keys.size() == 2 && CommandOf(x, y)) {
      reject("the pair of a built-in command");
      return;
    }
    // The keys are noted before the tables are asked, so a repeat of a pair that a table resolves
    // counts as a repeat. A sequence that failed a test above is not noted, and a later one with
    // the same keys can still qualify.
    if (!seen.insert(keys).second) {
      reject(keys.size() == 2 ? "the same two characters as an earlier sequence (other keysyms)"
                              : "the same characters as an earlier longer sequence (other keysyms)");
      return;
    }
    const TAnsiTable* taking = nullptr;
    // The first table in the caller's order that resolves the pair gives its name to the reason;
    // the others are then not asked.
    for (const TAnsiTable& t : tables)
      if (!taking && keys.size() == 2 && AnsiResult(t, x, y, options)) taking = &t;
    if (taking) {
      reject("resolved by the translation table " + taking->Name);
      return;
    }
    q.Entries.push_back({keys, cp});
  };
  for (const TComposePair& p : file.Pairs) qualify(p);
  for (const TComposePair& p : file.Longer) qualify(p);
  return q;
}

std::string FormatUnicodeTable(const std::vector<TUnicodeCandidate>& entries) {
  std::string out = "# Keyloom Unicode table: the two to four keys, the code point, the character, its name.\n";
  for (const TUnicodeCandidate& e : entries) {
    out += klctl::UnicodeLineText(e.Keys, e.CodePoint);
    if (const std::string name = klctl::CharacterName(e.CodePoint); !name.empty()) out += " " + name;
    out += "\n";
  }
  return out;
}

TCheckReport CheckUnicodeTable(std::string_view file, const std::vector<TAnsiTable>& tables,
                               const std::vector<std::string>& macroKeys, TLookupOptions options) {
  TCheckReport report;
  auto add = [&](bool problem, std::size_t offset, std::string message) {
    report.Findings.push_back({problem, static_cast<int>(offset), std::move(message)});
    ++(problem ? report.Problems : report.Notes);
  };
  const klctl::TUnicodeTable table = klctl::ParseUnicodeTable(file);
  // The table as the library holds it, for its own lookups.
  const std::vector<::TUnicodeEntry> records = klctl::ToUnicodeEntries(table.Entries);
  auto block = std::make_unique<TUnicodeBlock>();
  SetUnicodeTable(block.get(), reinterpret_cast<const TUnicodeEntry*>(records.data()),
                  static_cast<std::int32_t>(records.size()));

  // What takes a pair before the Unicode table is consulted, or empty: the
  // problem, and beside it a note for a translation table's same character.
  auto taking = [&](std::size_t offset, const std::string& entry, std::uint8_t x, std::uint8_t y, std::uint32_t own,
                    const std::string& consequence) {
    const std::string pair = own != 0 ? std::string("the pair") : "its first two keys " + PairText(x, y);
    bool reached = tables.empty(), problem = false;
    // The keys as typed are the entry's: the tables look them up as typed
    // alone; the macros keep their variants, and win.
    const std::uint8_t keys[3] = {x, y, 0};
    const TLookupOptions typed = PairOptions(block.get(), keys, options);
    for (const TAnsiTable& t : tables) {
      const std::uint8_t c = AnsiResult(t, x, y, typed);
      if (c == 0) {
        reached = true;
        continue;
      }
      const std::uint32_t cp = klctl::CodePointOfUtf8(t.Page.ToUtf8(c)).value_or(0);
      if (own != 0 && cp == own) {
        add(false, offset, entry + ": " + t.Name + " gives the pair the same character, " + Show(c, t.Page));
      } else {
        add(true, offset, entry + ": " + t.Name + " gives " + pair + " " + Show(c, t.Page) + " instead, so " +
                              consequence);
        problem = true;
      }
    }
    if (!reached) return problem;
    if (const char* command = CommandOf(x, y)) {
      add(true, offset, entry + ": the built-in command " + command + " (" + CommandPurpose(command) + ") takes " +
                            pair + ", so " + consequence);
      return true;
    }
    if (std::string key = MacroTaking(macroKeys, x, y, options); !key.empty()) {
      add(true, offset, entry + ": the macro " + key + " takes " + pair + ", so " + consequence);
      return true;
    }
    return problem;
  };

  std::size_t error = 0;
  std::map<std::string, int> firstLine;
  for (const klctl::TUnicodeLine& e : table.Entries) {
    // Report the lines that are no entry in their place among the others.
    for (; error < table.Errors.size() && table.Errors[error].Offset < e.Offset; ++error)
      add(true, table.Errors[error].Offset, table.Errors[error].What);
    ++report.Entries;
    const std::string entry = "entry " + KeysText(e.Keys) + " -> " + CodePointText(e.CodePoint);
    auto [at, fresh] = firstLine.insert({e.Keys, e.Line});
    if (!fresh) {
      add(true, e.Offset, entry + (e.Keys.size() == 2 ? ": the pair" : ": the sequence") + " has an entry on line " +
                              std::to_string(at->second) + " already, which the library keeps instead");
      continue;
    }
    if (firstLine.size() > kUnicodeCapacity) {
      add(true, e.Offset, entry + ": beyond the " + std::to_string(kUnicodeCapacity) + " entries the library keeps");
      continue;
    }
    const auto x = static_cast<std::uint8_t>(e.Keys[0]), y = static_cast<std::uint8_t>(e.Keys[1]);
    if (e.Keys.size() == 2) {
      taking(e.Offset, entry, x, y, e.CodePoint, "it never resolves");
      continue;
    }
    // A longer entry: its first two keys must resolve nothing anywhere.
    const std::string never = "the sequence never gets past them";
    if (taking(e.Offset, entry, x, y, 0, never)) continue;
    const std::uint8_t pair[3] = {x, y, 0};
    if (std::uint32_t cp = LookupUnicode(block.get(), pair, PairOptions(block.get(), pair, options))) {
      add(true, e.Offset, entry + ": the Unicode table gives its first two keys " + PairText(x, y) + " " +
                              CodePointText(cp) + ", so " + never);
      continue;
    }
    const auto* keys = reinterpret_cast<const std::uint8_t*>(e.Keys.data());
    if (e.Keys.size() == 4)
      if (std::uint32_t cp =
              LookupUnicodeSequence(block.get(), keys, 3, SequenceOptions(block.get(), keys, 3, options))) {
        add(true, e.Offset, entry + ": the Unicode table gives " + KeysText(e.Keys.substr(0, 3)) + " " +
                                CodePointText(cp) + ", so the sequence ends before its fourth key");
        continue;
      }
    const int n = static_cast<int>(e.Keys.size());
    if (LookupUnicodeSequence(block.get(), keys, n, SequenceOptions(block.get(), keys, n, options)) != e.CodePoint)
      add(true, e.Offset, entry + ": the sequence gives another entry's character");
  }
  for (; error < table.Errors.size(); ++error) add(true, table.Errors[error].Offset, table.Errors[error].What);

  // The start of a character typed by its code point: no entry may take it
  // (reported once, for the first of its forms that is taken).
  for (std::uint8_t second : {kCodePointStart[1], Capital(kCodePointStart[1])}) {
    const std::uint8_t start[3] = {kCodePointStart[0], second, 0};
    const std::string what = "the start " + PairText(start[0], start[1]) + " of a character typed by its code point";
    if (std::uint32_t cp = LookupUnicode(block.get(), start, options)) {
      add(true, 0, what + ": the Unicode table gives it " + CodePointText(cp) + ", which is typed instead");
      break;
    }
    if (BeginsLongerSequence(block.get(), start, 2, options)) {
      add(true, 0, what + ": a longer entry begins with it, so it stays open for that entry's keys instead");
      break;
    }
  }
  ReportShadowedVariants(table, *block, tables, macroKeys, options, add);
  std::stable_sort(report.Findings.begin(), report.Findings.end(),
                   [](const TFinding& a, const TFinding& b) { return a.Offset < b.Offset; });
  return report;
}

}  // namespace kl::table
