// What the keyboard hook costs per key message, against what libxkbcommon's
// compose state machine costs for the same work, measured in one run.
//
//   keyloom_bench [Google Benchmark flags]   measure, then print the summary with the ratios
//   keyloom_bench --allocations-only         run every hook scenario once, count allocations
//   keyloom_bench --summary-lines            also print each verdict as "|what|figure|target|verdict"
//
// The hook runs on the thread that is about to take each key message of every
// hooked program, so it must be cheap and must never allocate: the heap is
// counted throughout the measured loops, and any allocation there makes the
// program fail (exit code 1). The Windows calls are the no-ops of
// platform/null/noop_windows.cpp. Timing figures are reported against their
// targets but never fail the run: they belong to the machine as much as to the code.
// KEYLOOM_ALLOCATIONS_ONLY: built without Google Benchmark and libxkbcommon,
// for --allocations-only alone (bench/fixed_loop.h).
#if KEYLOOM_ALLOCATIONS_ONLY
#include "bench/fixed_loop.h"
#else
#include <benchmark/benchmark.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#if !KEYLOOM_ALLOCATIONS_ONLY
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bench/worst_case.h"
#include "controller/config/unicode_table.h"
#include "controller/low_level/low_level_path.h"
#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/lookup.h"
#include "engine/macros.h"
#include "engine/unicode_lookup.h"
#include "frame/unicode_table.h"

// ---- Allocation counting ----
//
// malloc and its kin are replaced for the whole program (glibc lets the
// executable interpose them); operator new reaches them too. Allocations are
// counted only while a measured loop runs.

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

inline void Counted() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  Counted();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  Counted();
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  Counted();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

namespace kl {
namespace bench {
extern std::uintptr_t gThreadLayout;  // platform/null/noop_windows.cpp: what GetKeyboardLayout answers
}
namespace {

// Counts the allocations of one region; the totals go to the summary.
std::map<std::string, long> gAllocationsBy;

class TCountAllocations {
 public:
  explicit TCountAllocations(std::string what) : what_(std::move(what)) {
    start_ = gAllocations.load();
    gCounting = true;
  }
  ~TCountAllocations() {
    gCounting = false;
    gAllocationsBy[what_] += gAllocations.load() - start_;
  }

