// The low-level path from the hook's callback to what reaches the windows:
// the calls the callback makes, playback into the window a step was made
// for, the bound on held-back keys, a console writer that does not answer,
// input the system refuses, the stop in a pause, and the keys the target is
// left holding down. The system's side is a fake with a clock of its own:
// nothing here sleeps.
#include "controller/low_level/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controller/library/integrity.h"
#include "controller/low_level/typed_macro.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/macro_table.h"
#include "frame/exports.h"
#include "platform/sim/sim.h"

namespace klctl {
namespace {

using kl::sim::W;

constexpr std::uint32_t kLShift = 0xA0, kLCtrl = 0xA2, kQuote = 0xDE, kDecimal = 0x6E;
const TWindow kConsole = kl::sim::Window(0x100), kNotepad = kl::sim::Window(0x200), kOther = kl::sim::Window(0x400),
              kFresh = kl::sim::Window(0x500);

kl::TLowLevelEvent Down(std::uint32_t vk) { return {vk, 0, 0, 0}; }
kl::TLowLevelEvent Up(std::uint32_t vk) { return {vk, 0, kl::kLlUp, 0}; }

bool IsModifier(std::uint32_t vk) { return (vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5); }

// The system's side of playback, and the keys that the system and the
// console hold down as what reached them says.
class TFakeSystem final : public TPlaybackSystem {
 public:
  void Enter() override { EXPECT_EQ(locked++, 0) << "the lock is never taken twice"; }
  void Leave() override { --locked; }
  TWindow Foreground() override { return foreground; }
  std::uint32_t Now() override { return now; }
  bool Send(const std::vector<TKeyInput>& inputs) override {
    for (const TKeyInput& input : inputs) {
      if (input.Flags & kKeyEventUnicode) {
        if (!(input.Flags & kKeyEventUp)) typed += Describe(input.Scan);
        continue;
      }
      if (input.Flags & kKeyEventUp) {
        systemDown.erase(input.Vk);
      } else {
        systemDown.insert(input.Vk);
        typed += "<" + std::to_string(input.Vk) + ">";
        pressedAt[input.Vk] = now;
      }
    }
    ++now;
    return !refuse;
  }
  bool ToConsole(const TStep&, const std::vector<TConsoleKey>& keys) override {
    if (writerStuck) {
      now += kWriterWait;  // the writer's bound, spent waiting for an answer
      return false;
    }
    for (const TConsoleKey& key : keys) {
      if (key.Kind == TConsoleKey::kTyped) typed += "[" + Describe(key.Char) + "]";
      if (key.Kind == TConsoleKey::kDown) consoleDown.insert(key.Vk);
      if (key.Kind == TConsoleKey::kUp) consoleDown.erase(key.Vk);
    }
    ++now;
    return true;
  }
  bool Wait(std::uint32_t ms) override {
    if (stopAt != 0 && now + ms >= stopAt) return false;
    now += ms;
    if (duringWait) duringWait();
    return true;
  }
  void Refused() override { ++refused; }

  static std::string Describe(std::uint16_t unit) {
    return unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit)) : "U+" + std::to_string(unit);
  }

  int locked = 0;
  TWindow foreground = kNotepad;
  std::uint32_t now = 1000;
  bool refuse = false, writerStuck = false;
  std::uint32_t stopAt = 0;
  std::function<void()> duringWait;  // the user at the keyboard while playback waits
  int refused = 0;
  std::string typed;  // characters as they arrive; keys pressed as <vk>; console characters in [ ]
  std::map<std::uint32_t, std::uint32_t> pressedAt;  // when SendInput last pressed each key
  std::set<std::uint32_t> systemDown, consoleDown;
};

class NoLock final : public TPathLock {
 public:
  void Enter() override {}
  void Leave() override {}
};

class LowLevelPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kl::sim::Reset();
    block_ = kl::TSharedBlock{};
    W().KeyLayout = kl::sim::UsLayout();
    kl::BuildKeyCharTable(block_);
    kl::SetTranslationTable(block_, "e'\xE9" "E'\xC9");
    for (int c = 0; c < 256; ++c) ansi_[c] = static_cast<std::uint32_t>(c);
    path_ = std::make_unique<TLowLevelPath>(&block_, nullptr, kIntegrityMedium, TLowLevelMode::mAuto, ansi_);
    Classify(kConsole, TReach::rConsole);
    Classify(kNotepad, TReach::rListed);  // listed with 4: typed by SendInput
    Classify(kOther, TReach::rLibrary);
  }

  void Classify(TWindow window, TReach reach) {
    TWindowEntry entry;
    entry.Window = window;
    entry.Reach = reach;
    entry.Classified = true;
    path_->Classified(entry);
  }

  void Macro(const char* key, const std::string& text) {
    std::uint8_t k[3] = {2, static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])};
    std::uint8_t t[128] = {static_cast<std::uint8_t>(text.size())};
    std::memcpy(t + 1, text.data(), text.size());
    kl::AddMacro(block_, k, t);
  }

  // The user types in the window in front, as the hook's callback sees it:
  // a key handed on reaches the system at once.
  void Type(std::initializer_list<kl::TLowLevelEvent> events) {
    for (const auto& e : events) {
      if (e.Flags & kl::kLlUp) {
        userDown_.erase(e.Vk);
      } else {
        userDown_.insert(e.Vk);
      }
      if (path_->OnKey(e, system_.foreground, system_.now)) continue;
      if (e.Flags & kl::kLlUp) {
        system_.systemDown.erase(e.Vk);
      } else {
        system_.systemDown.insert(e.Vk);
      }
    }
  }
  void Gesture(std::uint32_t first, std::uint32_t second) {
    Type({Down(kLCtrl), Up(kLCtrl), Down(first), Up(first), Down(second), Up(second)});
  }

  bool Play() {
    return PlayWaiting(*path_, system_, state_, [](char16_t c) -> std::int16_t { return c == ',' ? 0xBC : -1; });
  }

  kl::TSharedBlock block_{};
  std::uint32_t ansi_[256];
  std::unique_ptr<TLowLevelPath> path_;
  TFakeSystem system_;
  TPlaybackState state_;
  std::set<std::uint32_t> userDown_;  // the keys the user holds down
};

// ---- The callback's calls ----

