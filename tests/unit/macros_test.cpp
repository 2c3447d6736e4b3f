// The macro table: storing under two-character keys, the search order, the
// bounds on what another process may have written into the table, playback
// of characters, key presses and pauses, and the waits that pump messages.
//
// Timing is read off the simulated millisecond counter: every post records the
// counter as it stood, and nothing sleeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/keystrokes.h"
#include "engine/macros.h"
#include "output/posted.h"
#include "platform/sim/sim.h"
#include "tests/unit/show_char.h"

namespace kl {
namespace {

using sim::Post;
using sim::W;
using Bytes = std::vector<std::uint8_t>;

const win::HWND kEditor = sim::Window(0x7);
constexpr std::uint8_t kFill = 'Q';  // stale bytes around what a test stores; typed only by an over-read

// The block and the memory that follows it, so that a search or a copy that
// runs past the table's end shows as a macro found or a character typed.
#pragma pack(push, 1)
struct TBlockAndBeyond {
  TSharedBlock Block;
  std::uint8_t Beyond[256];
};
#pragma pack(pop)

std::string ShowKey(std::string_view key) {
  std::string s = "[";
  for (char c : key) s += (s.size() > 1 ? " " : "") + Show(static_cast<std::uint8_t>(c));
  return s + "]";
}

// At one tick per read a wait of ms milliseconds spans ms + 2 reads: the start,
// the ms tests that find too little time gone, and the one that finds enough.
// Gap(500, 300) is the span of two waits in a row, as Transcript shows it.
template <typename... Ms>
std::string Gap(Ms... ms) {
  return "+" + std::to_string(((ms + 2) + ...));
}

class MacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    W().Focus = kEditor;
    W().Ticks = 1000;
    W().OnPost = [this](const Post& p) { Record(p); };
    // A wait that would never end fails its test instead of hanging the run.
    reads_ = 0;
    W().OnTick = [this](win::DWORD) {
      if (++reads_ > 1'000'000) throw std::runtime_error("the wait never ends");
    };
    memory_ = std::make_unique<TBlockAndBeyond>();
    process_.Block = &memory_->Block;
  }
  void TearDown() override { sim::Reset(); }  // drops callbacks that hold a test's locals

  TSharedBlock& Block() { return memory_->Block; }

  // Stale contents in every slot and past the table, as a long-running session leaves them.
  void FillStale() {
    std::memset(Block().Macros, kFill, sizeof Block().Macros);
    std::memset(Block().Unused11517, kFill, sizeof Block().Unused11517);
    std::memset(memory_->Beyond, kFill, sizeof memory_->Beyond);
  }
  bool BeyondUntouched() const {
    for (std::uint8_t b : memory_->Block.Unused11517)
      if (b != kFill) return false;
    for (std::uint8_t b : memory_->Beyond)
      if (b != kFill) return false;
    return true;
  }