 private:
  std::string what_;
  long start_;
};

// ---- The shared block and the keys ----

constexpr std::uint32_t kCtrl = 0x11, kOemQuote = 0xDE;
// As a keyboard gives them, with a scan code: keys without one are the
// library's own posts, which the hook lets pass.
constexpr std::uint32_t kDown = 0x001E0001, kUp = 0xC01E0001;

alignas(64) TSharedBlock gBlock;

// A US layout, as BuildKeyCharTable would fill it.
void FillUsLayout(TSharedBlock& block) {
  std::memset(block.KeyCharTable, 0, sizeof block.KeyCharTable);
  auto put = [&](std::uint32_t vk, char plain, char shifted) {
    block.KeyCharTable[vk] = static_cast<std::uint8_t>(plain);
    block.KeyCharTable[256 + vk] = static_cast<std::uint8_t>(shifted);
  };
  for (char c = 'A'; c <= 'Z'; ++c) put(static_cast<std::uint8_t>(c), static_cast<char>(c | 0x20), c);
  const char* shiftedDigits = ")!@#$%^&*(";
  for (int d = 0; d < 10; ++d) put('0' + d, static_cast<char>('0' + d), shiftedDigits[d]);
  put(0x20, ' ', ' ');
  put(0xBA, ';', ':');
  put(0xBB, '=', '+');
  put(0xBC, ',', '<');
  put(0xBD, '-', '_');
  put(0xBE, '.', '>');
  put(0xBF, '/', '?');
  put(0xC0, '`', '~');
  put(0xDB, '[', '{');
  put(0xDC, '\\', '|');
  put(0xDD, ']', '}');
  put(kOemQuote, '\'', '"');
}

// The virtual key that types c on the US layout without Shift, 0 if none.
std::uint32_t KeyOf(std::uint8_t c) {
  for (std::uint32_t vk = 0; vk < 256; ++vk)
    if (gBlock.KeyCharTable[vk] == c) return vk;
  return 0;
}

void SetText(const std::string& text) {
  std::memset(gBlock.TranslationTable, 0, sizeof gBlock.TranslationTable);
  std::memcpy(gBlock.TranslationTable, text.data(), std::min(text.size(), kTranslationTableSize - 1));
}

std::uint8_t LengthPrefixed(std::uint8_t* out, const std::string& s) {
  out[0] = static_cast<std::uint8_t>(s.size());
  std::memcpy(out + 1, s.data(), s.size());
  return out[0];
}

void SetMacros(const std::vector<std::string>& keys) {
  ClearMacros(gBlock);
  std::uint8_t key[4], text[32];
  for (const auto& k : keys) {
    LengthPrefixed(key, k);
    LengthPrefixed(text, "Kind regards, K.");
    AddMacro(gBlock, key, text);
  }
}

void SetOptions(bool allowReversed, bool ignoreCase) {
  gBlock.AllowReversed = allowReversed;
  gBlock.IgnoreCase = ignoreCase;
}

// A fresh block and a fresh process state, as after SetKeyboardHook.
void ResetAll() {
  std::memset(&gBlock, 0, sizeof gBlock);
  FillUsLayout(gBlock);
  gBlock.NotifyWindow = 0x2002;
  gBlock.BeepFlags = bfBeepOnUnresolved;
  TProcess& p = ThisProcess();
  p.Block = &gBlock;
  p.Unicode = nullptr;
  p.UnicodeExtension = nullptr;
  p.HookHandle = nullptr;
  p.ComposeState = csIdle;
  p.Composing = false;
  p.ShiftDown = false;
  p.LastEvent = {};
}

// ---- Tables ----

// Latin-1 compose pairs in the order a hand-written table lists them: each
// accented letter typed letter first, then the signs.
std::vector<std::string> LatinPairs() {
  struct Accent {
    char Key;
    const char* Letters;
    const char* Results;
  };
  const Accent accents[] = {
      {'\'', "aeiouyAEIOUY", "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD"},
      {'`', "aeiouAEIOU", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9"},
      {'^', "aeiouAEIOU", "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"},
      {'"', "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
      {'~', "anoANO", "\xE3\xF1\xF5\xC3\xD1\xD5"},
      {',', "cC", "\xE7\xC7"},
      {'o', "aA", "\xE5\xC5"},
      {'/', "oO", "\xF8\xD8"},
  };
  std::vector<std::string> pairs;
  for (const auto& a : accents)
    for (std::size_t i = 0; a.Letters[i]; ++i) pairs.push_back({a.Letters[i], a.Key, a.Results[i]});
  const char* signs[] = {"!!\xA1", "??\xBF", "c/\xA2", "l-\xA3", "y=\xA5", "so\xA7", "co\xA9", "<<\xAB",
                         ">>\xBB", "ro\xAE", "+-\xB1", "12\xBD", "14\xBC", "34\xBE", "^1\xB9", "^2\xB2",
                         "^3\xB3", "mu\xB5", "pp\xB6", "..\xB7", "xx\xD7", ":-\xF7", "ss\xDF", "ae\xE6",
                         "AE\xC6", "th\xFE", "TH\xDE", "dh\xF0", "DH\xD0", "a_\xAA", "o_\xBA", "-,\xAC",
                         "ox\xA4", "||\xA6", "0^\xB0", "__\xAF", "''\xB4", ",,\xB8", "\"\"\xA8", "  \xA0"};
  for (const char* s : signs) pairs.push_back(s);
  return pairs;
}

// A realistic table of 300 entries (900 characters): every pair as listed,
// then typed the other way round, then with the second set of accent keys
// that tables carry for keyboards without the first.
std::string RealisticTable() {
  std::vector<std::string> base = LatinPairs();
  std::vector<std::string> entries = base;
  for (const auto& e : base) entries.push_back({e[1], e[0], e[2]});
  const std::map<char, char> alternate = {{'\'', ';'}, {'`', '\\'}, {'^', '>'}, {'"', ':'}, {'~', '-'}, {',', '.'}};
  for (const auto& e : base) {
    auto it = alternate.find(e[1]);
    if (it != alternate.end()) entries.push_back({e[0], it->second, e[2]});
    auto jt = alternate.find(e[0]);
    if (jt != alternate.end()) entries.push_back({jt->second, e[1], e[2]});
  }
  entries.resize(std::min<std::size_t>(entries.size(), 300));
  while (entries.size() < 300) entries.push_back({'#', static_cast<char>('0' + entries.size() % 10), '#'});
  std::string text;
  for (const auto& e : entries) text += e;
  return text;
}

std::string gDefaultTable;
const char* gDefaultTableOrigin = "";

void LoadDefaultTable() {
  std::ifstream in(KEYLOOM_SOURCE_DIR "/tables/default-latin1.txt", std::ios::binary);
  if (in) {
    gDefaultTable.assign(std::istreambuf_iterator<char>(in), {});
    while (!gDefaultTable.empty() && (gDefaultTable.back() == '\n' || gDefaultTable.back() == '\r'))
      gDefaultTable.pop_back();
    gDefaultTableOrigin = "tables/default-latin1.txt";
  }
  if (gDefaultTable.empty()) {
    gDefaultTable = RealisticTable();
    gDefaultTableOrigin = "a generated 300-entry Latin-1 table (tables/default-latin1.txt not present)";
  }
}

// The worst cases (worst_case.h), with the engine's own sizes.
static_assert(bench::kFullTable == kTranslationTableSize - 1 && bench::kAllMacros == kMacroSlots);
constexpr auto kWorstX = static_cast<std::uint8_t>(bench::kWorstX), kWorstY = static_cast<std::uint8_t>(bench::kWorstY);
using bench::AbsentTable;
using bench::FrequentFirstTable;
using bench::RepeatedTable;
using bench::UnmatchedMacroKeys;

// ---- The hook's event streams ----

// Windows calls the hook through a pointer; so does the benchmark, so that
// no compiler can fold the hook into the loop.
win::HOOKPROC volatile gHookProc = &KeyboardHookProc;

inline void Hook(std::uint32_t vk, std::uint32_t flags) {
  benchmark::DoNotOptimize(gHookProc(0, vk, flags));
}

// Tap Ctrl, press and release each key: the release of the last ends the
// sequence.
template <typename... TKeys>
inline void Gesture(TKeys... keys) {
  Hook(kCtrl, kDown);
  Hook(kCtrl, kUp);
  ((Hook(keys, kDown), Hook(keys, kUp)), ...);
}

// The posts of one gesture are no-ops; check the outcome through the state
// and a lookup of our own before measuring.
void ExpectIdle(benchmark::State& state) {
  if (ThisProcess().ComposeState != csIdle) state.SkipWithError("the gesture did not end the sequence");
}

void SetUpWorstCase(const std::string& text) {
  ResetAll();
  SetText(text);
  SetOptions(true, true);
  SetMacros(UnmatchedMacroKeys());
}

// ---- Keyloom ----

// One loop for the ordinary key on the shared table's layout and on a
// second one, so that both figures come from the same code.
void SecondLayout();
void OrdinaryKeys(benchmark::State& state, bool second) {
  ResetAll();
  SetText(gDefaultTable);
  if (second) SecondLayout();
  TCountAllocations count(second ? "ordinary key, second layout" : "ordinary key");
  for (auto _ : state) {
    Hook('X', kDown);
    Hook('X', kUp);
  }
  bench::gThreadLayout = 0;
}

void BM_OrdinaryKey(benchmark::State& state) { OrdinaryKeys(state, false); }

struct TPairCase {
  std::uint8_t X, Y;
};

// The pair of the default table's é, or its first entry.
TPairCase DefaultTablePair(bool last) {
  const std::string& t = gDefaultTable;
  if (!last) {
    std::size_t at = t.find("e'");
    if (at != std::string::npos && KeyOf('e') && KeyOf('\'')) return {'e', '\''};
  }
  // The last entry (or, for the first, the first) whose two keys the layout types unshifted
  // and whose first occurrence is where it stands.
  for (std::size_t i = 0; i + 3 <= t.size(); i += 3) {
    std::size_t at = last ? t.size() / 3 * 3 - 3 - i : i;
    auto x = static_cast<std::uint8_t>(t[at]), y = static_cast<std::uint8_t>(t[at + 1]);
    if (KeyOf(x) && KeyOf(y) && t.find(t.substr(at, 2)) == at) return {x, y};
  }
  return {'e', '\''};
}

void GestureThroughDefaultTable(benchmark::State& state, bool last) {
  ResetAll();
  SetText(gDefaultTable);
  TPairCase pair = DefaultTablePair(last);
  const std::uint8_t key[3] = {pair.X, pair.Y, 0};
  if (LookupPair(gBlock.TranslationTable, key, LookupOptionsOf(gBlock)) == 0) {
    state.SkipWithError("the default table does not resolve the pair");
    return;
  }
  std::string label = std::string(1, static_cast<char>(pair.X)) + static_cast<char>(pair.Y) + " at " +
                      std::to_string(FindKey(gBlock.TranslationTable, key)) + " of " +
                      std::to_string(std::strlen(reinterpret_cast<const char*>(gBlock.TranslationTable)));
  state.SetLabel(label);
  const std::uint32_t first = KeyOf(pair.X), second = KeyOf(pair.Y);
  {
    TCountAllocations count("gesture through the default table");
    for (auto _ : state) Gesture(first, second);
  }
  ExpectIdle(state);
}

void BM_Gesture(benchmark::State& state) { GestureThroughDefaultTable(state, false); }
void BM_GestureLastEntry(benchmark::State& state) { GestureThroughDefaultTable(state, true); }

// The bundled Unicode table, as keyloom-ctl hands it over, in a mapping
// laid out as the library's: the block and the extension behind it, which
// holds the index of the longer entries that SetUnicodeTable writes.
struct TUnicodeMapping {
  TUnicodeBlock Block;
  TUnicodeExtension Extension;
};
alignas(64) TUnicodeMapping gUnicodeMapping;
TUnicodeBlock& gUnicode = gUnicodeMapping.Block;

bool LoadUnicodeTable() {
  std::ifstream in(KEYLOOM_SOURCE_DIR "/tables/unicode-default.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const klctl::TUnicodeTable table = klctl::ParseUnicodeTable(text);
  const std::vector<::TUnicodeEntry> entries = klctl::ToUnicodeEntries(table.Entries);
  return SetUnicodeTable(&gUnicode, reinterpret_cast<const TUnicodeEntry*>(entries.data()),
                         static_cast<std::int32_t>(entries.size()), &gUnicodeMapping.Extension) > 0;
}

// The process reads both blocks of the mapping, as the library's does.
void UseUnicodeMapping(bool use) {
  ThisProcess().Unicode = use ? &gUnicode : nullptr;
  ThisProcess().UnicodeExtension = use ? &gUnicodeMapping.Extension : nullptr;
}

// l / (U+0142): the translation table searched to its end, the commands, no
// macro, then the Unicode table's binary search and PostMessageW.
void BM_GestureUnicode(benchmark::State& state) {
  ResetAll();
  SetText(gDefaultTable);
  UseUnicodeMapping(true);
  const std::uint8_t key[3] = {'l', '/', 0};
  if (gUnicode.Count == 0 || LookupPair(gBlock.TranslationTable, key, LookupOptionsOf(gBlock)) != 0 ||
      LookupUnicode(&gUnicode, key, LookupOptionsOf(gBlock)) != 0x0142) {
    state.SkipWithError("the bundled tables do not leave l / to the Unicode table");
    return;
  }
  state.SetLabel(std::to_string(gUnicode.Count) + " entries");
  const std::uint32_t first = KeyOf('l'), second = KeyOf('/');
  {
    TCountAllocations count("gesture through the Unicode table");
    for (auto _ : state) Gesture(first, second);
  }
  ExpectIdle(state);
  UseUnicodeMapping(false);
}

// b , e (U+1E1D): the pair b , resolves nothing anywhere (the translation
// table searched to its end, the commands, the macros, the Unicode pairs) but
// begins a longer entry; the third key is looked up among the longer ones.
void BM_GestureUnicodeThree(benchmark::State& state) {
  ResetAll();
  SetText(gDefaultTable);
  UseUnicodeMapping(true);
  const std::uint8_t keys[3] = {'b', ',', 'e'};
  if (LookupUnicodeSequence(&gUnicode, keys, 3, LookupOptionsOf(gBlock)) != 0x1E1D ||
      LookupPair(gBlock.TranslationTable, keys, LookupOptionsOf(gBlock)) != 0) {
    state.SkipWithError("the bundled tables do not give b , e through the Unicode table's longer entries");
    return;
  }
  state.SetLabel(std::to_string(gUnicode.LongCount) + " longer entries");
  const std::uint32_t first = KeyOf('b'), second = KeyOf(','), third = KeyOf('e');
  {
    TCountAllocations count("three-key gesture through the Unicode table");
    for (auto _ : state) Gesture(first, second, third);
  }
  ExpectIdle(state);
  UseUnicodeMapping(false);
}

// The gesture e ' through the default table, begun by another compose key
// than Ctrl or with a time limit: what the choice costs against
// BM_Gesture. The do-nothing clock runs 2^20 ms a call, so the limit is one
// that no key reaches: the gesture pays for the clock and the test.
alignas(64) TUnicodeExtension gExtension;

void GestureWithOptions(benchmark::State& state, TComposeKey composeKey, std::uint32_t vk, std::uint32_t timeoutMs) {
  ResetAll();
  SetText(gDefaultTable);
  gExtension = {};
  gExtension.Sequence.ComposeKey = composeKey;
  gExtension.Sequence.TimeoutMs = timeoutMs;
  ThisProcess().UnicodeExtension = &gExtension;
  const std::uint32_t first = KeyOf('e'), second = KeyOf('\'');
  {
    TCountAllocations count("gesture with a compose key or a time limit");
    for (auto _ : state) {
      Hook(vk, kDown);
      Hook(vk, kUp);
      Hook(first, kDown);
      Hook(first, kUp);
      Hook(second, kDown);
      Hook(second, kUp);
    }
  }
  ExpectIdle(state);
  if (ThisProcess().PendingPair[0] != 'e') state.SkipWithError("the compose key started no sequence");
  ThisProcess().UnicodeExtension = nullptr;
}

// Caps Lock as the hook takes it puts a press and release of the lock into
// the input (calls that do nothing here); Pause puts nothing.
void BM_GestureCapsLock(benchmark::State& state) { GestureWithOptions(state, ckCapsLock, 0x14, 0); }
void BM_GesturePause(benchmark::State& state) { GestureWithOptions(state, ckPause, 0x13, 0); }
void BM_GestureTimeLimit(benchmark::State& state) { GestureWithOptions(state, ckCtrl, kCtrl, 0xFFFFFFFFu); }

// The lookup of every pair that the bundled Unicode table has and of as many
// that no table has, beside the default table with AllowReversed (the
// bundled settings): the translation table, then the Unicode table, in the
// order of today (the pair's keys as typed first in every table) and in the
// order before it (every table's variants under the options alike).
std::vector<std::array<std::uint8_t, 3>> gLookupPairs;

void LookupOrder(benchmark::State& state, bool typedFirst) {
  ResetAll();
  SetText(gDefaultTable);
  SetOptions(true, false);
  if (gLookupPairs.empty()) {
    for (std::uint32_t i = 0; i < gUnicode.Count; ++i) {
      gLookupPairs.push_back({gUnicode.Entries[i].First, gUnicode.Entries[i].Second, 0});
      gLookupPairs.push_back({gUnicode.Entries[i].First, static_cast<std::uint8_t>('~' - i % 10), 0});
    }
  }
  const TLookupOptions options = LookupOptionsOf(gBlock);
  for (auto _ : state) {
    for (const auto& pair : gLookupPairs) {
      std::uint32_t typed = 0;
      const TLookupOptions o = typedFirst ? PairOptions(&gUnicode, pair.data(), options, &typed) : options;
      std::uint32_t found = LookupPair(gBlock.TranslationTable, pair.data(), o);
      if (found == 0) found = typed != 0 ? typed : LookupUnicode(&gUnicode, pair.data(), o, typedFirst);
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetLabel(std::to_string(gLookupPairs.size()) + " pairs");
}

void BM_LookupTypedFirst(benchmark::State& state) { LookupOrder(state, true); }
void BM_LookupVariantsAlike(benchmark::State& state) { LookupOrder(state, false); }

// The hooked thread on a layout other than the shared table's: an ordinary
// key, and a gesture through the process's own table (built at the first
// Ctrl tap, before the measured loop).
void SecondLayout() {
  gBlock.KeyLayout = 0x04090409;
  bench::gThreadLayout = 0x040C040C;
}

void BM_OrdinaryKeySecondLayout(benchmark::State& state) { OrdinaryKeys(state, true); }

void GestureOneTwo(benchmark::State& state, bool second) {
  ResetAll();
  SetText(gDefaultTable);
  if (second) SecondLayout();
  const std::uint32_t one = KeyOf('1'), two = KeyOf('2');
  Gesture(one, two);  // builds the process's own table for the second layout
  if (second && (ThisProcess().Keys == nullptr || ThisProcess().Keys->Layout != 0x040C040C)) {
    state.SkipWithError("no key table of the process's own");
    return;
  }
  {
    TCountAllocations count(second ? "gesture, second layout" : "gesture 1 2");
    for (auto _ : state) Gesture(one, two);
  }
  ExpectIdle(state);
  bench::gThreadLayout = 0;
}

void BM_GestureSharedLayout(benchmark::State& state) { GestureOneTwo(state, false); }
void BM_GestureSecondLayout(benchmark::State& state) { GestureOneTwo(state, true); }

void WorstCaseGesture(benchmark::State& state, const std::string& text) {
  SetUpWorstCase(text);
  const std::uint32_t first = KeyOf(kWorstX), second = KeyOf(kWorstY);
  {
    TCountAllocations count("worst-case gesture");
    for (auto _ : state) Gesture(first, second);
  }
  ExpectIdle(state);
}

void BM_WorstFrequentFirst(benchmark::State& state) { WorstCaseGesture(state, FrequentFirstTable()); }
void BM_WorstRepeated(benchmark::State& state) { WorstCaseGesture(state, RepeatedTable()); }
void BM_BestCaseScan(benchmark::State& state) { WorstCaseGesture(state, AbsentTable()); }

void LookupOnly(benchmark::State& state, const std::string& text) {
  SetUpWorstCase(text);
  const std::uint8_t pair[3] = {kWorstX, kWorstY, 0};
  TLookupOptions options = LookupOptionsOf(gBlock);
  TCountAllocations count("lookup");
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupPair(gBlock.TranslationTable, pair, options));
  }
}

void BM_LookupFrequentFirst(benchmark::State& state) { LookupOnly(state, FrequentFirstTable()); }
void BM_LookupRepeated(benchmark::State& state) { LookupOnly(state, RepeatedTable()); }
void BM_LookupAbsent(benchmark::State& state) { LookupOnly(state, AbsentTable()); }

void BM_MacroSearch(benchmark::State& state) {
  SetUpWorstCase(AbsentTable());
  TProcess& p = ThisProcess();
  p.PendingPair[0] = kWorstX;
  p.PendingPair[1] = kWorstY;
  p.PendingPair[2] = 0;
  TCountAllocations count("macro search");
  for (auto _ : state) benchmark::DoNotOptimize(TryMacro(p));
}

// ---- Reference scans: ten searches over 1023 bytes, no hit ----

const std::string& ReferenceText() {
  static const std::string text = AbsentTable() + std::string(1, '\0');
  return text;
}

__attribute__((noinline)) int ByteLoop(const std::uint8_t* text, int length, std::uint8_t a, std::uint8_t b) {
  for (int s = 0; s + 1 < length; ++s)
    if (text[s] == a && text[s + 1] == b) return s;
  return -1;
}

void BM_RefByteLoop(benchmark::State& state) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(ReferenceText().data());
  for (auto _ : state)
    for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(ByteLoop(text, 1023, static_cast<std::uint8_t>('a' + i), 'b'));
}

#if defined(__SSE2__)
__attribute__((noinline)) int Sse2Scan(const std::uint8_t* text, int length, std::uint8_t a, std::uint8_t b) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
  for (int s = 0; s + 1 < length; s += 16) {
    auto here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s));
    auto next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s + 1));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, va), _mm_cmpeq_epi8(next, vb))));
    if (hits) return s + __builtin_ctz(hits);
  }
  return -1;
}

