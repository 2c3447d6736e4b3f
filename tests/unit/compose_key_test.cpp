// The compose key of the user's choice and the time limit of a sequence, as
// the Unicode mapping's extension gives them, through the keyboard hook's
// entry (HandleHookedKey) and the low-level path's (HandleKeyEvent); the
// low-level path's own tests drive them through its hook's events.
//
// Each row is a stream of key events in a compact text: "Ctrl" a tap of
// either Ctrl, "+X" and "-X" a press and a release, "X" both; "~N" lets N
// milliseconds pass on the simulated clock. What comes of each event is
// written beside it: "d" delivered, "s" swallowed; then what reached the
// focus and the controlling program.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/key_chars.h"
#include "frame/exports.h"
#include "platform/sim/sim.h"
#include "tests/unit/composing_test.h"
#include "tests/unit/outcome.h"

namespace kl {
namespace {

using sim::W;

constexpr std::uint32_t kExtended = 0x01000000u;

struct TKey {
  const char* Name;
  std::uint32_t Vk;
  std::uint32_t Extra;  // flags beside the transition: the extended bit
};

const TKey kKeys[] = {
    {"LCtrl", 0x11, 0},  {"RCtrl", 0x11, kExtended}, {"LAlt", 0x12, 0},    {"RAlt", 0x12, kExtended},
    {"Shift", 0x10, 0},  {"Menu", 0x5D, kExtended},  {"Caps", 0x14, 0},    {"Scroll", 0x91, 0},
    {"Pause", 0x13, 0},  {"Insert", 0x2D, kExtended}, {"Esc", 0x1B, 0},     {"E", 'E', 0},
    {"Q", 'Q', 0},       {"Quote", 0xDE, 0},
};

const TKey& KeyNamed(const std::string& name) {
  for (const TKey& k : kKeys)
    if (name == k.Name) return k;
  ADD_FAILURE() << "no key " << name;
  return kKeys[0];
}

class ComposeKeyTest : public TComposingTest<::testing::TestWithParam<bool>> {
 protected:
  void SetUp() override {
    StartProcess();
    process.UnicodeExtension = extension.get();
    SetTranslationTable(block, "e'\xE9");
  }

  void Choose(TComposeKey key, std::uint32_t timeoutMs = 0) {
    extension->Sequence.ComposeKey = key;
    extension->Sequence.TimeoutMs = timeoutMs;
  }

  // Ends whatever a row left open, and forgets its last event, which the
  // next row's first key could repeat.
  void NextRow() {
    Type("Esc");
    process.LastEvent = {};
    W().Ticks += 1000;
  }

  win::LRESULT Event(std::uint32_t vk, std::uint32_t flags) {
    return GetParam() ? HandleHookedKey(process, 0, vk, flags) : HandleKeyEvent(process, 0, vk, flags);
  }

  // The events of the text, each result as d or s, then " | " and what was posted.
  std::string Type(const std::string& text) {
    W().Posts.clear();
    std::string results;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
      if (word[0] == '~') {
        W().Ticks += static_cast<std::uint32_t>(std::stoul(word.substr(1)));
        continue;
      }
      const bool press = word[0] != '-', release = word[0] != '+';
      const TKey& key = KeyNamed(word[0] == '+' || word[0] == '-' ? word.substr(1) : word);
      if (press) results += Event(key.Vk, sim::kTypedDown | key.Extra) ? 's' : 'd';
      if (release) results += Event(key.Vk, sim::kTypedUp | key.Extra) ? 's' : 'd';
    }
    return results + " | " + Outcome(kNotify);
  }