  static Bytes LengthPrefixed(const Bytes& s) {
    Bytes out{static_cast<std::uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
  }
  void Add(std::string_view key, const Bytes& text) {
    const Bytes k = LengthPrefixed(Bytes(key.begin(), key.end()));
    const Bytes t = LengthPrefixed(text);
    AddMacro(Block(), k.data(), t.data());
  }
  void Add(std::string_view key, std::string_view text) { Add(key, Bytes(text.begin(), text.end())); }

  // Completes the pair c1, c2 and hands it to the macro table.
  bool Type(std::uint8_t c1, std::uint8_t c2) {
    posts_.clear();
    start_ = W().Ticks;
    process_.PendingPair[0] = c1;
    process_.PendingPair[1] = c2;
    process_.PendingPair[2] = 0;
    return TryMacro(process_);
  }
  bool Type(std::string_view pair) {
    return Type(static_cast<std::uint8_t>(pair[0]), static_cast<std::uint8_t>(pair[1]));
  }

  void Record(const Post& p) { posts_.push_back({p, W().Ticks}); }

  // What the last Type posted, with the ticks that passed before each post and
  // after the last: "+502 x +502 y", "down 13 up 13", "char 233".
  std::string Transcript() const {
    std::string out;
    win::DWORD at = start_;
    bool inWord = false;
    auto token = [&](const std::string& t, bool printable) {
      if (!(printable && inWord) && !out.empty()) out += ' ';
      out += t;
      inWord = printable;
    };
    auto gap = [&](win::DWORD until) {
      if (until != at) token("+" + std::to_string(until - at), false);
      at = until;
    };
    for (const auto& [p, tick] : posts_) {
      gap(tick);
      const unsigned code = static_cast<unsigned>(p.WParam);
      const bool printable = p.Message == win::WM_CHAR && code >= 32 && code < 127 && code != ' ';
      std::string t = printable                          ? std::string(1, static_cast<char>(code))
                      : p.Message == win::WM_CHAR       ? "char " + std::to_string(code)
                      : p.Message == win::WM_KEYDOWN    ? "down " + std::to_string(code)
                      : p.Message == win::WM_KEYUP      ? "up " + std::to_string(code)
                                                        : sim::Describe(p);
      const win::LPARAM expected = p.Message == win::WM_KEYUP ? kKeyUpFlags : kKeyDownFlags;
      if (p.LParam != expected || p.Window != kEditor) t += "(" + sim::Describe(p) + ")";
      token(t, printable);
    }
    gap(W().Ticks);
    return out;
  }

  std::unique_ptr<TBlockAndBeyond> memory_;
  TProcess process_;
  std::vector<std::pair<Post, win::DWORD>> posts_;
  win::DWORD start_ = 0;
  int reads_ = 0;
};

// ---- The search ----

TEST_F(MacrosTest, SearchOrder) {
  struct Row {
    const char* what;
    std::vector<std::string> keys;  // slot 0, 1, ...; slot i types "#i"
    bool ignoreCase, allowReversed;
    std::string typed;
    int slot;  // -1: no macro
  };
  const Row rows[] = {
      {"an empty table", {}, true, true, "ab", -1},
      {"the pair as typed", {"ab"}, false, false, "ab", 0},
      {"another case without IgnoreCase", {"ab"}, false, false, "AB", -1},
      {"another case with IgnoreCase", {"ab"}, true, false, "AB", 0},
      {"reversed without AllowReversed", {"ab"}, false, false, "ba", -1},
      {"reversed with AllowReversed", {"ab"}, false, true, "ba", 0},
      {"as typed before its case variants", {"ab", "AB"}, true, false, "AB", 1},
      {"case variants before the reversed pair", {"bA", "ab"}, true, true, "Ab", 1},
      {"the reversed pair without IgnoreCase", {"bA", "ab"}, false, true, "Ab", 0},
      {"variant 1: both small", {"Ab", "aB", "ab"}, true, false, "AB", 2},
      {"variant 2: small then capital", {"Ab", "aB"}, true, false, "AB", 1},
      {"variant 3: both capital", {"Ab", "AB"}, true, false, "ab", 1},
      {"variant 4: capital then small", {"Ab"}, true, false, "ab", 0},
      {"case variants of the reversed pair need both options", {"ba"}, true, false, "AB", -1},
      {"case variants of the reversed pair need both options", {"ba"}, false, true, "AB", -1},
      {"case variants of the reversed pair", {"ba"}, true, true, "AB", 0},
      {"the first slot with the key wins", {"ab", "ab"}, true, true, "ab", 0},
      {"the first slot wins among variants too", {"cd", "ab", "ab"}, true, true, "AB", 1},
      // Bit 5 is set in both characters whatever they are, and never cleared
      // again except in the letters a to z.
      {"0x40 is always searched as 0x60", {"a\x40"}, true, false, "A\x40", -1},
      {"0x40 reaches a key of 0x60", {"a\x60"}, true, false, "A\x40", 0},
      {"0x40 as typed", {"A\x40"}, true, false, "A\x40", 0},
      {"0xC0 is searched as 0xE0", {"\xE0" "b"}, true, false, "\xC0" "B", 0},
      {"0xE0 is never made 0xC0", {"\xC0" "b"}, true, false, "\xE0" "B", -1},
      {"a control character is searched with bit 5 set", {"!b"}, true, false, "\x01" "B", 0},
      {"a digit stays", {"1b"}, true, false, "1B", 0},
      // A key of fewer than two characters holds 0 where characters are missing.
      {"a one-character key: x, then a key that types nothing", {"x"}, false, false, std::string("x\0", 2), 0},
      {"a one-character key is not x, y", {"x"}, false, false, "xy", -1},
      {"a one-character key reversed", {"x"}, false, true, std::string("\0x", 2), 0},
      {"an empty key: two keys that type nothing", {""}, false, false, std::string("\0\0", 2), 0},
  };
  for (const Row& row : rows) {
    SetUp();
    FillStale();
    ClearMacros(Block());
    for (std::size_t i = 0; i < row.keys.size(); ++i) Add(row.keys[i], "#" + std::to_string(i));
    Block().IgnoreCase = row.ignoreCase;
    Block().AllowReversed = row.allowReversed;

    const bool played = Type(row.typed);
    const std::string expected = row.slot < 0 ? "" : "#" + std::to_string(row.slot);
    std::string keys;
    for (const std::string& k : row.keys) keys += " " + ShowKey(k);
    const std::string context = std::string(row.what) + ": typed " + Show(row.typed[0]) + " then " +
                                Show(row.typed[1]) + (row.ignoreCase ? " IgnoreCase" : "") +
                                (row.allowReversed ? " AllowReversed" : "") + ", keys" + keys;
    EXPECT_EQ(Transcript(), expected) << context << (row.slot < 0 ? ": no macro should play" : "");
    EXPECT_EQ(played, row.slot >= 0) << context;
  }
}

// ---- Storing ----

TEST_F(MacrosTest, AddMacroCutsKeysAndTextsAndFillsMissingKeyBytesWithZero) {
  FillStale();
  ClearMacros(Block());
  std::string text200;
  for (int i = 0; i < 200; ++i) text200 += static_cast<char>('a' + i % 26);
  Add("abc", text200);
  Add("x", "one");
  Add("", "none");

  const TMacroSlot* slots = Block().Macros;
  EXPECT_EQ(Block().MacroCount, 3);
  EXPECT_EQ(Bytes(slots[0].Key, slots[0].Key + 3), (Bytes{'a', 'b', 0})) << "key \"abc\" keeps two characters";
  EXPECT_EQ(slots[0].Length, 127) << "a text of 200 characters keeps 127";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slots[0].Text), 127), text200.substr(0, 127));
  EXPECT_EQ(Bytes(slots[1].Key, slots[1].Key + 3), (Bytes{'x', 0, 0})) << "key \"x\"";
  EXPECT_EQ(Bytes(slots[2].Key, slots[2].Key + 3), (Bytes{0, 0, 0})) << "empty key";

  EXPECT_TRUE(Type("ab"));
  EXPECT_EQ(Transcript(), text200.substr(0, 127));
  EXPECT_FALSE(Type("bc"));
}