// Whatever the window, whatever is waiting and wherever a sequence stands,
// the callback asks the system one thing, the foreground window: the
// window's class, process and layout come from the classifier (which built
// the layout's key table), a window it has not given yet goes by the mode,
// the machine's clock is the events' time, Caps Lock's light is followed
// from the keys, and what the machine tells waits for the notifier. The
// windows here are a console of a German thread under a US controller,
// with a time limit, Caps Lock on and every beep chosen, so that a
// sequence's start reads a layout that is not the shared table's.
TEST_F(LowLevelPlaybackTest, TheCallbackAsksTheSystemForTheForegroundWindowOnly) {
  NoLock lock;
  const TWindow german = kl::sim::Window(0x700);
  constexpr std::uint32_t kRAlt = 0xA5, kPlus = 0xBB, kEsc = 0x1B, kCaps = 0x14;
  W().Layouts = {{kl::sim::kUsLayout, kl::sim::UsKeys()}, {kl::sim::kGermanLayout, kl::sim::GermanKeys()}};
  W().ThreadLayout = kl::sim::kUsLayout;
  W().OtherThreadLayouts[3000] = kl::sim::kGermanLayout;
  W().Toggled[kCaps] = true;
  kl::BuildKeyCharTable(block_);
  kl::SetTranslationTable(block_, "e'\xE9" "E'\xC9" "N~\xD1" "e+\xEB");
  block_.NotifyWindow = 0x2002;
  block_.BeepFlags = kl::bfBeepOnCancel | kl::bfBeepOnUnresolved;
  Macro("ab", std::string("x\x01\x05y"));
  kl::TUnicodeExtension extension{};
  extension.Sequence.TimeoutMs = 5000;
  path_ = std::make_unique<TLowLevelPath>(&block_, nullptr, kIntegrityMedium, TLowLevelMode::mAuto, ansi_, &extension);
  Classify(kConsole, TReach::rConsole);
  Classify(kNotepad, TReach::rListed);
  Classify(kOther, TReach::rLibrary);
  // The classifier's work, on its own thread: the German thread's table,
  // then the window, and the lights.
  TLayoutTables tables;
  TWindowEntry entry;
  entry.Window = german;
  entry.Reach = TReach::rConsole;
  entry.ThreadId = 3000;
  entry.Classified = true;
  entry.Layout = tables.Prepare(*path_, lock, entry.ThreadId);
  path_->Classified(entry);
  LookAtLights(*path_, lock);

  const kl::TLowLevelEvent altGrDown = {kRAlt, 0x38, kl::kLlExtended, 0},
                           altGrUp = {kRAlt, 0x38, kl::kLlExtended | kl::kLlUp, 0};
  struct Row {
    const char* what;
    TWindow window;
    std::vector<kl::TLowLevelEvent> events;
    std::uint8_t state;                // the machine's state after them
    std::vector<std::uint32_t> typed;  // the characters they typed
  } rows[] = {
      {"a key in a window the library serves", kOther, {Down('Q'), Up('Q')}, kl::csIdle, {}},
      {"a key in a console", kConsole, {Down('Q'), Up('Q')}, kl::csIdle, {}},
      {"the first key in a window not classified yet", kFresh, {Down('Q'), Up('Q')}, kl::csIdle, {}},
      {"a sequence's start in a window of another layout", german, {Down(kLCtrl), Up(kLCtrl)}, kl::csAwaitFirst, {}},
      {"inside it, a key and AltGr with the German + key: N ~", german,
       {Down('N'), Up('N'), Down(kLCtrl), altGrDown, Down(kPlus), Up(kPlus), altGrUp, Up(kLCtrl)}, kl::csIdle,
       {0xD1}},
      {"a gesture in a console, Caps Lock on", kConsole,
       {Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kQuote), Up(kQuote)}, kl::csIdle, {0xC9}},
      {"Caps Lock switched off, then e and the German + key", german,
       {Down(kCaps), Up(kCaps), Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kPlus), Up(kPlus)}, kl::csIdle,
       {0xEB}},
      {"a sequence cancelled, with its beep", kConsole, {Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kEsc), Up(kEsc)},
       kl::csIdle, {}},
      {"a pair that resolves to nothing, with its beep", kConsole,
       {Down(kLCtrl), Up(kLCtrl), Down('Q'), Up('Q'), Down('Q'), Up('Q')}, kl::csIdle, {}},
      {"a command, which lets the controller take the foreground", kConsole,
       {Down(kLCtrl), Up(kLCtrl), Down('H'), Up('H'), Down('H'), Up('H')}, kl::csIdle, {}},
      {"a macro and keys held back behind it", kNotepad,
       {Down(kLCtrl), Up(kLCtrl), Down('A'), Up('A'), Down('B'), Up('B'), Down('Z'), Up('Z')}, kl::csIdle,
       {'x', 'y'}},
      {"our own injected key", kConsole, {{'E', 0, kl::kLlInjected, kInjectedTag}}, kl::csIdle, {}},
  };
  std::uint32_t time = 1000;
  for (const Row& r : rows) {
    W().Foreground = r.window;
    W().Calls.clear();
    W().RecordCalls = true;
    for (const auto& e : r.events) {
      TWake wake;
      DecideHookedKey(*path_, lock, e, time += 10, wake);
      EXPECT_EQ(wake.Classifier, r.window == kFresh && e.Extra != kInjectedTag) << r.what;
    }
    W().RecordCalls = false;
    const std::vector<std::string> foreground(r.events.front().Extra == kInjectedTag ? 0 : r.events.size(),
                                              "GetForegroundWindow");
    EXPECT_EQ(W().Calls, foreground) << r.what;
    EXPECT_EQ(path_->Process().ComposeState, r.state) << r.what;
    TStep step;
    std::vector<std::uint32_t> typed;
    while (path_->TakeStep(step, r.window, time)) {
      if (step.Kind == TStep::sText) typed.push_back(step.Value);
      path_->StepDone();
    }
    EXPECT_EQ(typed, r.typed) << r.what;
  }

  // What the sequences told, told afterwards by the notifier.
  kl::TNote notes[TLowLevelPath::kNotes];
  const int told = path_->TakeNotes(notes, TLowLevelPath::kNotes);
  for (int i = 0; i < told; ++i) kl::TellNow(block_, notes[i]);
  EXPECT_EQ(W().Beeps.size(), 2u);
  int commands = 0;
  for (const auto& post : W().Posts) commands += post.Message == kl::win::WM_USER && post.WParam == kl::ncCommandHH;
  EXPECT_EQ(commands, 1);
}

