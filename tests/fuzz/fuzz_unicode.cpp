// The Unicode table over any block and any pair, held to a plain model: the
// ten attempts of the translation table's lookup, each a scan of the entries
// from the first.
//
// Input: an option byte (bit 0 AllowReversed, bit 1 IgnoreCase, bit 2 the
// entries go through SetUnicodeTable, bit 3 the entries are sorted and
// indexed before they are written raw, bit 4 the keys below are typed
// through the compose machine, bit 5 the extension's index of the longer
// entries is written and read), the pair's two characters, with bit 4 a
// byte for how many keys (2 to 4), four key bytes and a 16-bit count of
// longer entries (for a raw block), then a 32-bit count, for a raw block
// with bit 5 a 16-bit amount by which each slot of the index, written as the
// export would, is moved, for a raw block neither sorted nor indexed its
// index (256 16-bit starts), then entries of 8 bytes. Written raw, the counts, the index and the entries are the block as
// another program left it; through the export, the count is how many entries
// the export is given, and the longer sequences among them are held to a
// plain model too: their lookup, whether keys begin one, and what the
// machine types for the keys (or that it stays open). Text results are held
// to the model by the characters they type: an entry given with
// KEYLOOM_TEXT_RESULT and its units' records, or a raw entry whose code
// point field is a text result, read from the block byte by byte. Whatever
// the index holds, whether keys begin a longer entry is the same with it as
// without it where the longer entries are sorted.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/code_point_input.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/unicode_lookup.h"
#include "engine/unicode_output.h"
#include "frame/unicode_table.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference.h"

using namespace kl;

namespace {

struct TKey {
  std::uint8_t First, Second;
};

// The attempts' keys in order, as the translation table's rules make them;
// a pair with a zero character has none in this table.
std::vector<TKey> Attempts(std::uint8_t x, std::uint8_t y, bool reversed, bool ignoreCase) {
  if (x == 0 || y == 0) return {};
  const std::uint8_t sx = ref::SmallOf(x), sy = ref::SmallOf(y), cx = ref::CapitalOf(x), cy = ref::CapitalOf(y);
  const struct {
    bool made;
    TKey key;
  } attempts[10] = {
      {true, {x, y}},         {reversed, {y, x}},
      {ignoreCase, {sx, sy}}, {ignoreCase, {sx, cy}},
      {ignoreCase, {cx, cy}}, {ignoreCase, {cx, sy}},
      {reversed && ignoreCase, {sy, sx}}, {reversed && ignoreCase, {sy, cx}},
      {reversed && ignoreCase, {cy, cx}}, {reversed && ignoreCase, {cy, sx}},
  };
  std::vector<TKey> out;
  for (const auto& a : attempts)
    if (a.made) out.push_back(a.key);
  return out;
}

// The index over entries: for each first character, how many entries have a
// smaller one.
std::vector<std::uint32_t> IndexOf(const TUnicodeEntry* entries, std::size_t n) {
  std::vector<std::uint32_t> below(257, 0);
  for (std::size_t i = 0; i < n; ++i) ++below[entries[i].First + 1];
  for (int c = 1; c < 257; ++c) below[c] += below[c - 1];
  return below;
}

bool Typable(std::uint32_t cp) { return cp >= 0x20 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }
bool Marked(const TUnicodeEntry& e) { return (e.CodePoint & kLongerSequenceMark) != 0; }
std::uint32_t Plain(const TUnicodeEntry& e) { return e.CodePoint & ~kLongerSequenceMark; }
// A given record's text of n units: its code point field KEYLOOM_TEXT_RESULT | n.
std::uint32_t GivenTextUnits(std::uint32_t cp) {
  return (cp & 0xFFFFFF00u) == 0x40000000u && (cp & 0xFF) >= 1 && (cp & 0xFF) <= 64 ? cp & 0xFF : 0;
}
bool IsPair(const TUnicodeEntry& e) {
  return !Marked(e) && e.First && e.Second && !e.Third && !e.Fourth &&
         (Typable(e.CodePoint) || GivenTextUnits(e.CodePoint));
}
bool IsLonger(const TUnicodeEntry& e) {
  return Marked(e) && e.First && e.Second && e.Third && (Typable(Plain(e)) || GivenTextUnits(Plain(e)));
}

// The characters of UTF-16 units as the library types them: a surrogate
// pair as one, a lone surrogate and a control character passed over.
std::vector<std::uint32_t> CodePointsOf(const std::vector<std::uint32_t>& units) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (Typable(cp)) out.push_back(cp);
  }
  return out;
}