TEST_F(MacrosTest, AFullTableHoldsSeventyFiveMacrosAndStoresNothingMore) {
  // Each macro i is keyed by the character 33 + i and '#', and types "m<i>".
  auto key = [](int i) { return std::string{static_cast<char>(33 + i), '#'}; };
  for (int calls : {1, 74, 75, 76, 80}) {
    SetUp();
    FillStale();
    ClearMacros(Block());
    for (int i = 0; i < calls; ++i) Add(key(i), "m" + std::to_string(i));
    const int stored = std::min(calls, 75);
    EXPECT_EQ(Block().MacroCount, stored) << "MacroCount after " << calls << " AddMacro calls";
    EXPECT_TRUE(BeyondUntouched()) << calls << " AddMacro calls wrote past the table";
    for (int i = 0; i < calls; ++i) {
      const bool played = Type(key(i));
      if (i < stored) {
        EXPECT_TRUE(played && Transcript() == "m" + std::to_string(i))
            << "macro " << i << " of " << calls << " should play \"m" << i << "\", typed \"" << Transcript() << "\"";
      } else {
        EXPECT_FALSE(played) << "macro " << i << " of " << calls << " should not be stored";
      }
    }
  }
}

TEST_F(MacrosTest, ClearMacrosEmptiesTheTableAndKeepsTheOldSlotsOutOfReach) {
  ClearMacros(Block());
  Add("ab", "old0");
  Add("cd", "old1");
  ClearMacros(Block());
  EXPECT_EQ(Block().MacroCount, 0);
  EXPECT_FALSE(Type("ab"));
  EXPECT_FALSE(Type("cd"));

  Add("ef", "new0");
  EXPECT_EQ(Block().MacroCount, 1);
  EXPECT_EQ(Block().Macros[1].Key[0], 'c') << "slot 1 still holds its old macro";
  EXPECT_TRUE(Type("ef"));
  EXPECT_EQ(Transcript(), "new0");
  EXPECT_FALSE(Type("cd")) << "slot 1 lies beyond MacroCount";
  EXPECT_EQ(Transcript(), "");
}

