/*
 * Checks a translation table by asking the lookup what its pairs give and comparing that with what
 * the entries say. Run first reduces the file to the text in force, then checks it entry by entry,
 * then goes through the pairs that can be typed. The passes share Field, which must be filled
 * before them, and collect findings in Report, which is sorted and counted last. Offsets in the
 * text are offsets in the file too, because text is cut from the end alone.
 */
#include "tools/keyloom-table/checker.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/letter_case.h"
#include "tools/keyloom-table/charset.h"

namespace kl::table {

namespace {

// How a typed pair relates to the key found for it. The reversed key is tried
// before any case variant, so a pair that is both is named reversed.
std::string VariantName(const std::uint8_t pair[2], const std::uint8_t* key, TLookupOptions options) {
  if (pair[0] == key[0] && pair[1] == key[1]) return "";
  if (options.AllowReversed && pair[0] == key[1] && pair[1] == key[0]) return "reversed";
  if (Small(pair[0]) == Small(key[0]) && Small(pair[1]) == Small(key[1])) return "case";
  // Neither change alone explains the match, so it takes both: for the key "ab", the typed pair
  // "BA" ends here.
  return "reversed, case";
}

class Checker {
 public:
  Checker(std::string_view file, TLookupOptions options, unsigned codePage)
      : File(file), Options(options), Page(klctl::SystemCodePage(codePage)) {}

  TCheckReport Run() {
    std::string_view text = TextOf(File);
    Field = FieldOf(text);
    // Rounds up, so that one or two bytes left over count as an incomplete entry: 7 bytes make (7
    // + 2) / 3 = 3 entries.
    Count = (Field.Length + kEntrySize - 1) / kEntrySize;
    Report.Entries = Count;
    for (int e = 0; e < Count; ++e) CheckEntry(e);
    CheckTypedPairs();
    // The passes add findings in their own order; the stable sort keeps those at one offset in the
    // order they were added.
    std::stable_sort(Report.Findings.begin(), Report.Findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.Offset < b.Offset; });
    for (const TFinding& f : Report.Findings) (f.Problem ? Report.Problems : Report.Notes)++;
    // Moves the report out of the member, so a Checker is good for one Run.
    return std::move(Report);
  }

 private:
  std::string Pair(std::uint8_t x, std::uint8_t y) const { return Show(x, Page) + " " + Show(y, Page); }
  std::string PageName() const { return klctl::CodePageName(Page.Number); }

  void Add(bool problem, int offset, std::string message) {
    Report.Findings.push_back({problem, offset, std::move(message)});
  }

  // The text a controlling program passes for the file, with what is wrong
  // with the file as text reported on the way.
  std::string_view TextOf(std::string_view body) {
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    // The mark is reported but stays in the text, so the later checks meet its bytes as the first
    // entry.
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
      Add(true, 0, "the file starts with a UTF-8 byte order mark: the library reads a table as " + PageName() + " text");
    if (std::size_t nul = body.find('\0'); nul != std::string_view::npos) {
      Add(true, static_cast<int>(nul),
          "a NUL byte: this is no text, and the text a controlling program passes ends here (" +
              std::to_string(body.size() - nul - 1) + " bytes after it are lost)");
      // Cut here so that the checks below judge only the text that is passed on. In "abc", NUL,
      // "de" the NUL is at 3 and 6 - 3 - 1 = 2 bytes are lost.
      body = body.substr(0, nul);
    }
    if (std::size_t end = body.find_first_of("\r\n"); end != std::string_view::npos)
      Add(true, static_cast<int>(end), "a line break inside the table: the table is one line, and a break in it is "
                                       "a character of the text");
    ReportUtf8(body);
    if (body.size() > static_cast<std::size_t>(kTextMax)) {
      std::size_t cut = body.size() - kTextMax;
      // Offset kTextMax is the first byte lost. Dividing it by the entry size and adding one names
      // the entry it falls in, even if that entry's first bytes are kept; rounding the full size
      // up names the last entry, complete or not.
      Add(true, kTextMax,
          "the text has " + std::to_string(body.size()) + " characters; the library keeps " +
              std::to_string(kTextMax) + ", so the last " + std::to_string(cut) + " are cut off (entries " +
              std::to_string(kTextMax / kEntrySize + 1) + " to " +
              std::to_string((body.size() + kEntrySize - 1) / kEntrySize) + ")");
      body = body.substr(0, kTextMax);
    }
    return body;
  }