void BM_RefSse2Scan(benchmark::State& state) {
  static std::uint8_t padded[1024 + 32];
  std::memcpy(padded, ReferenceText().data(), 1024);
  for (auto _ : state)
    for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(Sse2Scan(padded, 1023, static_cast<std::uint8_t>('a' + i), 'b'));
}
#endif

#if !KEYLOOM_ALLOCATIONS_ONLY
// ---- A minimal hook ----

// The least a hook procedure does for an ordinary key (what
// bench/wine/minimal_dll.cpp's does), called the same way as the library's:
// the floor of the ordinary key's figure, the loop and the calls included.
__attribute__((noinline)) win::LRESULT KL_STDCALL MinimalHookProc(int code, win::WPARAM, win::LPARAM) noexcept {
  return code != 0 ? 1 : 0;
}

win::HOOKPROC volatile gMinimalHookProc = &MinimalHookProc;

void BM_MinimalHook(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(gMinimalHookProc(0, 'X', kDown));
    benchmark::DoNotOptimize(gMinimalHookProc(0, 'X', kUp));
  }
}

// ---- libxkbcommon ----

constexpr const char* kComposeFile = "/usr/share/X11/locale/en_US.UTF-8/Compose";

struct TXkb {
  xkb_context* Context = nullptr;
  xkb_compose_table* Table = nullptr;
  xkb_compose_state* State = nullptr;
  const char* Origin = "";
};

