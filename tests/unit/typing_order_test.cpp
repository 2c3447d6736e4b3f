// What reaches a program's window, and in which order, when the program's own
// loop takes the keys: the simulated thread queues what the library posts,
// passes key messages through the hook as it takes them (posted ones too, as
// Windows does; or not, as Wine does), and translates key-downs into
// characters behind what is queued, as TranslateMessage does. An edit
// control keeps the text.
//
// Macros type in the order they are written (the cases of
// tests/fixtures/macro-order.txt); keys that the library posted never start,
// continue or replay a gesture; the keypad decimal key types DecimalChar once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/config/macro_text.h"
#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/key_chars.h"
#include "engine/macros.h"
#include "platform/sim/sim.h"
#include "tests/macro_order_cases.h"

namespace kl {
namespace {

using sim::W;

const win::HWND kEditor = sim::Window(0x7);
constexpr int kHookCallGuard = 100'000;  // far past anything one gesture brings

struct HookModel {
  const char* Name;
  bool PostedKeysPassHook;
};
constexpr HookModel kModels[] = {{"posted keys pass the hook, as on Windows", true},
                                 {"posted keys bypass the hook, as under Wine", false}};

std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char part[8];
    if (c == '\n') std::snprintf(part, sizeof part, "\\n");
    else if (c == '\t') std::snprintf(part, sizeof part, "\\t");
    else if (c < 32 || c >= 127) std::snprintf(part, sizeof part, "\\x%02X", c);
    else std::snprintf(part, sizeof part, "%c", c);
    out += part;
  }
  return "\"" + out + "\"";
}

class TypingOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ThisProcess();
    Start(kModels[0]);
  }
  void TearDown() override {
    ThisProcess() = saved_;
    sim::Reset();
  }

  void Start(const HookModel& model) {
    sim::Reset();
    W().KeyLayout = sim::UsLayout();
    W().Toggled[win::VK_NUMLOCK] = true;
    W().WaitsSleep = true;
    W().Focus = kEditor;
    block_ = std::make_unique<TSharedBlock>();
    BuildKeyCharTable(*block_);
    ClearMacros(*block_);
    process_ = TProcess{};
    process_.Block = block_.get();
    sim::ThreadModel& thread = W().Thread;
    thread.On = true;
    thread.PostedKeysPassHook = model.PostedKeysPassHook;
    thread.Edits[kEditor] = {};
    thread.KeyHook = [this](int code, win::WPARAM w, win::LPARAM l) {
      if (W().Thread.HookCalls > kHookCallGuard) throw std::runtime_error("the hook is called without end");
      return KeyboardHookProc(code, w, l);
    };
  }

  // A macro in the settings file's words.
  void Add(const std::string& pair, const std::string& text) {
    std::string error;
    const auto encoded = klctl::EncodeMacroText(text, error);
    ASSERT_TRUE(encoded) << text << ": " << error;
    const std::uint8_t key[3] = {2, static_cast<std::uint8_t>(pair[0]), static_cast<std::uint8_t>(pair[1])};
    std::vector<std::uint8_t> t{static_cast<std::uint8_t>(encoded->size())};
    t.insert(t.end(), encoded->begin(), encoded->end());
    AddMacro(*block_, key, t.data());
  }

  static std::uint32_t KeyOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint32_t>(c - 32) : c; }

  // The user types the gesture of pair: a Ctrl tap, then its two keys.
  static void Gesture(const std::string& pair) {
    sim::Tap(kEditor, win::VK_CONTROL);
    sim::Tap(kEditor, KeyOf(pair[0]));
    sim::Tap(kEditor, KeyOf(pair[1]));
  }

  // Runs the program's loop until nothing is left; the editor's text.
  std::string Run() {
    EXPECT_FALSE(sim::RunMessageLoop());
    return Edit().Text;
  }
  sim::Edit& Edit() { return W().Thread.Edits[kEditor]; }

  std::unique_ptr<TSharedBlock> block_;
  TProcess& process_ = ThisProcess();  // the hook procedure's
  TProcess saved_;
};