  std::unique_ptr<TUnicodeExtension> extension = std::make_unique<TUnicodeExtension>();
};

// Each compose key starts the gesture, e ' types é, and the others start
// nothing. A modifier reaches its window; a key of its own never does.
TEST_P(ComposeKeyTest, EachKeyStartsTheSequenceAndNoOtherDoes) {
  struct TRow {
    TComposeKey key;
    const char* tap;       // the tap of the compose key
    const char* tapped;    // what becomes of its events
    const char* notCtrl;   // a key that is not it
  } rows[] = {
      {ckCtrl, "LCtrl", "dd", "Caps"},
      {ckCtrl, "RCtrl", "dd", "RAlt"},
      {ckRightAlt, "RAlt", "dd", "LAlt"},
      {ckRightCtrl, "RCtrl", "dd", "LCtrl"},
      {ckMenu, "Menu", "ss", "LCtrl"},
      {ckCapsLock, "Caps", "ss", "LCtrl"},
      {ckScrollLock, "Scroll", "ss", "LCtrl"},
      {ckPause, "Pause", "ss", "LCtrl"},
      {ckInsert, "Insert", "ss", "LCtrl"},
  };
  for (const TRow& r : rows) {
    Choose(r.key);
    EXPECT_EQ(Type(std::string(r.tap) + " E Quote"), std::string(r.tapped) + "sssd | start, first, A 0x00E9, end")
        << r.tap;
    EXPECT_EQ(Type(std::string(r.notCtrl) + " E Quote"), "dddddd | ") << r.tap << ", then " << r.notCtrl;
  }
}

// Where the keyboard hook took Caps Lock or Scroll Lock, the system had
// switched the lock at the press: the release puts a press and release of
// the lock into the input, which switch it back and which the machine lets
// pass as its own posts. The low-level path takes the key before the system
// sees it, and puts nothing.
TEST_P(ComposeKeyTest, ATakenLockIsSwitchedBackWhereTheHookTookIt) {
  struct TRow {
    TComposeKey key;
    const char* events;
    std::vector<sim::World::KeyEvent> hooked;
  } rows[] = {
      {ckCapsLock, "Caps E Quote", {{0x14, false}, {0x14, true}}},
      {ckScrollLock, "Scroll E Quote", {{0x91, false}, {0x91, true}}},
      {ckCapsLock, "Caps Caps", {{0x14, false}, {0x14, true}, {0x14, false}, {0x14, true}}},  // inside: cancels
      {ckPause, "Pause E Quote", {}},
      {ckCapsLock, "+Shift Caps -Shift", {}},  // the key went on: the system's switch stands
  };
  for (const TRow& r : rows) {
    Choose(r.key);
    W().KeyEvents.clear();
    Type(r.events);
    EXPECT_EQ(W().KeyEvents, GetParam() ? r.hooked : std::vector<sim::World::KeyEvent>{}) << r.events;
    for (const sim::World::KeyEvent& e : W().KeyEvents)  // as they come back to the hook: delivered, nothing moves
      EXPECT_EQ(HandleHookedKey(process, 0, static_cast<std::uint32_t>(e.Vk), e.Up ? 0xC0000001u : 1u), 0) << r.events;
    EXPECT_EQ(process.ComposeState, csIdle) << r.events;
    NextRow();
  }
}

TEST_P(ComposeKeyTest, ABlockWithoutTheChoiceOrWithAnUnknownOneKeepsTheCtrlTap) {
  for (std::uint8_t value : {0, 9, 200, 255}) {
    extension->Sequence.ComposeKey = value;
    EXPECT_EQ(Type("LCtrl E Quote"), "ddsssd | start, first, A 0x00E9, end") << int(value);
    EXPECT_EQ(Type("Caps Insert"), "dddd | ") << int(value);
  }
  process.UnicodeExtension = nullptr;  // a mapping that a library older than the extension made
  EXPECT_EQ(Type("LCtrl E Quote"), "ddsssd | start, first, A 0x00E9, end");
}

// The rules of the tap, as for Ctrl: a key between ends it, Shift between
// does not, a repeat ends it. A key of its own pressed with Shift, Ctrl or
// Alt is the key it always was (Shift with Caps Lock switches it, Shift with
// Insert pastes), and its press and release stay together.
TEST_P(ComposeKeyTest, TheRulesOfTheTap) {
  struct TRow {
    TComposeKey key;
    const char* events;
    const char* expected;
  } rows[] = {
      {ckCapsLock, "+Caps Q -Caps E", "sddsdd | "},
      {ckCapsLock, "+Caps +Shift -Shift -Caps E", "sddsss | start, first"},
      {ckCapsLock, "+Shift Caps -Shift", "dddd | "},
      {ckInsert, "+Shift Insert -Shift", "dddd | "},
      {ckInsert, "+LCtrl Insert -LCtrl", "dddd | "},
      {ckMenu, "+LAlt Menu -LAlt", "dddd | "},
      {ckCapsLock, "+Caps +Caps +Caps -Caps E", "ssssss | start, first"},
      {ckRightCtrl, "+RCtrl +RCtrl -RCtrl E", "ddddd | "},
      {ckRightCtrl, "+RCtrl +RCtrl +RCtrl -RCtrl E", "ddddss | start, first"},
      {ckRightAlt, "+RAlt E -RAlt", "dddd | "},
  };
  for (const TRow& r : rows) {
    Choose(r.key);
    EXPECT_EQ(Type(r.events), r.expected) << r.events;
    NextRow();
  }
}

// Inside a sequence the compose key of its own cancels it, and is taken;
// Esc cancels as always; Shift with Caps Lock inside a sequence still goes on.
TEST_P(ComposeKeyTest, InsideASequence) {
  struct TRow {
    TComposeKey key;
    const char* events;
    const char* expected;
  } rows[] = {
      {ckCapsLock, "Caps E Caps Quote", "ssssssdd | start, first, end"},
      {ckScrollLock, "Scroll Scroll E", "ssssdd | start, end"},
      {ckPause, "Pause E Esc", "ssssdd | start, first, end"},
      {ckCapsLock, "Caps +Shift Caps -Shift E Quote", "sssddssssd | start, first, A 0x00E9, end"},
      {ckRightCtrl, "RCtrl RCtrl E", "dddddd | start, end"},
  };
  for (const TRow& r : rows) {
    Choose(r.key);
    EXPECT_EQ(Type(r.events), r.expected) << r.events;
    EXPECT_EQ(process.ComposeState, csIdle) << r.events;
    NextRow();
  }
}

// Two taps of Shift with nothing between, the second within half a second
// of the first one's release; Shift always reaches its window.
TEST_P(ComposeKeyTest, DoubleShift) {
  Choose(ckDoubleShift);
  struct TRow {
    const char* events;
    const char* expected;
  } rows[] = {
      {"Shift Shift E Quote", "ddddsssd | start, first, A 0x00E9, end"},
      {"Shift ~499 Shift E", "ddddss | start, first"},
      {"Shift ~501 Shift E", "dddddd | "},
      {"Shift ~501 Shift Shift E Quote", "ddddddsssd | start, first, A 0x00E9, end"},
      {"Shift Q Shift E", "dddddddd | "},
      {"+Shift +Shift -Shift Shift E", "ddddddd | "},
      {"Shift Shift Shift Shift", "ddddssss | start"},  // the third and fourth inside the sequence: swallowed
      {"LCtrl E", "dddd | "},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(Type(r.events), r.expected) << r.events;
    NextRow();
  }
}

// A key pressed later than the limit after the sequence's start or its
// previous press cancels it and reaches its window as typed; without a limit
// nothing waits too long.
TEST_P(ComposeKeyTest, TheTimeLimit) {
  struct TRow {
    TComposeKey key;
    std::uint32_t limit;
    const char* events;
    const char* expected;
  } rows[] = {
      {ckCtrl, 5000, "LCtrl ~4990 E ~4990 Quote", "ddsssd | start, first, A 0x00E9, end"},
      {ckCtrl, 5000, "LCtrl ~5001 E Quote", "dddddd | start, end"},
      {ckCtrl, 5000, "LCtrl E ~5001 Quote", "ddssdd | start, first, end"},
      // From the previous press: a release neither counts nor cancels.
      {ckCtrl, 5000, "LCtrl +E ~4000 -E ~4000 Quote", "ddssdd | start, first, end"},
      {ckCtrl, 5000, "LCtrl +E ~6000 -E", "ddss | start, first"},
      {ckCtrl, 5000, "LCtrl E ~6000 LCtrl E Quote", "ddssddsssd | start, first, end, start, first, A 0x00E9, end"},
      {ckCapsLock, 5000, "Caps ~6000 Caps E Quote", "sssssssd | start, end, start, first, A 0x00E9, end"},
      {ckCtrl, 5000, "LCtrl E ~6000 +Shift -Shift", "ddssdd | start, first, end"},
      {ckCtrl, 0, "LCtrl ~1000000 E ~1000000 Quote", "ddsssd | start, first, A 0x00E9, end"},
  };
  for (const TRow& r : rows) {
    Choose(r.key, r.limit);
    EXPECT_EQ(Type(r.events), r.expected) << r.events;
    EXPECT_FALSE(process.ShiftDown) << r.events;
    NextRow();
  }
}

INSTANTIATE_TEST_SUITE_P(BothEntries, ComposeKeyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hook" : "LowLevel"; });

}  // namespace
}  // namespace kl