TXkb& Xkb() {
  static TXkb xkb = [] {
    TXkb x;
    x.Context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!x.Context) return x;
    // The standard file itself, not the user's own (~/.XCompose, $XCOMPOSEFILE).
    if (FILE* f = std::fopen(kComposeFile, "r")) {
      x.Table = xkb_compose_table_new_from_file(x.Context, f, "en_US.UTF-8", XKB_COMPOSE_FORMAT_TEXT_V1,
                                                XKB_COMPOSE_COMPILE_NO_FLAGS);
      std::fclose(f);
      x.Origin = kComposeFile;
    }
    if (!x.Table) {
      x.Table = xkb_compose_table_new_from_locale(x.Context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
      x.Origin = "the en_US.UTF-8 locale's Compose file";
    }
    if (x.Table) x.State = xkb_compose_state_new(x.Table, XKB_COMPOSE_STATE_NO_FLAGS);
    return x;
  }();
  return xkb;
}

void BM_XkbNonStarting(benchmark::State& state) {
  xkb_compose_state* s = Xkb().State;
  if (!s) return state.SkipWithError("no Compose table for en_US.UTF-8");
  xkb_compose_state_reset(s);
  for (auto _ : state) benchmark::DoNotOptimize(xkb_compose_state_feed(s, XKB_KEY_x));
  if (xkb_compose_state_get_status(s) != XKB_COMPOSE_NOTHING) state.SkipWithError("x started a sequence");
}