// ---- Macros type in the order they are written ----

TEST_F(TypingOrder, EveryMacroTypesInTheOrderItIsWritten) {
  const auto cases = sim::ReadMacroOrderCases(KEYLOOM_MACRO_ORDER_CASES);
  ASSERT_FALSE(cases.empty());
  for (const HookModel& model : kModels) {
    for (const sim::MacroOrderCase& c : cases) {
      Start(model);
      Add(c.Pair, c.Text);
      Gesture(c.Pair);
      EXPECT_EQ(Shown(Run()), Shown(c.Expected)) << c.Text << ", " << model.Name;
      EXPECT_EQ(process_.ComposeState, csIdle) << c.Text << ": the sequence has ended";
    }
  }
}

// A macro played in another's pause, from a gesture the user typed meanwhile,
// types its own key presses in order, between the outer macro's steps.
TEST_F(TypingOrder, AMacroPlayedInAnothersPauseTypesInOrderBetweenItsSteps) {
  for (const HookModel& model : kModels) {
    Start(model);
    Add("q1", "a{enter}{wait 5}b");
    Add("q2", "1{tab}2{key 8}3{enter}");
    Gesture("q1");
    Gesture("q2");
    EXPECT_EQ(Shown(Run()), Shown("a\n1\t3\nb")) << model.Name;
  }
}

// Another program that reads the editor's text meanwhile (a message sent
// from its thread, handled inside a look at the queue that then finds
// nothing) does not end the wait for the key press early.
TEST_F(TypingOrder, AMessageSentFromAnotherThreadDoesNotCutTheWaitShort) {
  for (const HookModel& model : kModels) {
    Start(model);
    Add("ad", "12 Any Street{enter}Sometown");
    W().Thread.SentDuringPeeks = 3;
    Gesture("ad");
    EXPECT_EQ(Shown(Run()), Shown("12 Any Street\nSometown")) << model.Name;
    EXPECT_EQ(W().Thread.SentDuringPeeks, 0) << model.Name;
  }
}

// Emptying the queue behind a key press takes the posted messages only: what
// the user typed after the gesture comes after the macro's text.
TEST_F(TypingOrder, KeysTypedAfterTheGestureComeAfterTheMacro) {
  for (const HookModel& model : kModels) {
    Start(model);
    Add("q1", "one{enter}two");
    Gesture("q1");
    sim::Tap(kEditor, 'Z');
    EXPECT_EQ(Shown(Run()), Shown("one\ntwoz")) << model.Name;
  }
}

// Programs with cfNoMacroDelays are not pumped during playback: the macro's
// characters and key presses are posted in order, but the character that the
// program's loop makes of a key press comes behind everything the macro
// posted. A character below 32 written into the text (\x0D) is posted as a
// character, and arrives in order.
TEST_F(TypingOrder, WithoutPumpingAKeyPressMakesItsCharacterAfterTheRestOfTheMacro) {
  struct Row {
    const char* text;
    std::string expected;
  };
  const Row rows[] = {
      {"one{enter}two", "onetwo\n"},
      {"a{key 9}b{wait 3}c", "abc\t"},
      {"{delay 1}xy{key 8}z", "xy"},
      {"one\\x0Dtwo\\x09three", "one\ntwo\tthree"},
  };
  for (const HookModel& model : kModels) {
    for (const Row& row : rows) {
      Start(model);
      process_.CompatFlags = cfNoMacroDelays;
      Add("q1", row.text);
      Gesture("q1");
      EXPECT_EQ(Shown(Run()), Shown(row.expected)) << row.text << ", " << model.Name;
    }
  }
}

