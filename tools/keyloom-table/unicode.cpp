#include "tools/keyloom-table/unicode.h"

#include <cstdio>
#include <set>

#include "controller/unicode_table.h"
#include "engine/unicode_block.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/generator.h"

namespace kl::table {
namespace {

// Key characters are printable ASCII, the same in every page.
std::string PairText(std::uint8_t x, std::uint8_t y) {
  static const klctl::TCodePage ascii;
  return Show(x, ascii) + " " + Show(y, ascii);
}

std::string CodePointText(std::uint32_t cp) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  return std::string(code) + " '" + klctl::Utf8Of(cp) + "'";
}

// The macro table's search for a pair, in its own order: as typed, its case
// variants (bit 5 set in both characters first, whatever they are), the
// reversed pair, the reversed pair's case variants. The key found, or empty.
std::string MacroTaking(const std::vector<std::string>& keys, std::uint8_t c1, std::uint8_t c2,
                        TLookupOptions options) {
  auto find = [&](std::uint8_t a, std::uint8_t b) -> std::string {
    for (const std::string& k : keys)
      if (k.size() == 2 && static_cast<std::uint8_t>(k[0]) == a && static_cast<std::uint8_t>(k[1]) == b) return k;
    return {};
  };
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c & ~0x20 : c); };
  auto variants = [&](std::uint8_t a, std::uint8_t b) -> std::string {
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

std::uint8_t AnsiResult(const TAnsiTable& table, std::uint8_t x, std::uint8_t y, TLookupOptions options) {
  const TTableField field = FieldOf(table.Bytes);
  const std::uint8_t pair[3] = {x, y, 0};
  return LookupPair(field.Bytes, pair, options);
}

}  // namespace

TUnicodeQualified QualifyUnicode(const TComposeFile& file, const std::vector<TAnsiTable>& tables,
                                 TLookupOptions options) {
  TUnicodeQualified q;
  std::set<std::pair<std::uint8_t, std::uint8_t>> seen;
  for (const TComposePair& p : file.Pairs) {
    auto reject = [&](const std::string& why) { ++q.Rejected[why]; };
    std::uint8_t x = 0, y = 0;
    std::string utf8;
    if (const char* why = TypedPairAndResult(p, x, y, utf8)) {
      reject(why);
      continue;
    }
    const std::uint32_t cp = klctl::CodePointOfUtf8(utf8).value_or(0);
    if (!IsTypableCodePoint(cp)) {
      reject("a control character as the result");
      continue;
    }
    if (CommandOf(x, y)) {
      reject("the pair of a built-in command");
      continue;
    }
    if (!seen.insert({x, y}).second) {
      reject("the same two characters as an earlier sequence (other keysyms)");
      continue;
    }
    const TAnsiTable* taking = nullptr;
    for (const TAnsiTable& t : tables)
      if (!taking && AnsiResult(t, x, y, options)) taking = &t;
    if (taking) {
      reject("resolved by the translation table " + taking->Name);
      continue;
    }
    q.Entries.push_back({x, y, cp});
  }
  return q;
}

std::string FormatUnicodeTable(const std::vector<TUnicodeCandidate>& entries) {
  std::string out = "# Keyloom Unicode table: the two keys, the code point, the character.\n";
  for (const TUnicodeCandidate& e : entries) out += klctl::UnicodeLineText(e.First, e.Second, e.CodePoint) + "\n";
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
  std::size_t error = 0;
  std::map<std::pair<std::uint8_t, std::uint8_t>, int> firstLine;
  for (const klctl::TUnicodeLine& e : table.Entries) {
    // Report the lines that are no entry in their place among the others.
    for (; error < table.Errors.size() && table.Errors[error].Offset < e.Offset; ++error)
      add(true, table.Errors[error].Offset, table.Errors[error].What);
    ++report.Entries;
    const std::string entry = "entry " + PairText(e.First, e.Second) + " -> " + CodePointText(e.CodePoint);
    auto [at, fresh] = firstLine.insert({{e.First, e.Second}, e.Line});
    if (!fresh) {
      add(true, e.Offset, entry + ": the pair has an entry on line " + std::to_string(at->second) +
                              " already, which the library keeps instead");
      continue;
    }
    if (firstLine.size() > kUnicodeCapacity) {
      add(true, e.Offset, entry + ": beyond the " + std::to_string(kUnicodeCapacity) + " entries the library keeps");
      continue;
    }
    // The commands and macros come next wherever a translation table leaves
    // the pair unresolved, and always without one.
    bool reached = tables.empty();
    for (const TAnsiTable& t : tables) {
      const std::uint8_t c = AnsiResult(t, e.First, e.Second, options);
      if (c == 0) {
        reached = true;
        continue;
      }
      const std::uint32_t cp = klctl::CodePointOfUtf8(t.Page.ToUtf8(c)).value_or(0);
      if (cp == e.CodePoint)
        add(false, e.Offset, entry + ": " + t.Name + " gives the pair the same character, " + Show(c, t.Page));
      else
        add(true, e.Offset,
            entry + ": " + t.Name + " gives the pair " + Show(c, t.Page) + " instead, so it never resolves");
    }
    if (!reached) continue;
    if (const char* command = CommandOf(e.First, e.Second)) {
      add(true, e.Offset, entry + ": the built-in command " + command + " (" + CommandPurpose(command) +
                              ") takes the pair, so it never resolves");
    } else if (std::string key = MacroTaking(macroKeys, e.First, e.Second, options); !key.empty()) {
      add(true, e.Offset, entry + ": the macro " + key + " takes the pair, so it never resolves");
    }
  }
  for (; error < table.Errors.size(); ++error) add(true, table.Errors[error].Offset, table.Errors[error].What);
  return report;
}

}  // namespace kl::table