void BM_XkbSequence(benchmark::State& state) {
  xkb_compose_state* s = Xkb().State;
  if (!s) return state.SkipWithError("no Compose table for en_US.UTF-8");
  xkb_compose_state_reset(s);
  for (auto _ : state) {
    xkb_compose_state_feed(s, XKB_KEY_Multi_key);
    xkb_compose_state_feed(s, XKB_KEY_e);
    xkb_compose_state_feed(s, XKB_KEY_apostrophe);
    benchmark::DoNotOptimize(xkb_compose_state_get_one_sym(s));
  }
  if (xkb_compose_state_get_one_sym(s) != XKB_KEY_eacute) state.SkipWithError("Multi_key e ' did not give eacute");
}

#endif

// ---- The controller's low-level path ----

// The path over the benchmark's block, with the foreground window classified
// as a console (served) or as an ordinary program (the library's), and the
// code page taken as Latin-1.
const klctl::TWindow kForeground = reinterpret_cast<klctl::TWindow>(std::uintptr_t{0x1234});
constexpr std::uint32_t kLlUp = 0x80, kLCtrl = 0xA2;

std::unique_ptr<klctl::TLowLevelPath> LowLevelPath(bool serves) {
  static std::uint32_t ansi[256];
  for (int c = 0; c < 256; ++c) ansi[c] = static_cast<std::uint32_t>(c);
  auto path = std::make_unique<klctl::TLowLevelPath>(&gBlock, nullptr, 0x2000, klctl::TLowLevelMode::mAuto, ansi);
  klctl::TWindowEntry entry;
  entry.Window = kForeground;
  entry.Reach = serves ? klctl::TReach::rConsole : klctl::TReach::rLibrary;
  entry.Classified = true;
  path->Classified(entry);
  return path;
}

// A key in a window that the library serves: what the low-level callback
// adds to every key there (the window found in the cache, the key handed on).
void BM_LowLevelOrdinaryKey(benchmark::State& state) {
  ResetAll();
  SetText(gDefaultTable);
  auto path = LowLevelPath(false);
  TCountAllocations count("low-level callback, a known window");
  for (auto _ : state) {
    benchmark::DoNotOptimize(path->OnKey({'X', 0x2D, 0, 0}, kForeground));
    benchmark::DoNotOptimize(path->OnKey({'X', 0x2D, kLlUp, 0}, kForeground));
  }
}

// The first key in a window that the classifier has not given yet: a look
// through the whole cache that finds nothing, and the key handed on by the
// mode alone. Each iteration's window is a new one, and the cache is full
// of others, as after a while of use.
void BM_LowLevelFirstKeyNewWindow(benchmark::State& state) {
  ResetAll();
  SetText(gDefaultTable);
  auto path = LowLevelPath(false);
  for (std::uintptr_t w = 1; w < klctl::TWindowCache::kSize; ++w) {
    klctl::TWindowEntry entry;
    entry.Window = reinterpret_cast<klctl::TWindow>(0x10000 + w);
    entry.Classified = true;
    path->Classified(entry);
  }
  std::uintptr_t next = 0x100000;
  TCountAllocations count("low-level callback, a new window");
  for (auto _ : state) {
    const auto window = reinterpret_cast<klctl::TWindow>(next++);
    benchmark::DoNotOptimize(path->OnKey({'X', 0x2D, 0, 0}, window));
  }
}

// The whole gesture e ' in a console: six callbacks, the playback thread's
// taking of its one step (and of the release held back behind it), and the
// notifier's of the machine's three notifications.
void BM_LowLevelGesture(benchmark::State& state) {
  ResetAll();
  SetText(gDefaultTable);
  auto path = LowLevelPath(true);
  klctl::TStep step;
  kl::TNote notes[klctl::TLowLevelPath::kNotes];
  std::uint32_t typed = 0;
  for (auto _ : state) {
    path->OnKey({kLCtrl, 0x1D, 0, 0}, kForeground);
    path->OnKey({kLCtrl, 0x1D, kLlUp, 0}, kForeground);
    path->OnKey({'E', 0x12, 0, 0}, kForeground);
    path->OnKey({'E', 0x12, kLlUp, 0}, kForeground);
    path->OnKey({kOemQuote, 0x28, 0, 0}, kForeground);
    path->OnKey({kOemQuote, 0x28, kLlUp, 0}, kForeground);
    while (path->TakeStep(step, kForeground, 0)) {
      if (step.Kind == klctl::TStep::sText) typed = step.Value;
      path->StepDone();
    }
    path->TakeNotes(notes, klctl::TLowLevelPath::kNotes);
  }
  if (typed != 0xE9) state.SkipWithError("the low-level gesture did not type e acute");
}

// ---- Registration and the summary ----

struct TEntry {
  const char* Name;
  void (*Function)(benchmark::State&);
};