// MacroCount and the slots sit in memory that every program of the session
// can write; no value there takes the search or the copy past the table.
TEST_F(MacrosTest, ACountWrittenByAnotherProcessNeverTakesTheSearchPastTheTable) {
  for (std::int32_t count : {76, 1000000, 2147483647}) {
    SetUp();
    FillStale();
    // Slot 74 is the last one; a slot 75 would begin at the block's last three bytes.
    std::memcpy(Block().Macros[74].Key, "zz", 3);
    Block().Macros[74].Length = 1;
    Block().Macros[74].Text[0] = 'L';
    std::memcpy(Block().Unused11517, "yy", 3);
    memory_->Beyond[0] = 1;
    Block().MacroCount = count;

    EXPECT_TRUE(Type("zz")) << "MacroCount " << count << ": slot 74 is searched";
    EXPECT_EQ(Transcript(), "L");
    EXPECT_FALSE(Type("yy")) << "MacroCount " << count << ": no slot after 74 is searched";
    EXPECT_EQ(Transcript(), "");

    std::memset(Block().Unused11517, kFill, sizeof Block().Unused11517);
    memory_->Beyond[0] = kFill;
    Add("ab", "new");
    EXPECT_TRUE(BeyondUntouched()) << "AddMacro with MacroCount " << count << " wrote past the table";
    EXPECT_EQ(Block().Macros[74].Key[0], 'z') << "AddMacro with MacroCount " << count << " overwrote slot 74";
  }
  for (std::int32_t count : {-1, -2147483647 - 1}) {
    SetUp();
    ClearMacros(Block());
    Add("ab", "x");
    Block().MacroCount = count;
    EXPECT_FALSE(Type("ab")) << "MacroCount " << count << " means no macro";
    EXPECT_EQ(Transcript(), "");
    FillStale();
    Add("ab", "y");
    EXPECT_EQ(Block().Macros[0].Key[0], kFill) << "AddMacro with MacroCount " << count << " wrote a slot";
    EXPECT_TRUE(BeyondUntouched());
  }
}

TEST_F(MacrosTest, PlaybackCopiesNoMoreThan127BytesWhateverTheLengthByte) {
  for (int slot : {0, 74}) {
    SetUp();
    FillStale();
    Block().MacroCount = 75;
    TMacroSlot& s = Block().Macros[slot];
    std::memcpy(s.Key, "ab", 3);
    s.Length = 255;
    std::memset(s.Text, 'a', sizeof s.Text);
    EXPECT_TRUE(Type("ab"));
    EXPECT_EQ(Transcript(), std::string(127, 'a')) << "slot " << slot << " with length byte 255";
  }
}

