// Faults that the fuzz targets found: macros whose keys come back through the
// hook while a wait pumps the thread's messages.
//
// Here the focus window belongs to the hooked thread, so what a macro posts
// lands in that thread's queue, and each key message that a wait takes from
// the queue passes through the hook again, nested in the playback, as Windows
// passes posted key messages to a keyboard hook. The keys the library posts
// itself never move the machine; so that the bounds show, each comes back
// with a keyboard's flags, as from another program that types again every
// key it sees (or a user typing gestures during every wait). A guard in the test stops
// the nesting or the stream of messages well past any bound the library
// keeps, so that a fault fails its test instead of overflowing the stack or
// running forever.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/compose.h"
#include "engine/macros.h"
#include "output/posted.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::W;
using Bytes = std::vector<std::uint8_t>;

const win::HWND kEditor = sim::Window(0x7);
constexpr std::uint32_t kDown = sim::kTypedDown, kUp = sim::kTypedUp;
constexpr int kNestingGuard = 16;
constexpr int kDispatchGuard = 100'000;

class RobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    block_ = std::make_unique<TSharedBlock>();
    process_ = TProcess{};
    process_.Block = block_.get();
    depth_ = deepest_ = dispatched_ = 0;
    for (char c = 'A'; c <= 'Z'; ++c) block_->KeyCharTable[static_cast<std::uint8_t>(c)] = c | 0x20;
    block_->BeepFlags = bfBeepOnUnresolved;
    W().Focus = kEditor;
    W().OnPost = [](const sim::Post& p) {
      if (p.Window == kEditor) W().Queue.push_back(sim::Msg(p.Message, p.WParam, p.LParam, p.Window));
    };
    W().OnDispatch = [this](const win::MSG& m) {
      if (m.message != win::WM_KEYDOWN && m.message != win::WM_KEYUP) return;
      if (depth_ >= kNestingGuard || ++dispatched_ > kDispatchGuard) return;
      ++depth_;
      deepest_ = std::max(deepest_, depth_);
      const bool up = (static_cast<std::uint32_t>(m.lParam) & 0x80000000u) != 0;
      HandleKeyEvent(process_, 0, static_cast<std::uint32_t>(m.wParam), up ? kUp : kDown);
      --depth_;
    };
  }
  void TearDown() override { sim::Reset(); }

  void Add(const char* key, const Bytes& text) {
    const std::uint8_t k[3] = {2, static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])};
    Bytes t{static_cast<std::uint8_t>(text.size())};
    t.insert(t.end(), text.begin(), text.end());
    AddMacro(*block_, k, t.data());
  }

  // Ctrl tap, then the two keys; returns the hook's answer to the second key.
  win::LRESULT Gesture(std::uint8_t a, std::uint8_t b) {
    for (auto [vk, flags] : {std::pair{0x11u, kDown}, {0x11u, kUp}, {std::uint32_t{a}, kDown}, {std::uint32_t{a}, kUp}})
      HandleKeyEvent(process_, 0, vk, flags);
    return HandleKeyEvent(process_, 0, b, kDown);
  }

  std::unique_ptr<TSharedBlock> block_;
  TProcess process_;
  int depth_ = 0, deepest_ = 0, dispatched_ = 0;
};

// A macro that types its own gesture and then pauses starts itself again in
// that pause, and again in the next one: without a bound each playback nests
// inside the last until the stack of the program the library runs in
// overflows. The rows: the gesture of the macro itself, and a macro that
// pauses after typing the gesture of another one.
TEST_F(RobustnessTest, MacrosStartedInsideWaitsNestNoDeeperThanTheBound) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, Bytes>> macros;
  };
  // Q ends the sequence of the playback that typed it (its key-down is swallowed,
  // its key-up ends the sequence); Ctrl, Z, Z is the gesture of the macro zz.
  const Bytes typesZz = {2, 'Q', 2, 0x11, 2, 'Z', 2, 'Z'};
  auto withPause = [](Bytes text) {
    text.insert(text.end(), {1, 5});
    return text;
  };
  const Row rows[] = {
      {"zz types zz, then pauses", {{"zz", withPause(typesZz)}}},
      {"yy and zz type each other's gestures, then pause",
       {{"zz", withPause({2, 'Q', 2, 0x11, 2, 'Y', 2, 'Y'})}, {"yy", withPause(typesZz)}}},
  };
  for (const Row& row : rows) {
    SetUp();
    ClearMacros(*block_);
    for (const auto& [key, text] : row.macros) Add(key, text);
    EXPECT_EQ(Gesture('Z', 'Z'), 1) << row.what;
    EXPECT_LE(deepest_, kMaxNestedPlaybacks) << row.what << ": playbacks nested inside waits";
    EXPECT_LT(deepest_, kNestingGuard) << row.what << ": the nesting ran on until the test's guard stopped it";
    // The pair completed inside the deepest wait found every playback busy: unresolved, one beep.
    EXPECT_EQ(W().Beeps.size(), 1u) << row.what;
    EXPECT_EQ(process_.Playbacks, 0) << row.what << ": every playback has ended";
  }
}