// ---- Into the window a step was made for ----

// The user leaves the window during a macro's pause: the rest of the macro
// is not typed anywhere, and the keys typed before leaving come out at once,
// in order, where the user now is.
TEST_F(LowLevelPlaybackTest, AForegroundChangeDuringAPauseDropsTheRestAndReleasesTheHeldKeys) {
  Macro("ab", std::string("x\x01\x05y"));  // x, half a second's pause, y
  Gesture('A', 'B');
  int waits = 0;
  system_.duringWait = [&] {
    if (++waits == 1) Type({Down('Z'), Up('Z'), Down('Q')});
    if (waits == 2) system_.foreground = kOther;
  };
  const std::uint32_t leftAt = 1000 + 2 * kPauseSlice;
  ASSERT_TRUE(Play());
  EXPECT_EQ(system_.typed, "x<90><81>") << "Z and Q once the pause is cut short, y nowhere";
  EXPECT_LE(system_.pressedAt[81], leftAt + 5);
  EXPECT_FALSE(path_->Busy());
  EXPECT_EQ(path_->Dropped(), 1);
}

// A step made for one window and taken when another is in front goes
// nowhere: the output of a gesture typed just before a switch.
TEST_F(LowLevelPlaybackTest, OutputForAWindowNoLongerInFrontGoesNowhere) {
  Gesture('E', kQuote);
  system_.foreground = kOther;
  ASSERT_TRUE(Play());
  EXPECT_EQ(system_.typed, "");
  EXPECT_EQ(path_->Dropped(), 1);
  EXPECT_TRUE(system_.systemDown.empty());
}

// Type it plays a row through the same playback, into the window that was in
// front before the list: each step only while that window is in front, so
// that a switch during a macro's pause drops the rest, and one refusal of
// the system reported once with the rest dropped.
TEST(TypeItPlayback, TypesOnlyIntoItsWindowAndSaysOnceWhatTheSystemRefused) {
  std::uint32_t ansi[256];
  for (int c = 0; c < 256; ++c) ansi[c] = static_cast<std::uint32_t>(c);
  struct Row {
    const char* what;
    std::vector<TStep> steps;
    TWindow front;          // in front when playback starts
    int leaveAtWait;        // the wait in which the user goes to kOther (0: never)
    bool refuse;
    std::string typed;
    std::size_t dropped;
  } rows[] = {
      {"a macro with a pause", MacroTypingSteps("x\x01\x05y", 0, ansi), kNotepad, 0, false, "xy", 0},
      {"the window left during the pause", MacroTypingSteps("x\x01\x05y", 0, ansi), kNotepad, 3, false, "x", 1},
      {"the window never came to the front", MacroTypingSteps("xy", 0, ansi), kOther, 0, false, "", 3},
      {"the system refuses", MacroTypingSteps("xyz", 0, ansi), kNotepad, 0, true, "x", 2},
      {"a character beyond U+FFFF", TextTypingSteps("\xC3\xA9\xF0\x9D\x84\x9E"), kNotepad, 0, false,
       "U+233U+55348U+56606", 0},
  };
  for (Row& r : rows) {
    std::vector<TStep> steps = {ReleaseOfNoKey()};
    steps.insert(steps.end(), r.steps.begin(), r.steps.end());
    TTypedSteps source(steps, kNotepad);
    TFakeSystem system;
    system.foreground = r.front;
    system.refuse = r.refuse;
    int waits = 0;
    system.duringWait = [&] {
      if (++waits == r.leaveAtWait) system.foreground = kOther;
    };
    TPlaybackState state;
    ASSERT_TRUE(PlayWaiting(source, system, state, [](char16_t) -> std::int16_t { return -1; })) << r.what;
    EXPECT_EQ(system.typed, r.typed) << r.what;
    EXPECT_EQ(source.Dropped(), r.dropped) << r.what;
    EXPECT_EQ(system.refused, r.refuse ? 1 : 0) << r.what;
    EXPECT_TRUE(system.systemDown.empty()) << r.what;
    if (r.leaveAtWait != 0) {
      EXPECT_EQ(waits, r.leaveAtWait) << r.what << ": the pause ended at the switch";
    }
  }
}

