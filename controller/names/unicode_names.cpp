#include "controller/names/unicode_names.h"

#include <algorithm>
#include <cstdio>

#include "controller/names/unicode_names_data.h"

namespace klctl {
namespace {

// A reader over the compiled form, which the build makes and so trusts; it
// still stops at the form's end.
class TReader {
 public:
  explicit TReader(std::size_t at = 0) : At(at) {}
  bool AtEnd() const { return At >= kUnicodeNamesSize; }
  std::uint8_t Byte() { return AtEnd() ? 0 : kUnicodeNamesData[At++]; }
  std::uint32_t Word32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
    return v;
  }
  std::uint32_t Varint() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 7) {
      const std::uint8_t b = Byte();
      v |= std::uint32_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
  std::string_view Text(std::size_t n) {
    const std::size_t take = std::min(n, kUnicodeNamesSize - std::min(At, kUnicodeNamesSize));
    std::string_view s(reinterpret_cast<const char*>(kUnicodeNamesData) + At, take);
    At += take;
    return s;
  }
  std::size_t At;
};

struct TRange {
  std::uint32_t First, Last;
  std::string_view Prefix;
};

// The form read once: the words, and where each code point's name starts.
struct TIndex {
  std::vector<std::string_view> Words;
  std::vector<std::uint32_t> CodePoints;  // ascending
  std::vector<std::uint32_t> Offsets;     // of each name's word count
  std::vector<TRange> Ranges;

  TIndex() {
    TReader r;
    if (r.Text(4) != "KLN1") return;
    const std::uint32_t words = r.Word32();
    for (std::uint32_t i = 0; i < words && !r.AtEnd(); ++i) Words.push_back(r.Text(r.Byte()));
    const std::uint32_t names = r.Word32();
    std::uint32_t cp = 0;
    for (std::uint32_t i = 0; i < names && !r.AtEnd(); ++i) {
      cp += r.Varint();
      CodePoints.push_back(cp);
      Offsets.push_back(static_cast<std::uint32_t>(r.At));
      for (std::uint8_t n = r.Byte(); n > 0; --n) r.Varint();
    }
    const std::uint32_t ranges = r.Word32();
    for (std::uint32_t i = 0; i < ranges && !r.AtEnd(); ++i) {
      const std::uint32_t first = r.Word32(), last = r.Word32();
      Ranges.push_back({first, last, r.Text(r.Byte())});
    }
  }
};

const TIndex& Index() {
  static const TIndex index;
  return index;
}

// The Hangul syllables' names, by the standard's rule (Unicode 3.12).
std::string HangulName(std::uint32_t cp) {
  static const char* const lead[] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ",
                                     "C", "K", "T", "P", "H"};
  static const char* const vowel[] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
                                      "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
  static const char* const tail[] = {"",  "G",  "GG", "GS", "N",  "NJ", "NH", "D", "L", "LG", "LM", "LB", "LS", "LT",
                                     "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C", "K", "T", "P", "H"};
  const std::uint32_t s = cp - 0xAC00;
  return std::string("HANGUL SYLLABLE ") + lead[s / (21 * 28)] + vowel[s % (21 * 28) / 28] + tail[s % 28];
}

}  // namespace

std::string CharacterName(std::uint32_t cp) {
  if (cp >= 0xAC00 && cp <= 0xD7A3) return HangulName(cp);
  const TIndex& index = Index();
  for (const TRange& r : index.Ranges)
    if (cp >= r.First && cp <= r.Last) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cp));
      return std::string(r.Prefix) + hex;
    }
  auto at = std::lower_bound(index.CodePoints.begin(), index.CodePoints.end(), cp);
  if (at == index.CodePoints.end() || *at != cp) return {};
  TReader r(index.Offsets[static_cast<std::size_t>(at - index.CodePoints.begin())]);
  std::string name;
  for (std::uint8_t n = r.Byte(); n > 0; --n) {
    const std::uint32_t word = r.Varint();
    if (!name.empty()) name += ' ';
    if (word < index.Words.size()) name += index.Words[word];
  }
  return name;
}

std::size_t NamedCharacters() { return Index().CodePoints.size(); }
std::size_t CompiledNamesSize() { return kUnicodeNamesSize; }

std::vector<std::string> NameWords(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : name) {
    if (c == ' ' || c == '-') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace klctl