const TEntry kBenchmarks[] = {
    {"keyloom/ordinary_key_down_up", BM_OrdinaryKey},
    {"keyloom/gesture_default_table", BM_Gesture},
    {"keyloom/gesture_default_table_last_entry", BM_GestureLastEntry},
    {"keyloom/gesture_unicode_table", BM_GestureUnicode},
    {"keyloom/gesture_unicode_three_keys", BM_GestureUnicodeThree},
    {"keyloom/ordinary_key_second_layout", BM_OrdinaryKeySecondLayout},
    {"keyloom/gesture_1_2_shared_layout", BM_GestureSharedLayout},
    {"keyloom/gesture_1_2_second_layout", BM_GestureSecondLayout},
    {"keyloom/worst_gesture_frequent_first", BM_WorstFrequentFirst},
    {"keyloom/worst_gesture_repeated_char", BM_WorstRepeated},
    {"keyloom/best_case_scan_gesture", BM_BestCaseScan},
    {"keyloom/lookup_frequent_first", BM_LookupFrequentFirst},
    {"keyloom/lookup_repeated_char", BM_LookupRepeated},
    {"keyloom/lookup_absent", BM_LookupAbsent},
    {"keyloom/macro_search_75_both_options", BM_MacroSearch},
    {"keyloom/low_level_ordinary_key_library_window", BM_LowLevelOrdinaryKey},
    {"keyloom/low_level_first_key_new_window", BM_LowLevelFirstKeyNewWindow},
    {"keyloom/low_level_gesture_console", BM_LowLevelGesture},
    {"keyloom/gesture_compose_key_caps_lock", BM_GestureCapsLock},
    {"keyloom/gesture_compose_key_pause", BM_GesturePause},
    {"keyloom/gesture_time_limit", BM_GestureTimeLimit},
    {"keyloom/lookup_pairs_typed_first", BM_LookupTypedFirst},
    {"keyloom/lookup_pairs_variants_alike", BM_LookupVariantsAlike},
#if !KEYLOOM_ALLOCATIONS_ONLY
    {"reference/minimal_hook_down_up", BM_MinimalHook},
    {"libxkbcommon/feed_non_starting", BM_XkbNonStarting},
    {"libxkbcommon/three_key_sequence", BM_XkbSequence},
#endif
    {"reference/ten_byte_loop_scans_1023", BM_RefByteLoop},
#if defined(__SSE2__)
    {"reference/ten_sse2_scans_1023", BM_RefSse2Scan},
#endif
};

#if !KEYLOOM_ALLOCATIONS_ONLY
// Keeps each benchmark's median (or its one run) in nanoseconds.
class TCollector : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: the reporter of our own does not follow --benchmark_color.
  TCollector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  std::map<std::string, double> Ns;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      double ns = run.GetAdjustedCPUTime() * ToNs(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") Ns[name] = ns;
      } else if (!Ns.count(name)) {
        Ns[name] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  static double ToNs(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      default: return 1e9;
    }
  }
};

bool gSummaryLines = false;