// ---- The bound on held-back keys ----

// However long the output takes, a key held back behind it reaches the
// window within kHoldBound of being typed; the output ahead of it that was
// still waiting goes. Behind a short pause the key keeps its place after
// the macro.
TEST_F(LowLevelPlaybackTest, HeldBackKeysWaitNoLongerThanTheBound) {
  struct Row {
    const char* what;
    std::string macro;
    std::string typed;
  } rows[] = {
      {"a pause of 2 s", std::string("x\x01\x14y"), "x<90>"},
      {"a pause of 100 ms", std::string("x\x01\x01y"), "xy<90>"},
  };
  for (const Row& r : rows) {
    SetUp();
    system_ = TFakeSystem{};
    Macro("ab", r.macro);
    Gesture('A', 'B');
    std::uint32_t typedAt = 0;
    system_.duringWait = [&] {
      if (typedAt == 0 && system_.now >= 1020) {
        typedAt = system_.now;
        Type({Down('Z')});
      }
    };
    ASSERT_TRUE(Play()) << r.what;
    EXPECT_EQ(system_.typed, r.typed) << r.what;
    ASSERT_TRUE(system_.pressedAt.count('Z')) << r.what;
    EXPECT_LE(system_.pressedAt['Z'] - typedAt, kHoldBound) << r.what;
  }
}

// A console writer that does not answer costs one bounded wait: the rest
// of that output goes, and the key held back behind it goes to the system
// instead, within the bound.
TEST_F(LowLevelPlaybackTest, AStuckConsoleWriterHoldsNothingBack) {
  system_.foreground = kConsole;
  Macro("ab", "xyz");
  Gesture('A', 'B');
  Type({Down('Q'), Up('Q')});
  system_.writerStuck = true;
  const std::uint32_t typedAt = system_.now;
  ASSERT_TRUE(Play());
  EXPECT_EQ(system_.typed, "<81>");
  EXPECT_LE(system_.pressedAt['Q'] - typedAt, kHoldBound);
  EXPECT_EQ(path_->Dropped(), 2);
  EXPECT_TRUE(system_.systemDown.empty());
}

// ---- What the system refuses ----

TEST_F(LowLevelPlaybackTest, RefusedInputIsReportedOnceAndTakesTheRestOfItsOutput) {
  Macro("ab", "xyz");
  system_.refuse = true;
  for (int i = 0; i < 2; ++i) {
    Gesture('A', 'B');
    ASSERT_TRUE(Play());
  }
  EXPECT_EQ(system_.refused, 1);
  EXPECT_EQ(system_.typed, "xx") << "one try of each gesture's output";
}

// ---- The stop ----

// The stop ends a pause at once; the steps behind it stay where they were,
// for the path's owner to free once no thread uses them.
TEST_F(LowLevelPlaybackTest, TheStopEndsAPauseAndLeavesTheRestInPlace) {
  Macro("ab", std::string("x\x01\x14y"));
  Gesture('A', 'B');
  system_.stopAt = 1100;
  EXPECT_FALSE(Play());
  EXPECT_EQ(system_.typed, "x");
  EXPECT_TRUE(path_->Busy());
  EXPECT_EQ(system_.locked, 0);
}

// ---- No key left down ----