  // Two or more bytes that form one UTF-8 character most likely come from an
  // editor that saved the table in the wrong code page. Reported once.
  void ReportUtf8(std::string_view body) {
    // first is the offset of the first such character, or -1 while there is none, and width is its
    // length in bytes; count goes on through the whole text.
    int first = -1, count = 0, width = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
      auto c = static_cast<std::uint8_t>(body[i]);
      // The lead byte gives the length. ASCII says nothing about the encoding, and 0x80 to 0xC1
      // and 0xF5 upwards begin no UTF-8 character, so these give 0 and are passed over.
      int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      if (n == 0 || i + n > body.size()) continue;
      bool all = true;
      // A continuation byte has the bits 10 on top. For 0xC3 0xA9, n is 2 and 0xA9 & 0xC0 is 0x80,
      // so the two count as one character.
      for (int k = 1; k < n; ++k) all = all && (static_cast<std::uint8_t>(body[i + k]) & 0xC0) == 0x80;
      if (!all) continue;
      if (first < 0) first = static_cast<int>(i), width = n;
      ++count;
      // The loop's own ++i adds the last step, so the scan goes on right behind the character.
      i += n - 1;
    }
    if (first < 0) return;
    std::string bytes;
    for (int k = 0; k < width; ++k) bytes += (k ? " " : "") + Show(static_cast<std::uint8_t>(body[first + k]), Page);
    Add(true, first,
        "the bytes " + bytes + " look like one character in UTF-8 (" + std::to_string(count) +
            " such places): the library reads a table as " + PageName() + ", one byte a character");
  }

  // True when the result byte lies inside the text. With 7 bytes, e = 1 needs offset 5 and is
  // complete; e = 2 needs offset 8 and is not.
  bool Complete(int e) const { return e * kEntrySize + 2 < Field.Length; }

  // e counts from 0 and is printed from 1. The first byte is read untested, so e must be below
  // Count; the other two are shown only if the text has them.
  std::string Label(int e) const {
    const std::uint8_t* p = Field.Bytes + e * kEntrySize;
    std::string label = "entry " + std::to_string(e + 1) + " " + Show(p[0], Page);
    if (e * kEntrySize + 1 < Field.Length) label += " " + Show(p[1], Page);
    if (Complete(e)) label += " -> " + Show(p[2], Page);
    return label;
  }

  // Where an occurrence starts, in the words of the entries it touches.
  std::string Describe(int at) const {
    // A pair can be found across entry borders, not just where an entry starts. For at = 4, e is 1
    // and the remainder 1, which gives "entry 2's second key and result".
    int e = at / kEntrySize;
    std::string n = std::to_string(e + 1);
    switch (at % kEntrySize) {
      case 0: return Complete(e) ? "entry " + n + "'s own pair" : "the incomplete entry " + n;
      case 1: return "entry " + n + "'s second key and result";
      default: return "entry " + n + "'s result and entry " + std::to_string(e + 2) + "'s first key";
    }
  }

  bool IsEntryStart(int at) const { return at % kEntrySize == 0 && Complete(at / kEntrySize); }