bool Summary(const TCollector& c) {
  auto get = [&](const char* name) {
    auto it = c.Ns.find(name);
    return it == c.Ns.end() ? -1.0 : it->second;
  };
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : -1.0; };
  auto fmt = [](double v, const char* unit) {
    char s[32];
    if (v < 0) return std::string("n/a");
    std::snprintf(s, sizeof s, "%.1f %s", v, unit);
    return std::string(s);
  };
  auto fmtRatio = [](double r) {
    char s[32];
    if (r < 0) return std::string("n/a");
    std::snprintf(s, sizeof s, "%.2fx", r);
    return std::string(s);
  };
  auto verdict = [](double value, double limit) { return value < 0 ? "not measured" : value <= limit ? "met" : "MISSED"; };

  // The targets, as ratios to their yardsticks (the worst case in ns).
  // The ordinary key has no target against libxkbcommon's feed: a hook
  // procedure that does nothing, called the same way, measures about 0.63x
  // of it on the machines this runs on, so the key is held to that floor
  // instead, and its ratio to the feed is shown beside the floor's.
  constexpr double kKeyFloorTarget = 1.2, kGestureTarget = 2.0, kUnicodeTarget = 1.5,
                   kThreeTarget = 1.3, kSecondLayoutTarget = 1.2, kWorstTarget = 400;

  const double key = get("keyloom/ordinary_key_down_up"), xkbKey = get("libxkbcommon/feed_non_starting");
  const double minimalKey = get("reference/minimal_hook_down_up");
  const double gesture = get("keyloom/gesture_default_table"), xkbSeq = get("libxkbcommon/three_key_sequence");
  const double gestureLast = get("keyloom/gesture_default_table_last_entry");
  const double worst = std::max(get("keyloom/worst_gesture_frequent_first"), get("keyloom/worst_gesture_repeated_char"));
  const double best = get("keyloom/best_case_scan_gesture");
  const double lookupWorst = std::max(get("keyloom/lookup_frequent_first"), get("keyloom/lookup_repeated_char"));
  const double lookupBest = get("keyloom/lookup_absent");
  const double macros = get("keyloom/macro_search_75_both_options");
  const double unicode = get("keyloom/gesture_unicode_table");
  const double lowKey = get("keyloom/low_level_ordinary_key_library_window");
  const double lowGesture = get("keyloom/low_level_gesture_console");
  const double lowFirst = get("keyloom/low_level_first_key_new_window");
  const double three = get("keyloom/gesture_unicode_three_keys");
  const double keySecond = get("keyloom/ordinary_key_second_layout");
  const double gestureShared = get("keyloom/gesture_1_2_shared_layout"), gestureSecond = get("keyloom/gesture_1_2_second_layout");

  std::printf("\nKeyloom's hook path against libxkbcommon %s compose, medians of this run (CPU time)\n",
              KEYLOOM_XKBCOMMON_VERSION);
  std::printf("  default table: %s\n  libxkbcommon table: %s\n\n", gDefaultTableOrigin, Xkb().Origin);
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "", "Keyloom", "libxkbcommon", "ratio", "target", "");
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "ordinary key, down and up, vs a feed that starts nothing",
              fmt(key, "ns").c_str(), fmt(xkbKey, "ns").c_str(), fmtRatio(ratio(key, xkbKey)).c_str(), "", "");
  std::printf("  %-58s %11s %13s %8s\n", "  a minimal hook vs the same feed: the floor of the ratio above",
              fmt(minimalKey, "ns").c_str(), fmt(xkbKey, "ns").c_str(), fmtRatio(ratio(minimalKey, xkbKey)).c_str());
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  the same vs a minimal hook called the same way (the floor)",
              fmt(minimalKey, "ns").c_str(), "", fmtRatio(ratio(key, minimalKey)).c_str(), "<= 1.2x",
              verdict(ratio(key, minimalKey), kKeyFloorTarget));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "gesture (tap, e, ', release) vs Multi_key e '",
              fmt(gesture, "ns").c_str(), fmt(xkbSeq, "ns").c_str(), fmtRatio(ratio(gesture, xkbSeq)).c_str(),
              "<= 2.0x", verdict(ratio(gesture, xkbSeq), kGestureTarget));
  std::printf("  %-58s %11s %13s %8s\n", "  same gesture, the default table's last entry", fmt(gestureLast, "ns").c_str(),
              "", fmtRatio(ratio(gestureLast, xkbSeq)).c_str());
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  gesture l / through the Unicode table, vs e ' above",
              fmt(unicode, "ns").c_str(), "", fmtRatio(ratio(unicode, gesture)).c_str(), "<= 1.5x",
              verdict(ratio(unicode, gesture), kUnicodeTarget));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  three keys b , e through the Unicode table, vs l / above",
              fmt(three, "ns").c_str(), "", fmtRatio(ratio(three, unicode)).c_str(), "<= 1.3x",
              verdict(ratio(three, unicode), kThreeTarget));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "ordinary key with a second layout, vs the shared table's",
              fmt(keySecond, "ns").c_str(), "", fmtRatio(ratio(keySecond, key)).c_str(), "<= 1.2x",
              verdict(ratio(keySecond, key), kSecondLayoutTarget));
  std::printf("  %-58s %11s %13s %8s\n", "  gesture 1 2 with a second layout, vs the shared table's",
              fmt(gestureSecond, "ns").c_str(), fmt(gestureShared, "ns").c_str(),
              fmtRatio(ratio(gestureSecond, gestureShared)).c_str());
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "worst case: full table, pair absent, 75 macros, both options",
              fmt(worst, "ns").c_str(), "", "", "< 400 ns", worst < 0 ? "not measured" : worst < kWorstTarget ? "met" : "MISSED");
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  against the same gesture where no character occurs",
              fmt(best, "ns").c_str(), "", fmtRatio(ratio(worst, best)).c_str(), "<= 2.0x", verdict(ratio(worst, best), 2.0));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  the lookup alone, worst text against no occurrence",
              fmt(lookupWorst, "ns").c_str(), fmt(lookupBest, "ns").c_str(), fmtRatio(ratio(lookupWorst, lookupBest)).c_str(),
              "<= 2.0x", verdict(ratio(lookupWorst, lookupBest), 2.0));
  std::printf("  %-58s %11s\n", "macro search alone: 75 slots, both options, no match", fmt(macros, "ns").c_str());
  std::printf("  %-58s %11s\n", "low-level path: a key down+up where the library types", fmt(lowKey, "ns").c_str());
  std::printf("  %-58s %11s\n", "low-level path: the first key in a window not classified yet", fmt(lowFirst, "ns").c_str());
  std::printf("  %-58s %11s %13s %8s\n", "low-level path: the gesture e ' in a console, vs the hook's",
              fmt(lowGesture, "ns").c_str(), "", fmtRatio(ratio(lowGesture, gesture)).c_str());
  const double capsGesture = get("keyloom/gesture_compose_key_caps_lock"), limitGesture = get("keyloom/gesture_time_limit");
  const double pauseGesture = get("keyloom/gesture_compose_key_pause");
  const double typedFirst = get("keyloom/lookup_pairs_typed_first"), alike = get("keyloom/lookup_pairs_variants_alike");
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  gesture begun by Caps Lock, vs the Ctrl tap's above",
              fmt(capsGesture, "ns").c_str(), "", fmtRatio(ratio(capsGesture, gesture)).c_str(), "<= 1.1x",
              verdict(ratio(capsGesture, gesture), 1.1));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  gesture begun by Pause, vs the Ctrl tap's above",
              fmt(pauseGesture, "ns").c_str(), "", fmtRatio(ratio(pauseGesture, gesture)).c_str(), "<= 1.1x",
              verdict(ratio(pauseGesture, gesture), 1.1));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "  gesture with a time limit, vs the one without above",
              fmt(limitGesture, "ns").c_str(), "", fmtRatio(ratio(limitGesture, gesture)).c_str(), "<= 1.1x",
              verdict(ratio(limitGesture, gesture), 1.1));
  std::printf("  %-58s %11s %13s %8s %9s  %s\n", "pair lookup, keys as typed first, vs all variants alike",
              fmt(typedFirst, "ns").c_str(), fmt(alike, "ns").c_str(), fmtRatio(ratio(typedFirst, alike)).c_str(),
              "<= 1.1x", verdict(ratio(typedFirst, alike), 1.1));
  std::printf("  %-58s %11s %13s\n", "reference: ten scans of 1023 bytes, byte loop / 16 at a time",
              fmt(get("reference/ten_byte_loop_scans_1023"), "ns").c_str(),
              fmt(get("reference/ten_sse2_scans_1023"), "ns").c_str());

  long total = 0;
  for (const auto& [what, n] : gAllocationsBy) total += n;
  std::printf("\n  allocations on the hook path: %ld", total);
  for (const auto& [what, n] : gAllocationsBy)
    if (n) std::printf(" (%s: %ld)", what.c_str(), n);
  std::printf("  %s\n", total == 0 ? "met" : "FAILED");

  // The same verdicts, one "|what|figure|target|verdict" line each, for bench/run.sh's summary.
  if (gSummaryLines) {
    auto line = [](const char* what, const std::string& figure, const char* target, const char* v) {
      std::printf("|%s|%s|%s|%s\n", what, figure.c_str(), target, v);
    };
    // A figure, not a target: the floor beside it, a minimal hook against the
    // same feed, is as high on this machine (see kKeyFloorTarget).
    const std::string keyFigure = fmtRatio(ratio(key, xkbKey)) + " (" + fmt(key, "ns") + " / " + fmt(xkbKey, "ns") +
                                  "; floor: a minimal hook " + fmtRatio(ratio(minimalKey, xkbKey)) + ")";
    line("host: ordinary key down+up vs libxkbcommon's non-starting feed (held to the floor below)", keyFigure, "-",
         "figure");
    line("host: ordinary key down+up vs a minimal hook called the same way",
         fmtRatio(ratio(key, minimalKey)) + " (" + fmt(key, "ns") + " / " + fmt(minimalKey, "ns") + ")", "<= 1.2x",
         verdict(ratio(key, minimalKey), kKeyFloorTarget));
    const std::string gestureFigure =
        fmtRatio(ratio(gesture, xkbSeq)) + " (" + fmt(gesture, "ns") + " / " + fmt(xkbSeq, "ns") + ")";
    line("host: whole gesture vs libxkbcommon's three-key sequence", gestureFigure, "<= 2.0x",
         verdict(ratio(gesture, xkbSeq), kGestureTarget));
    line("host: gesture through the Unicode table vs through the translation table",
         fmtRatio(ratio(unicode, gesture)) + " (" + fmt(unicode, "ns") + " / " + fmt(gesture, "ns") + ")", "<= 1.5x",
         verdict(ratio(unicode, gesture), kUnicodeTarget));
    line("host: three-key gesture through the Unicode table vs a two-key one",
         fmtRatio(ratio(three, unicode)) + " (" + fmt(three, "ns") + " / " + fmt(unicode, "ns") + ")", "<= 1.3x",
         verdict(ratio(three, unicode), kThreeTarget));
    line("host: ordinary key with a second layout vs the shared table",
         fmtRatio(ratio(keySecond, key)) + " (" + fmt(keySecond, "ns") + " / " + fmt(key, "ns") + ")", "<= 1.2x",
         verdict(ratio(keySecond, key), kSecondLayoutTarget));
    line("host: gesture with a second layout vs the shared table",
         fmtRatio(ratio(gestureSecond, gestureShared)) + " (" + fmt(gestureSecond, "ns") + " / " +
             fmt(gestureShared, "ns") + ")",
         "-", "figure");
    line("host: worst case (full table, 75 macros, both options)", fmt(worst, "ns"), "< 400 ns",
         worst < 0 ? "not measured" : worst < kWorstTarget ? "met" : "MISSED");
    line("host: worst case against the best-case scan (gesture)", fmtRatio(ratio(worst, best)), "<= 2.0x",
         verdict(ratio(worst, best), 2.0));
    line("host: worst-case lookup against the best-case lookup", fmtRatio(ratio(lookupWorst, lookupBest)), "<= 2.0x",
         verdict(ratio(lookupWorst, lookupBest), 2.0));
    line("host: macro search alone, 75 slots, both options", fmt(macros, "ns"), "-", "figure");
    line("host: low-level path, a key down+up in a window the library serves", fmt(lowKey, "ns"), "-", "figure");
    line("host: low-level callback, the first key in a new window (no probe in the callback)", fmt(lowFirst, "ns"), "-",
         "figure");
    line("host: low-level path, whole gesture in a console (vs the library's hook)",
         fmt(lowGesture, "ns") + " (" + fmtRatio(ratio(lowGesture, gesture)) + ")", "-", "figure");
    line("host: gesture begun by Caps Lock vs the Ctrl tap",
         fmtRatio(ratio(capsGesture, gesture)) + " (" + fmt(capsGesture, "ns") + " / " + fmt(gesture, "ns") + ")",
         "<= 1.1x", verdict(ratio(capsGesture, gesture), 1.1));
    line("host: gesture begun by Pause vs the Ctrl tap",
         fmtRatio(ratio(pauseGesture, gesture)) + " (" + fmt(pauseGesture, "ns") + " / " + fmt(gesture, "ns") + ")",
         "<= 1.1x", verdict(ratio(pauseGesture, gesture), 1.1));
    line("host: gesture with a time limit vs without",
         fmtRatio(ratio(limitGesture, gesture)) + " (" + fmt(limitGesture, "ns") + " / " + fmt(gesture, "ns") + ")",
         "<= 1.1x", verdict(ratio(limitGesture, gesture), 1.1));
    line("host: pair lookup, keys as typed first vs variants alike",
         fmtRatio(ratio(typedFirst, alike)) + " (" + fmt(typedFirst, "ns") + " / " + fmt(alike, "ns") + ")",
         "<= 1.1x", verdict(ratio(typedFirst, alike), 1.1));
    line("host: allocations on the hook path", std::to_string(total), "0", total == 0 ? "met" : "FAILED");
  }
  return total == 0;
}