// The model's own texts, of the entries given through the export: an entry
// of that model whose code point field is kModelText | i types Texts[i]. A
// raw block's model is the block's own entries, where no value is one.
constexpr std::uint32_t kModelText = 0x7F000000u;
std::vector<std::vector<std::uint32_t>> Texts;
bool ExportModel = false;
bool IsModelText(std::uint32_t result) { return ExportModel && (result & 0xFF000000u) == kModelText; }

// What a result types: a code point, one of the model's texts, or a text
// result's characters read from the block's bytes.
std::vector<std::uint32_t> TypedBy(const TUnicodeBlock& block, std::uint32_t result) {
  if (Typable(result)) return {result};
  if (IsModelText(result)) return Texts[result & 0xFFFFFF];
  const std::uint32_t first = result >> 8 & 0x1FFF, n = result & 0xFF;
  if ((result & 0xFFE00000u) != 0x40000000u || n < 1 || n > 64 || first < 260 || first + n > 8192) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
  std::vector<std::uint32_t> units;
  for (std::uint32_t i = 0; i < n; ++i) units.push_back(bytes[2 * (first + i)] | bytes[2 * (first + i) + 1] << 8);
  return CodePointsOf(units);
}
bool Stored(std::uint32_t result) { return Typable(result) || IsModelText(result) || IsTextResult(result); }
std::uint32_t LongKey(const std::uint8_t* k) {
  return std::uint32_t{k[0]} << 24 | std::uint32_t{k[1]} << 16 | std::uint32_t{k[2]} << 8 | k[3];
}
std::uint32_t LongKey(const TUnicodeEntry& e) {
  const std::uint8_t k[4] = {e.First, e.Second, e.Third, e.Fourth};
  return LongKey(k);
}

// The forms of n keys in their order: as typed; with IgnoreCase every letter
// small, then every letter capital.
std::vector<std::uint32_t> Forms(const std::uint8_t* keys, int n, bool ignoreCase) {
  std::vector<std::uint32_t> out;
  auto add = [&](int change) {
    std::uint8_t k[4] = {};
    for (int i = 0; i < n; ++i)
      k[i] = change == 0 ? keys[i] : change == 1 ? ref::SmallOf(keys[i]) : ref::CapitalOf(keys[i]);
    if (std::find(out.begin(), out.end(), LongKey(k)) == out.end()) out.push_back(LongKey(k));
  };
  add(0);
  if (ignoreCase) {
    add(1);
    add(2);
  }
  return out;
}

// The longer entries kept (the first given of each sequence): the code point
// of the first form that one has.
std::uint32_t LongModel(const std::vector<TUnicodeEntry>& longer, const std::uint8_t* keys, int n, bool ignoreCase) {
  for (int i = 0; i < n; ++i)
    if (keys[i] == 0) return 0;
  for (std::uint32_t form : Forms(keys, n, ignoreCase))
    for (const TUnicodeEntry& e : longer)
      if (LongKey(e) == form) return Plain(e);
  return 0;
}

bool BeginsModel(const std::vector<TUnicodeEntry>& longer, const std::uint8_t* keys, int n, bool ignoreCase) {
  for (int i = 0; i < n; ++i)
    if (keys[i] == 0) return false;
  const int shift = 8 * (4 - n);
  for (std::uint32_t form : Forms(keys, n, ignoreCase))
    for (const TUnicodeEntry& e : longer)
      if (LongKey(e) >> shift == form >> shift && (n == 2 ? e.Third : e.Fourth) != 0) return true;
  return false;
}
std::uint32_t KeyOf(const TUnicodeEntry& e) { return std::uint32_t{e.First} << 8 | e.Second; }