// ---- Playback ----

TEST_F(MacrosTest, PlaybackOfCharactersKeyPressesAndPauses) {
  struct Row {
    const char* what;
    Bytes text;
    std::int32_t flags;
    std::string transcript;
  };
  const Row rows[] = {
      {"per-step delay before every step, none after the last", {1, 5, 'x', 'y'}, 0, Gap(500) + " x " + Gap(500) + " y"},
      {"a delay of 0, then a pause", {1, 0, 1, 5, 'x'}, 0, Gap(500) + " x"},
      {"the delay form alone", {1, 9}, 0, ""},
      {"a lone 1", {1}, 0, ""},
      {"a pause of 0 waits for the counter to move", {'x', 1, 0, 'y'}, 0, "x " + Gap(0) + " y"},
      {"the per-step delay comes before a key press and a pause too",
       {1, 5, 2, 13, 1, 3, 'x'}, 0, Gap(500) + " down 13 up 13 " + Gap(500, 300, 500) + " x"},
      {"a key press", {2, 13}, 0, "down 13 up 13"},
      {"a key press whatever the flags", {2, 13}, cfControlsAsKeys, "down 13 up 13"},
      {"a key press of a printable code", {2, 'A'}, 0, "down 65 up 65"},
      {"a key press of code 1", {2, 1, 'x'}, 0, "down 1 up 1 x"},
      {"2 as the operand of a pause", {'x', 1, 2, 'y'}, 0, "x " + Gap(200) + " y"},
      {"13 alone is a character", {13}, 0, "char 13"},
      {"13 alone with cfControlsAsKeys", {13}, cfControlsAsKeys, "down 13 up 13"},
      {"0, 3 and 233 are characters", {0, 3, 233}, 0, "char 0 char 3 char 233"},
      {"cfNoMacroDelays: no per-step delay", {1, 5, 'x', 'y'}, cfNoMacroDelays, "xy"},
      {"cfNoMacroDelays: the pause's operand is not typed", {1, 0, 1, 5, 'x'}, cfNoMacroDelays, "x"},
      {"cfNoMacroDelays with cfControlsAsKeys",
       {'x', 1, 5, 2, 9, 13}, cfNoMacroDelays | cfControlsAsKeys, "x down 9 up 9 down 13 up 13"},
      // A control byte with no operand inside the text does nothing.
      {"a 2 at the end", {'x', 2}, 0, "x"},
      {"a 1 at the end", {'x', 1}, 0, "x"},
      {"a 2 at the end after a per-step delay", {1, 5, 'x', 2}, 0, Gap(500) + " x"},
      {"a 1 right after the delay form", {1, 5, 1}, 0, ""},
  };
  for (const Row& row : rows) {
    SetUp();
    FillStale();  // what lies past the text in the slot is never played
    ClearMacros(Block());
    Add("ab", row.text);
    process_.CompatFlags = row.flags;
    std::string text;
    for (std::uint8_t b : row.text) text += (text.empty() ? "" : ",") + std::to_string(b);
    EXPECT_TRUE(Type("ab")) << row.what;
    EXPECT_EQ(Transcript(), row.transcript) << row.what << ": text " << text << ", CompatFlags " << row.flags;
  }
}

TEST_F(MacrosTest, CfNoMacroDelaysReadsNoCounterAndPumpsNothing) {
  ClearMacros(Block());
  Add("ab", Bytes{1, 5, 'x', 1, 5, 'y'});
  process_.CompatFlags = cfNoMacroDelays;
  W().Queue.push_back(sim::Msg(win::WM_USER + 1));
  EXPECT_TRUE(Type("ab"));
  EXPECT_EQ(Transcript(), "xy");
  EXPECT_EQ(W().PeekCalls, 0);
  EXPECT_EQ(W().Ticks, 1000u) << "the counter was read";
  EXPECT_EQ(W().Queue.size(), 1u);
  EXPECT_TRUE(W().Dispatched.empty());
}