#endif

// The counter must see an allocation, or its zero proves nothing.
bool CounterSeesAllocations() {
  long before = gAllocations.load();
  gCounting = true;
  void* volatile p = ::operator new(16);
  void* volatile q = std::malloc(16);
  gCounting = false;
  ::operator delete(p);
  std::free(q);
  return gAllocations.load() - before == 2;
}

}  // namespace
}  // namespace kl

// The allocations of each region counted, printed; true when there were none.
bool ReportAllocations() {
  long total = 0;
  for (const auto& [what, count] : kl::gAllocationsBy) {
    std::printf("%-40s %ld allocations\n", what.c_str(), count);
    total += count;
  }
  std::printf("allocations on the hook path: %ld\n", total);
  return total == 0;
}

#if KEYLOOM_ALLOCATIONS_ONLY
// Each scenario of the hook path's, a hundred times, as Google Benchmark's
// --allocations-only run does.
int main(int argc, char** argv) {
  using namespace kl;
  if (argc != 2 || std::strcmp(argv[1], "--allocations-only") != 0) {
    std::fprintf(stderr, "keyloom_bench: built without Google Benchmark, it runs only --allocations-only\n");
    return 2;
  }
  if (!CounterSeesAllocations()) {
    std::fprintf(stderr, "keyloom_bench: the allocation counter does not see allocations\n");
    return 1;
  }
  LoadDefaultTable();
  if (!LoadUnicodeTable()) std::fprintf(stderr, "keyloom_bench: tables/unicode-default.txt holds no entries\n");
  bool ran = true;
  for (const TEntry& e : kBenchmarks) {
    if (std::strncmp(e.Name, "keyloom/", 8) != 0) continue;
    benchmark::State state(100);
    e.Function(state);
    if (!state.Error.empty()) {
      std::fprintf(stderr, "keyloom_bench: %s: %s\n", e.Name, state.Error.c_str());
      ran = false;
    }
  }
  return ReportAllocations() && ran ? 0 : 1;
}
#else
int main(int argc, char** argv) {
  using namespace kl;
  if (!CounterSeesAllocations()) {
    std::fprintf(stderr, "keyloom_bench: the allocation counter does not see allocations\n");
    return 1;
  }
  bool allocationsOnly = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--allocations-only") == 0) allocationsOnly = true;
    else if (std::strcmp(argv[i], "--summary-lines") == 0) gSummaryLines = true;
    else args.push_back(argv[i]);
  }
  LoadDefaultTable();
  if (!LoadUnicodeTable()) std::fprintf(stderr, "keyloom_bench: tables/unicode-default.txt holds no entries\n");

  for (const TEntry& e : kBenchmarks) {
    if (allocationsOnly && std::strncmp(e.Name, "keyloom/", 8) != 0) continue;
    auto* b = benchmark::RegisterBenchmark(e.Name, e.Function)->Unit(benchmark::kNanosecond);
    if (allocationsOnly) b->Iterations(100);
    else b->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.05);
  }
  // The repetitions of all benchmarks in a random order, so that a slow
  // moment of the machine falls on no one figure and its comparator alike.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!allocationsOnly) args.insert(args.begin() + 1, interleave);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;

  TCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  if (allocationsOnly) return ReportAllocations() ? 0 : 1;
  return Summary(collector) ? 0 : 1;
}
#endif