// For each attempt the first entry with its key decides: its code point, or
// nothing for this attempt when it cannot be typed.
std::uint32_t Model(const std::vector<TUnicodeEntry>& entries, const std::vector<TKey>& keys) {
  for (const TKey& k : keys) {
    for (const TUnicodeEntry& e : entries) {
      if (e.First != k.First || e.Second != k.Second) continue;
      if (Stored(e.CodePoint)) return e.CodePoint;
      break;
    }
  }
  return 0;
}

std::vector<sim::Post> Utf16Posts(win::HWND focus, std::uint32_t cp) {
  if (cp < 0x10000) return {{focus, win::WM_CHAR, cp, 1, true}};
  cp -= 0x10000;
  return {{focus, win::WM_CHAR, 0xD800 + (cp >> 10), 1, true}, {focus, win::WM_CHAR, 0xDC00 + (cp & 0x3FF), 1, true}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TReader in(data, size);
  const std::uint8_t options = in.Byte();
  const bool reversed = options & 1, ignoreCase = options & 2, viaExport = options & 4, sortRaw = options & 8;
  std::uint8_t pair[3] = {in.Byte(), in.Byte(), 0};
  const bool typeKeys = options & 16, withIndex = options & 32;
  int keyCount = 2;
  std::uint8_t typedKeys[4] = {};
  std::uint16_t longCount = 0;
  if (typeKeys) {
    keyCount = 2 + in.Byte() % 3;
    for (std::uint8_t& k : typedKeys) k = static_cast<std::uint8_t>(0x21 + in.Byte() % 94);  // printable, not space
    longCount = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
  }
  const std::uint32_t count = in.U32();
  const std::uint16_t skew = withIndex && !viaExport ? static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8) : 0;
  std::uint16_t start[256] = {};
  if (!viaExport && !sortRaw)
    for (std::uint16_t& s : start) s = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);

  std::vector<TUnicodeEntry> given;
  while (in.Left() >= sizeof(TUnicodeEntry) && given.size() < kUnicodeCapacity + 16) {
    TUnicodeEntry e;
    in.Bytes(reinterpret_cast<std::uint8_t*>(&e), sizeof e);
    given.push_back(e);
  }

  // The block and the extension behind it, as the library maps them,
  // exactly sized on the heap: a read past them is a sanitizer report.
  struct TMapping {
    TUnicodeBlock Block;
    TUnicodeExtension Extension;
  };
  auto mapping = std::make_unique<TMapping>();
  TUnicodeBlock* const block = &mapping->Block;
  const TUnicodeExtension* const extension = withIndex ? &mapping->Extension : nullptr;
  ExportModel = false;
  std::vector<TUnicodeEntry> model;  // the pairs in use, in the block's order
  std::vector<TUnicodeEntry> longer;  // the longer entries given, in the order given (first of each kept)
  bool sorted = true;
  if (viaExport) {
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(count, given.size()));
    const std::int32_t stored = SetUnicodeTable(block, given.data(), n, withIndex ? &mapping->Extension : nullptr);
    // The model keeps what can be typed, up to the capacity, in the order
    // given; a text's units share the room, four to an entry.
    Texts.clear();
    ExportModel = true;
    std::size_t units = 0;
    for (std::int32_t i = 0; i < n && model.size() + longer.size() < kUnicodeCapacity; ++i) {
      TUnicodeEntry e = given[i];
      if (!IsPair(e) && !IsLonger(e)) continue;
      const std::uint32_t textUnits = GivenTextUnits(Plain(e));
      if ((model.size() + longer.size() + 1) * 4 + units + textUnits > kUnicodeCapacity * 4) continue;
      if (textUnits) {
        std::vector<std::uint32_t> text;
        for (std::int32_t r = i + 1; r < n && text.size() < textUnits; ++r) {
          const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&given[r]);
          if (b[0] != 0 || b[1] < 1 || b[1] > 3 || b[1] > textUnits - text.size()) break;
          for (int k = 0; k < b[1]; ++k) text.push_back(b[2 + 2 * k] | b[3 + 2 * k] << 8);
        }
        if (text.size() != textUnits) continue;
        units += textUnits;
        e.CodePoint = (e.CodePoint & kLongerSequenceMark) | kModelText | static_cast<std::uint32_t>(Texts.size());
        Texts.push_back(CodePointsOf(text));
      }
      (IsLonger(given[i]) ? longer : model).push_back(e);
    }
    std::size_t distinct = 0, distinctLonger = 0;
    std::vector<bool> seen(1 << 16);
    for (const TUnicodeEntry& e : model) {
      distinct += !seen[KeyOf(e)];
      seen[KeyOf(e)] = true;
    }
    std::set<std::uint32_t> seenLonger;
    for (const TUnicodeEntry& e : longer) distinctLonger += seenLonger.insert(LongKey(e)).second;
    KL_CHECK(stored == static_cast<std::int32_t>(distinct + distinctLonger),
             "SetUnicodeTable stored another number of entries");
    KL_CHECK(block->Count == distinct, "the block's count is not its number of pairs");
    KL_CHECK(block->LongCount == distinctLonger, "the block's count of longer entries is not theirs");
    for (std::uint32_t i = distinct; i + 1 < distinct + distinctLonger; ++i)
      KL_CHECK(LongKey(block->Entries[i]) < LongKey(block->Entries[i + 1]), "the longer entries are not strictly sorted");
    for (std::uint32_t i = 0; i + 1 < block->Count; ++i)
      KL_CHECK(KeyOf(block->Entries[i]) < KeyOf(block->Entries[i + 1]), "the stored entries are not strictly sorted");
    const std::vector<std::uint32_t> below = IndexOf(block->Entries, block->Count);
    for (int c = 0; c < 256; ++c)
      KL_CHECK(block->Start[c] == below[c], "the index does not say where a first character's entries start");
    for (std::uint32_t i = 0; i < block->Count; ++i) {
      const TUnicodeEntry& e = block->Entries[i];
      KL_CHECK(e.First && e.Second && Stored(e.CodePoint) && e.Third == 0 && e.Fourth == 0, "an entry stored that cannot be typed");
    }
  } else {
    if (sortRaw)
      std::stable_sort(given.begin(), given.end(),
                       [](const TUnicodeEntry& a, const TUnicodeEntry& b) { return KeyOf(a) < KeyOf(b); });
    block->Count = count;
    block->LongCount = longCount;
    const std::size_t n = std::min<std::size_t>(given.size(), kUnicodeCapacity);
    std::copy(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(n), block->Entries);
    const std::size_t inUse = std::min<std::size_t>(count, kUnicodeCapacity);
    model.assign(block->Entries, block->Entries + inUse);
    for (std::size_t i = 0; i + 1 < model.size(); ++i) sorted = sorted && KeyOf(model[i]) <= KeyOf(model[i + 1]);
    // The index as the export writes it, over the entries in use, or the input's.
    const std::vector<std::uint32_t> below = IndexOf(model.data(), model.size());
    for (int c = 0; c < 256; ++c) {
      block->Start[c] = sortRaw ? static_cast<std::uint16_t>(below[c]) : start[c];
      sorted = sorted && block->Start[c] == below[c];
    }
    if (withIndex) {
      const std::uint32_t first = static_cast<std::uint32_t>(inUse);
      WriteLongerIndex(mapping->Extension.LongerIndex, *block, first, first + longCount);
      for (std::uint32_t& slot : mapping->Extension.LongerIndex.Slots)
        if (slot != 0) slot = (slot & 0xFFFF) | ((slot >> 16) + skew) << 16;
    }
  }
  // Whether the longer entries in use are strictly sorted, as the export
  // stores them.
  bool longerSorted = true;
  {
    const std::uint32_t first = std::min<std::uint32_t>(block->Count, kUnicodeCapacity);
    const std::uint32_t end = std::min<std::uint32_t>(first + block->LongCount, kUnicodeCapacity);
    for (std::uint32_t i = first; i + 1 < end; ++i)
      longerSorted = longerSorted && LongKey(block->Entries[i]) < LongKey(block->Entries[i + 1]);
  }

  const std::vector<TKey> keys = Attempts(pair[0], pair[1], reversed, ignoreCase);
  const std::uint32_t got = LookupUnicode(block, pair, {reversed, ignoreCase});
  if (viaExport || sorted) {
    // The export's table, or sorted entries with their index: exactly the
    // model. (The export keeps the first given of a pair; in the model, that
    // one comes first.)
    const std::uint32_t want = Model(model, keys);
    if ((got != 0) != (want != 0) || (viaExport ? TypedBy(*block, got) != TypedBy(*block, want) : got != want)) {
      std::fprintf(stderr, "pair %02X %02X, reversed %d, ignore case %d: LookupUnicode gave %X, the rules give %X\n",
                   pair[0], pair[1], reversed, ignoreCase, got, want);
      KL_CHECK(false, "LookupUnicode differs from the rules");
    }
  } else if (got != 0) {
    // Unsorted or a wrong index: an entry may be missed, but whatever is found
    // is an entry in use for one of the attempts, and can be typed.
    bool found = false;
    for (const TUnicodeEntry& e : model)
      for (const TKey& k : keys) found = found || (e.First == k.First && e.Second == k.Second && e.CodePoint == got);
    KL_CHECK(found && Stored(got), "LookupUnicode gave what no entry in use holds for the pair");
  }

  // What it types: the UTF-16 code units, each to the focus.
  sim::Reset();
  const win::HWND focus = sim::Window(0x77);
  sim::W().Focus = focus;
  TSharedBlock shared{};
  shared.AllowReversed = reversed;
  shared.IgnoreCase = ignoreCase;
  TProcess process;
  process.Block = &shared;
  process.Unicode = block;
  process.PendingPair[0] = pair[0];
  process.PendingPair[1] = pair[1];
  KL_CHECK(TryUnicode(process, LookupOptionsOf(shared), false) == (got != 0), "TryUnicode and LookupUnicode disagree");
  std::vector<sim::Post> want;
  for (std::uint32_t cp : TypedBy(*block, got))
    for (const sim::Post& post : Utf16Posts(focus, cp)) want.push_back(post);
  KL_CHECK(sim::W().Posts == want, "TryUnicode posted other messages than the character's code units");

  // The longer lookups over any block stay inside it; over the export's
  // table they are exactly the model.
  const TLookupOptions lookupOptions{reversed, ignoreCase};
  for (int n = 2; n <= 4; ++n) {
    const std::uint32_t cp = n >= 3 ? LookupUnicodeSequence(block, typedKeys, n, lookupOptions) : 0;
    TLongerHint searched = 0, indexed = 0;
    const bool begins = n <= 3 && BeginsLongerSequence(block, typedKeys, n, lookupOptions, &searched);
    const bool beginsIndexed = n <= 3 && BeginsLongerSequence(block, typedKeys, n, lookupOptions, &indexed, extension);
    if (longerSorted)
      KL_CHECK(beginsIndexed == begins && indexed == searched, "the index changed whether keys begin a longer entry");
    if (!viaExport) continue;
    const std::uint32_t wantLonger = n >= 3 ? LongModel(longer, typedKeys, n, ignoreCase) : 0u;
    KL_CHECK((cp != 0) == (wantLonger != 0) && TypedBy(*block, cp) == TypedBy(*block, wantLonger),
             "LookupUnicodeSequence differs from the rules");
    KL_CHECK(begins == (n <= 3 && BeginsModel(longer, typedKeys, n, ignoreCase)),
             "BeginsLongerSequence differs from the rules");
  }
  if (!typeKeys) return 0;

  // The typedKeys typed through the machine on a US layout: the pair as before,
  // then, where nothing takes it and a longer entry begins with it, the
  // sequence stays open for up to four typedKeys. Pairs of commands and the code
  // point's start have rules of their own.
  if (ref::CapitalOf(typedKeys[0]) == ref::CapitalOf(typedKeys[1]) && std::strchr("DHIM", ref::CapitalOf(typedKeys[0])))
    return 0;
  if (IsCodePointStart(typedKeys[0], typedKeys[1])) return 0;
  sim::Reset();
  sim::W().Focus = focus;
  sim::W().KeyLayout = sim::UsLayout();
  shared = TSharedBlock{};
  shared.AllowReversed = reversed;
  shared.IgnoreCase = ignoreCase;
  shared.BeepFlags = bfBeepOnUnresolved;
  BuildKeyCharTable(shared);
  TProcess machine;
  machine.Block = &shared;
  machine.Unicode = block;
  machine.UnicodeExtension = withIndex ? &mapping->Extension : nullptr;
  auto event = [&](std::uint32_t vk, std::uint32_t flags) { HandleKeyEvent(machine, 0, vk, flags); };
  event(0x11, 1);
  event(0x11, 0xC0000001);
  for (int i = 0; i < keyCount; ++i) {
    const auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(static_cast<char>(typedKeys[i])));
    if (scan & 0x100) event(0x10, 1);
    event(scan & 0xFF, 1);
    event(scan & 0xFF, 0xC0000001);
    if (scan & 0x100) event(0x10, 0xC0000001);
  }
  // Keys that the table gives as typed, as a pair or as the beginning of a
  // longer entry, are looked up as typed alone: at the pair, and again at
  // each further key of a longer sequence (where case is the only option).
  const bool pairAsTyped = (reversed || ignoreCase) &&
                           (Model(model, Attempts(typedKeys[0], typedKeys[1], false, false)) != 0 ||
                            BeginsModel(longer, typedKeys, 2, false));
  const bool pairReversed = reversed && !pairAsTyped, pairIgnoreCase = ignoreCase && !pairAsTyped;
  auto longerIgnoreCase = [&](int n) {
    return ignoreCase && LongModel(longer, typedKeys, n, false) == 0 && !BeginsModel(longer, typedKeys, n, false);
  };
  std::uint32_t typed = 0;
  bool open = false, beep = false;
  if (std::uint32_t cp =
          viaExport ? Model(model, Attempts(typedKeys[0], typedKeys[1], pairReversed, pairIgnoreCase)) : 0) {
    typed = cp;
  } else if (viaExport) {
    int n = 2;
    open = BeginsModel(longer, typedKeys, 2, pairIgnoreCase);
    beep = !open;
    while (open && n < keyCount) {
      ++n;
      const bool caseFree = longerIgnoreCase(n);
      if ((typed = LongModel(longer, typedKeys, n, caseFree)) != 0) {
        open = false;
      } else if (n == 4 || !BeginsModel(longer, typedKeys, n, caseFree)) {
        open = false;
        beep = true;
      }
    }
  }
  if (!viaExport) return 0;  // any block: the machine ran over it; sanitizers watch its reads
  KL_CHECK(machine.Composing == open, "the machine is open or closed other than the rules say");
  std::vector<sim::Post> chars;
  for (const sim::Post& p : sim::W().Posts)
    if (p.Window == focus) chars.push_back(p);
  std::vector<sim::Post> wantChars;
  for (std::uint32_t cp : TypedBy(*block, typed))
    for (const sim::Post& post : Utf16Posts(focus, cp)) wantChars.push_back(post);
  KL_CHECK(chars == wantChars, "the machine typed other than the rules say");
  KL_CHECK(sim::W().Beeps.size() == (beep ? 1u : 0u), "the machine beeped other than the rules say");
  return 0;
}