// After any gesture, with Shift and Ctrl pressed and released at any point
// of it and of its output, and the window left or not during the output,
// neither the system nor the console holds a modifier down once the user
// has let go of every key. The release of a key whose press went to the
// system must reach the system, even when it was held back for a console.
TEST_F(LowLevelPlaybackTest, NoModifierIsLeftDownAfterAnyGesture) {
  using E = kl::TLowLevelEvent;
  struct Row {
    const char* what;
    TWindow window;
    std::vector<E> before;   // typed before playback begins
    std::vector<E> during;   // typed during the macro's pause
    bool leave;              // the window is left during the pause
  } rows[] = {
      {"Shift inside the gesture", kNotepad,
       {Down(kLCtrl), Up(kLCtrl), Down(kLShift), Down('E'), Up(kLShift), Down(kQuote), Up('E'), Up(kQuote)}, {}, false},
      {"Shift pressed before the tap, let go inside the sequence", kNotepad,
       {Down(kLShift), Down(kLCtrl), Up(kLCtrl), Up(kLShift), Down('A'), Up('A'), Down('B'), Up('B')}, {}, false},
      {"the same in a console", kConsole,
       {Down(kLShift), Down(kLCtrl), Up(kLCtrl), Up(kLShift), Down('A'), Up('A'), Down('B'), Up('B')}, {}, false},
      {"Shift held across the gesture, let go during its output", kNotepad,
       {Down(kLShift), Down(kLCtrl), Up(kLCtrl), Down('A'), Down('B')}, {Up('A'), Up('B'), Up(kLShift)}, false},
      {"the same in a console", kConsole, {Down(kLShift), Down(kLCtrl), Up(kLCtrl), Down('A'), Down('B')},
       {Up('A'), Up('B'), Up(kLShift)}, false},
      {"Shift pressed during the output of a console, let go after a switch", kConsole,
       {Down(kLCtrl), Up(kLCtrl), Down('A'), Up('A'), Down('B'), Up('B')}, {Down(kLShift), Down('Q')}, true},
      {"Ctrl pressed and let go during the output", kNotepad,
       {Down(kLCtrl), Up(kLCtrl), Down('A'), Up('A'), Down('B')}, {Up('B'), Down(kLCtrl), Down('C'), Up('C'), Up(kLCtrl)},
       false},
      {"the decimal key typed with Shift held", kNotepad, {Down(kLShift), Down(kDecimal), Up(kDecimal), Up(kLShift)}, {},
       false},
  };
  for (const Row& r : rows) {
    SetUp();
    system_ = TFakeSystem{};
    userDown_.clear();
    system_.foreground = r.window;
    block_.DecimalReplace = 1;
    block_.DecimalChar = ',';
    block_.IgnoreCase = 1;  // A B with Shift held is the macro a b
    Macro("ab", std::string("x\x01\x05y"));
    for (const E& e : r.before) Type({e});
    bool done = false;
    system_.duringWait = [&] {
      if (done) return;
      done = true;
      for (const E& e : r.during) Type({e});
      if (r.leave) system_.foreground = kOther;
    };
    ASSERT_TRUE(Play()) << r.what;
    if (!r.during.empty()) {
      EXPECT_TRUE(done) << r.what << ": the macro's pause was played";
    }
    // The user lets go of whatever is still held, in the window now in front.
    const std::set<std::uint32_t> held = userDown_;
    for (std::uint32_t vk : held) Type({Up(vk)});
    ASSERT_TRUE(Play()) << r.what;
    for (std::uint32_t vk : system_.systemDown) EXPECT_FALSE(IsModifier(vk)) << r.what << ": the system holds " << vk;
    for (std::uint32_t vk : system_.consoleDown) EXPECT_FALSE(IsModifier(vk)) << r.what << ": the console holds " << vk;
    for (std::uint32_t vk = 0; vk < 256; ++vk)
      EXPECT_FALSE(IsModifier(vk) && path_->SystemKeys().Has(vk)) << r.what << ": the path thinks " << vk << " is down";
  }
}

}  // namespace
}  // namespace klctl