TEST_F(MacrosTest, ThePerStepDelayBelongsToOneCall) {
  ClearMacros(Block());
  Add("ab", Bytes{1, 5, 'x'});
  Add("cd", "yz");
  EXPECT_TRUE(Type("ab"));
  EXPECT_EQ(Transcript(), Gap(500) + " x");
  EXPECT_TRUE(Type("cd"));
  EXPECT_EQ(Transcript(), "yz");
}

// ---- Waiting ----

TEST_F(MacrosTest, WaitPumpingTestsBeforeItPumpsAndSurvivesTheCountersWrap) {
  struct Row {
    const char* what;
    win::DWORD start;
    win::DWORD step;   // how far the counter moves between reads
    int standing;      // reads that still return the start value
    std::int32_t ms;
    int reads, pumps;
  };
  const Row rows[] = {
      {"500 ms", 1000, 1, 1, 500, 502, 500},
      {"exactly ms is not enough", 1000, 250, 1, 500, 4, 2},
      {"across the wrap", 0xFFFFFF00u, 1, 1, 500, 502, 500},
      {"from the counter's last value", 0xFFFFFFFFu, 1, 1, 500, 502, 500},
      {"across the wrap, coarse counter", 0xFFFFFFF0u, 100, 1, 500, 7, 5},
      {"0 ms with a counter that moves at once", 1000, 1, 1, 0, 2, 0},
      {"0 ms pumps until the counter moves", 1000, 1, 4, 0, 5, 3},
      {"0 ms across the wrap", 0xFFFFFFFFu, 1, 3, 0, 4, 2},
  };
  for (const Row& row : rows) {
    SetUp();
    W().Ticks = row.start;
    W().TickStep = 0;
    int reads = 0;
    W().OnTick = [&](win::DWORD now) {
      if (++reads >= row.standing) W().Ticks = now + row.step;
      if (reads > 100'000) throw std::runtime_error("the wait never ends");
    };
    EXPECT_TRUE(WaitPumping(row.ms)) << row.what;
    EXPECT_EQ(reads, row.reads) << row.what << ": counter reads in WaitPumping(" << row.ms << ")";
    EXPECT_EQ(W().PeekCalls, row.pumps) << row.what << ": pumps in WaitPumping(" << row.ms << ")";
  }
}

// A wait sleeps only once a look at the queue found nothing (so no time went
// on handling messages since the counter was read), and for the time left:
// the counter's reading says how much, one more than the milliseconds still
// to go, since the wait lasts more than ms. The simulated sleep moves the
// counter on by its timeout.
TEST_F(MacrosTest, AWaitSleepsOnTheTimeLeftOnceTheQueueIsEmpty) {
  struct Row {
    const char* what;
    std::int32_t ms;
    int queued;  // messages waiting at the start
    std::vector<win::DWORD> sleeps;
    int reads, dispatched;
  };
  const Row rows[] = {
      {"an empty queue: one sleep through the whole wait", 500, 0, {500}, 3, 0},
      {"waiting messages first, then a sleep on what is left", 500, 3, {499}, 4, 3},
      {"more than one batch: no sleep until the queue is empty", 500, kPumpBatch + 6, {498}, 5, kPumpBatch + 6},
      {"0 ms: the counter has moved before the first look", 0, 0, {}, 2, 0},
      {"a pause of 25.5 s", 25500, 0, {25500}, 3, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    W().WaitsSleep = true;
    for (int i = 0; i < row.queued; ++i) W().Queue.push_back(sim::Msg(win::WM_USER + 1));
    EXPECT_TRUE(WaitPumping(row.ms)) << row.what;
    EXPECT_EQ(W().Waits, row.sleeps) << row.what;
    EXPECT_EQ(reads_, row.reads) << row.what << ": counter reads";
    EXPECT_EQ(static_cast<int>(W().Dispatched.size()), row.dispatched) << row.what;
    EXPECT_GT(W().Ticks - 1000, static_cast<win::DWORD>(row.ms)) << row.what << ": the wait lasts more than ms";
  }
}

// A message that arrives during the sleep wakes it; it is dispatched, and the
// wait sleeps again on what is left.
TEST_F(MacrosTest, AMessageThatArrivesWakesTheWaitWhichSleepsOnWhatIsLeft) {
  ClearMacros(Block());
  Add("ab", Bytes{'x', 1, 5, 'y'});
  // The first sleep, asked for at 1001, is woken at 1200 by a message; the
  // rest of the wait sleeps for real.
  bool arrived = false;
  W().OnTick = [&](win::DWORD) {
    if (!arrived && W().Waits.size() == 1) {
      arrived = true;
      W().Ticks = 1200;
      W().Queue.push_back(sim::Msg(win::WM_USER + 7));
    }
  };
  W().OnDispatch = [](const win::MSG&) { W().WaitsSleep = true; };
  EXPECT_TRUE(Type("ab"));
  ASSERT_EQ(W().Dispatched.size(), 1u);
  EXPECT_EQ(W().Dispatched[0].message, win::WM_USER + 7);
  EXPECT_EQ(W().Waits, (std::vector<win::DWORD>{500, 301})) << "500 ms from 1001, then what is left at 1200";
  EXPECT_EQ(Transcript(), "x +503 y");
}

// Each waiting message is translated, then dispatched, during the wait, so a
// window of this thread handles what the macro posted before the pause; and
// a focus moved meanwhile receives the steps that follow.
TEST_F(MacrosTest, AWaitDispatchesTheQueueAndLaterStepsFollowTheFocus) {
  ClearMacros(Block());
  Add("ab", Bytes{'x', 1, 1, 'y', 2, 13});
  W().Focus = sim::Window(1);
  W().Queue.push_back(sim::Msg(win::WM_USER + 1));
  W().Queue.push_back(sim::Msg(win::WM_USER + 2));
  W().OnPost = [](const Post& p) { W().Queue.push_back(sim::Msg(p.Message, p.WParam, p.LParam, p.Window)); };
  struct Handled {
    win::UINT message;
    std::size_t posted, translated;
  };
  std::vector<Handled> handled;
  W().OnDispatch = [&](const win::MSG& m) {
    handled.push_back({m.message, W().Posts.size(), W().Translated.size()});
    if (m.message == win::WM_CHAR && m.wParam == 'x') W().Focus = sim::Window(2);
  };

  EXPECT_TRUE(Type("ab"));
  ASSERT_EQ(handled.size(), 3u) << "the two waiting messages and the x, during the pause";
  const win::UINT order[] = {win::WM_USER + 1, win::WM_USER + 2, win::WM_CHAR};
  for (std::size_t i = 0; i < handled.size(); ++i) {
    EXPECT_EQ(handled[i].message, order[i]) << "dispatch " << i;
    EXPECT_EQ(handled[i].posted, 1u) << "dispatch " << i << " should come after x and before y";
    EXPECT_EQ(handled[i].translated, i + 1) << "dispatch " << i << " should follow its TranslateMessage";
  }
  const std::vector<Post> expected = {
      {sim::Window(1), win::WM_CHAR, 'x', 1},
      {sim::Window(2), win::WM_CHAR, 'y', 1},
      {sim::Window(2), win::WM_KEYDOWN, 13, 1},
      {sim::Window(2), win::WM_KEYUP, 13, 0xC0000001u},
  };
  EXPECT_EQ(W().Posts, expected);
}

TEST_F(MacrosTest, WithoutWaitsEveryStepGoesToTheFirstFocus) {
  ClearMacros(Block());
  Add("ab", Bytes{'x', 1, 1, 'y'});
  process_.CompatFlags = cfNoMacroDelays;
  W().Focus = sim::Window(1);
  W().OnPost = [](const Post& p) { W().Queue.push_back(sim::Msg(p.Message, p.WParam, p.LParam, p.Window)); };
  W().OnDispatch = [](const win::MSG&) { W().Focus = sim::Window(2); };
  EXPECT_TRUE(Type("ab"));
  EXPECT_EQ(W().Posts, (std::vector<Post>{{sim::Window(1), win::WM_CHAR, 'x', 1}, {sim::Window(1), win::WM_CHAR, 'y', 1}}));
  EXPECT_TRUE(W().Dispatched.empty());
}

// A WM_QUIT met while a wait pumps is put back, with its own exit code, for
// the program's own loop; the rest of that playback is posted without waiting.
TEST_F(MacrosTest, AQuitMetDuringAWaitIsPutBackAndEndsTheWaiting) {
  struct Row {
    const char* what;
    Bytes text;
    win::WPARAM code;
    std::string transcript;
  };
  const Row rows[] = {
      {"a quit in the first pause", {'x', 1, 1, 'y', 1, 1, 2, 13, 'z'}, 7, "x +2 y down 13 up 13 z"},
      {"a quit in the per-step delay", {1, 1, 'x', 'y', 2, 13}, 0, "+2 xy down 13 up 13"},
  };
  for (const Row& row : rows) {
    SetUp();
    ClearMacros(Block());
    Add("ab", row.text);
    W().Queue = {sim::Msg(win::WM_USER + 1), sim::Msg(win::WM_QUIT, row.code), sim::Msg(win::WM_USER + 2)};

    EXPECT_TRUE(Type("ab")) << row.what;
    // The first test finds 1 ms gone and pumps: WM_USER+1 is dispatched, the quit is met.
    EXPECT_EQ(Transcript(), row.transcript) << row.what << ": no wait after the quit";
    EXPECT_EQ(W().PeekCalls, 2) << row.what << ": nothing pumped after the quit";
    EXPECT_EQ(W().QuitPosts, std::vector<int>{static_cast<int>(row.code)}) << row.what;
    EXPECT_TRUE(W().ExitCodes.empty()) << row.what << ": the process must not be ended";
    ASSERT_EQ(W().Dispatched.size(), 1u) << row.what;
    EXPECT_EQ(W().Dispatched[0].message, win::WM_USER + 1);
    ASSERT_EQ(W().Queue.size(), 2u) << row.what << ": the later message and the quit put back";
    EXPECT_EQ(W().Queue[0].message, win::WM_USER + 2);
    EXPECT_EQ(W().Queue[1].message, win::WM_QUIT);
    EXPECT_EQ(W().Queue[1].wParam, row.code);
  }

  // The next playback waits again.
  W().Queue.clear();
  ClearMacros(Block());
  Add("ab", Bytes{'x', 1, 1, 'y'});
  EXPECT_TRUE(Type("ab"));
  EXPECT_EQ(Transcript(), "x " + Gap(100) + " y");
}

TEST_F(MacrosTest, PumpMessagesTranslatesAndDispatchesUntilTheQueueIsEmpty) {
  W().Queue = {sim::Msg(win::WM_KEYDOWN, 'A', 1), sim::Msg(win::WM_USER + 3)};
  EXPECT_TRUE(PumpMessages());
  EXPECT_TRUE(W().Queue.empty());
  ASSERT_EQ(W().Dispatched.size(), 2u);
  ASSERT_EQ(W().Translated.size(), 2u);
  EXPECT_EQ(W().Dispatched[0].message, win::WM_KEYDOWN);
  EXPECT_EQ(W().Dispatched[1].message, win::WM_USER + 3u);

  W().Queue = {sim::Msg(win::WM_QUIT, 42), sim::Msg(win::WM_USER + 4)};
  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(W().QuitPosts, std::vector<int>{42});
  EXPECT_EQ(W().Dispatched.size(), 2u) << "nothing after the quit is dispatched";
}

}  // namespace
}  // namespace kl