// A macro that types its own gesture k times, with a pause after each,
// starts itself again in each pause at each depth below the bound: 1 + k +
// k^2 + k^3 plays. However the macro is made, one keystroke starts
// at most kMaxPlaysPerKeystroke plays, and the next keystroke its own count.
TEST_F(RobustnessTest, OneKeystrokeStartsNoMoreMacroPlaysThanTheBudget) {
  struct Row {
    const char* what;
    int gestures;    // times the text types Ctrl, Z, Z
    bool stepDelay;  // a delay before every step, else one pause after each gesture
    int plays;
  };
  const Row rows[] = {
      {"twice, a pause after each", 2, false, 1 + 2 + 4 + 8},
      // A play nested in a wait empties the queue before it returns, so the
      // keys it leaves start their plays inside it, and none in the waits
      // further out: k^3 plays with a delay before every step, as counted.
      {"twice, a delay before every step", 2, true, 2 * 2 * 2},
      {"three times, a pause after each", 3, false, kMaxPlaysPerKeystroke},
      {"three times, a delay before every step", 3, true, 3 * 3 * 3},
      {"twenty times, a delay before every step", 20, true, kMaxPlaysPerKeystroke},
  };
  static_assert(1 + 2 + 4 + 8 < kMaxPlaysPerKeystroke && 1 + 3 + 9 + 27 > kMaxPlaysPerKeystroke);
  for (const Row& row : rows) {
    SetUp();
    // '#' marks the start of each play; Q ends the sequence of the play that typed it.
    Bytes text = row.stepDelay ? Bytes{1, 1, '#'} : Bytes{'#'};
    for (int i = 0; i < row.gestures; ++i) {
      text.insert(text.end(), {2, 'Q', 2, 0x11, 2, 'Z', 2, 'Z'});
      if (!row.stepDelay) text.insert(text.end(), {1, 1});
    }
    ClearMacros(*block_);
    Add("zz", text);
    for (int keystroke = 0; keystroke < 2; ++keystroke) {
      W().Posts.clear();
      EXPECT_EQ(Gesture('Z', 'Z'), 1) << row.what;
      const auto plays = std::count_if(W().Posts.begin(), W().Posts.end(), [](const sim::Post& p) {
        return p.Message == win::WM_CHAR && p.WParam == '#';
      });
      EXPECT_EQ(plays, row.plays) << row.what << ", keystroke " << keystroke + 1;
      EXPECT_LE(deepest_, kMaxNestedPlaybacks) << row.what;
      EXPECT_LT(dispatched_, kDispatchGuard) << row.what << ": the dispatching ran on until the test's guard";
      EXPECT_EQ(process_.Playbacks, 0) << row.what;
      // What is left would reach the program's own loop and end the sequence.
      W().Queue.clear();
      process_.ComposeState = csIdle;
      process_.Composing = false;
      dispatched_ = 0;
    }
  }
}

// A wait must end on time however fast messages keep arriving. Rows: a stream
// of messages that never ends, and a macro without pauses that retypes its own
// gesture, started during another macro's pause, whose every key message comes
// back through the hook and posts the next.
TEST_F(RobustnessTest, AWaitEndsOnTimeWhileMessagesKeepComing) {
  W().TickStep = 100;
  W().OnDispatch = [this](const win::MSG&) {
    if (++dispatched_ <= kDispatchGuard) W().Queue.push_back(sim::Msg(win::WM_USER + 1));
  };
  W().Queue.push_back(sim::Msg(win::WM_USER + 1));
  EXPECT_TRUE(WaitPumping(500));
  EXPECT_LE(dispatched_, 10 * kPumpBatch) << "messages dispatched in a wait of 500 ms with the counter at 100 ms a read";
  EXPECT_FALSE(W().Queue.empty()) << "what is left stays for the program's own loop";

  SetUp();
  W().TickStep = 100;
  ClearMacros(*block_);
  Add("xx", {2, 'Q', 2, 0x11, 2, 'X', 2, 'X'});
  Add("ww", {2, 'Q', 2, 0x11, 2, 'X', 2, 'X', 1, 5});
  EXPECT_EQ(Gesture('W', 'W'), 1);
  EXPECT_LT(dispatched_, kDispatchGuard) << "the wait of ww ran on while xx kept typing itself";
  EXPECT_EQ(process_.Playbacks, 0);
}

}  // namespace
}  // namespace kl