// Only a key press followed by another step empties the queue; a macro
// without one reads the queue not once.
TEST_F(TypingOrder, OnlyAStepBehindAKeyPressWaitsForTheQueue) {
  struct Row {
    const char* text;
    bool pumps;
  };
  const Row rows[] = {
      {"Best regards, A. N. Other", false},
      {"Dear team,{enter}", false},
      {"one{enter}two", true},
  };
  for (const Row& row : rows) {
    Start(kModels[0]);
    Add("q1", row.text);
    W().Queue.push_back(sim::Msg(win::WM_USER + 1, 0, 0, kEditor));
    process_.PendingPair[0] = 'q';
    process_.PendingPair[1] = '1';
    EXPECT_TRUE(TryMacro(process_));
    EXPECT_EQ(W().PeekCalls > 0, row.pumps) << row.text;
    EXPECT_EQ(W().Dispatched.empty(), !row.pumps) << row.text;
  }
}

// ---- Keys that the library posted ----

// A macro whose text presses the keys of a gesture types what those keys
// type, once: the keys come back through the hook (inside its own waits,
// or at the program's next pass) and move nothing. Q ends no sequence
// either: the user's release of the second key does.
TEST_F(TypingOrder, KeysAMacroPressesNeverStartContinueOrReplayAGesture) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> macros;  // the first plays
    std::string expected;
  };
  const Row rows[] = {
      {"its own gesture, no pause", {{"xy", "{key 81}{key 17}{key 88}{key 89}"}}, "qxy"},
      {"its own gesture, a pause after", {{"xy", "{key 81}{key 17}{key 88}{key 89}{wait 1}"}}, "qxy"},
      {"its own gesture, a delay before every step", {{"xy", "{delay 1}{key 81}{key 17}{key 88}{key 89}"}}, "qxy"},
      {"its own gesture twice, a pause after each",
       {{"xy", "{key 17}{key 88}{key 89}{wait 1}{key 17}{key 88}{key 89}{wait 1}"}}, "xyxy"},
      {"each other's gestures",
       {{"xy", "{key 17}{key 90}{key 87}"}, {"zw", "{key 17}{key 88}{key 89}"}}, "zw"},
      {"the keys of another macro's gesture as characters", {{"ab", "xy"}, {"xy", "played"}}, "xy"},
      {"a Ctrl tap and the first key of a pair", {{"xy", "{key 17}{key 90}"}, {"zw", "played"}}, "z"},
  };
  for (const HookModel& model : kModels) {
    for (const Row& row : rows) {
      Start(model);
      for (const auto& [pair, text] : row.macros) Add(pair, text);
      Gesture(row.macros[0].first);
      EXPECT_EQ(Shown(Run()), Shown(row.expected)) << row.what << ", " << model.Name;
      EXPECT_EQ(process_.ComposeState, csIdle) << row.what << ", " << model.Name;
      // The user's next key is no key of a pair.
      sim::Tap(kEditor, 'W');
      EXPECT_EQ(Shown(Run()), Shown(row.expected + "w")) << row.what << ", " << model.Name;
    }
  }
}

// ---- The keypad decimal key ----

// With the caret between 12 and 34, the keypad decimal key types
// DecimalChar there once: no character twice, no key that deletes, moves
// the caret or types, and no key-down that comes back to be replaced again.
TEST_F(TypingOrder, TheKeypadDecimalKeyTypesEveryPrintableDecimalCharOnce) {
  for (const HookModel& model : kModels) {
    for (int c = 0x20; c <= 0xFF; ++c) {
      if (c == 0x7F) continue;
      Start(model);
      block_->DecimalReplace = 1;
      block_->DecimalChar = static_cast<std::uint8_t>(c);
      Edit() = {"1234", 2};
      sim::Tap(kEditor, win::VK_DECIMAL);
      const std::string expected = std::string("12") + static_cast<char>(c) + "34";
      EXPECT_EQ(Shown(Run()), Shown(expected)) << "DecimalChar " << c << ", " << model.Name;
      EXPECT_EQ(Edit().Caret, 3u) << "DecimalChar " << c << ", " << model.Name;
    }
  }
}

}  // namespace
}  // namespace kl