  void CheckEntry(int e) {
    int at = e * kEntrySize;
    const std::uint8_t* p = Field.Bytes + at;
    if (!Complete(e)) {
      Add(true, at, Label(e) + ": incomplete, " + (at + 1 < Field.Length ? "two keys and no result" : "a key alone"));
    }
    // The keys of an incomplete entry are checked as well, as far as it has them; the checks of
    // the result and the lookup need all three bytes and come after the return.
    for (int k = 0; k < 2 && at + k < Field.Length; ++k) {
      if (IsPairKeyChar(p[k])) continue;
      std::string which = k == 0 ? "first key" : "second key";
      Add(true, at + k,
          Label(e) + ": " + (p[k] == ' ' ? "the space bar cancels a sequence, so space cannot be the " + which
                                         : "no key of a US layout types " + Show(p[k], Page) + ", the " + which));
    }
    if (!Complete(e)) return;
    if (!klctl::IsCharOf(Page, p[2]))
      Add(true, at + 2, Label(e) + ": the result " + Show(p[2], Page) + " is no character of " + PageName());
    else if (p[2] < ' ' || p[2] == 0x7F)
      Add(false, at + 2, Label(e) + ": the result is a control character");

    std::uint8_t pair[3] = {p[0], p[1], 0};
    int found = FindPairOccurrence(Field.Bytes, pair, Options);
    // Any other offset means that another occurrence takes the pair. In "xababz" entry 2 is "abz"
    // at offset 3, but "ab" is found at offset 1, across the border, and gives the byte at 3, 'a',
    // instead of 'z'.
    if (found == at) return;
    std::uint8_t got = LookupPair(Field.Bytes, pair, Options);
    Add(true, at,
        Label(e) + ": the pair gives " + (got ? Show(got, Page) : std::string("nothing")) + " instead, from its first " +
            "occurrence at offset " + std::to_string(found) + " (" + Describe(found) +
            "), so no pair reaches this entry");
  }

  // Compares exactly, without the reversed or case variants, and counts complete entries only.
  bool IsOwnPair(std::uint8_t x, std::uint8_t y) const {
    for (int at = 0; at + 2 < Field.Length; at += kEntrySize)
      if (Field.Bytes[at] == x && Field.Bytes[at + 1] == y) return true;
    return false;
  }

  // Every pair that US-layout keys can type, looked up as the library would.
  void CheckTypedPairs() {
    // Keyed by the offset of the occurrence, so that all pairs that end at one place become one
    // finding. A pair goes into at most one of the three maps.
    std::map<int, std::vector<std::string>> hidden, variants, strays;
    std::map<int, std::string> hiddenCommand;
    for (const TTypedPair& typedPair : TypedPairs(Field, Options)) {
      const std::uint8_t* pair = typedPair.Keys;
      int found = typedPair.Occurrence;
      std::uint8_t got = typedPair.Result;
      std::string variant = VariantName(pair, Field.Bytes + found, Options);
      std::string typed = Pair(pair[0], pair[1]) + (variant.empty() ? "" : " (" + variant + ")");
      // Tested before the own pairs, so an entry that is written over a command's pair is reported
      // too. When the table gives nothing for the pair, the command still works and there is
      // nothing to report.
      if (const char* command = CommandOf(pair[0], pair[1])) {
        if (got != 0) {
          hidden[found].push_back(typed);
          hiddenCommand[found] = command;
        }
        continue;
      }
      if (got == 0) continue;                     // the pair goes on to the commands and macros
      if (IsOwnPair(pair[0], pair[1])) continue;  // an entry's own pair, checked with the entry
      (IsEntryStart(found) ? variants : strays)[found].push_back(typed);
    }
    auto join = [](const std::vector<std::string>& pairs) {
      std::string all;
      for (const std::string& p : pairs) all += (all.empty() ? "" : ", ") + p;
      return all;
    };
    auto subject = [this](int at) {
      return IsEntryStart(at) ? Label(at / kEntrySize)
                              : "offset " + std::to_string(at) + " (" + Describe(at) + ")";
    };
    for (const auto& [at, pairs] : hidden) {
      const std::string& command = hiddenCommand[at];
      Add(true, at,
          subject(at) + ": hides the built-in command " + command + ", which " + CommandPurpose(command.c_str()) +
              ", from " + join(pairs) + " (the result " + Show(Field.Bytes[at + 2], Page) + " is typed instead)");
    }
    for (const auto& [at, pairs] : variants)
      Add(false, at, subject(at) + ": also reached, only through a variant of its pair, by " + join(pairs));
    for (const auto& [at, pairs] : strays)
      Add(false, at,
          subject(at) + " is no entry, yet gives " + Show(Field.Bytes[at + 2], Page) + " to " + join(pairs));
  }

  // A view of the caller's bytes, which must outlive the checker; CheckTable creates and runs it
  // in one expression.
  std::string_view File;
  TLookupOptions Options;
  TCodePage Page;
  TTableField Field;
  int Count = 0;
  TCheckReport Report;
};

}  // namespace

TCheckReport CheckTable(std::string_view file, TLookupOptions options, unsigned codePage) {
  return Checker(file, options, codePage).Run();
}

}  // namespace kl::table
