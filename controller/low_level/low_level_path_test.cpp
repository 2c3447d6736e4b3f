// The low-level path: which windows it serves, the cache, the machine run
// from low-level events, the steps it queues and their order, the inputs each
// step becomes, and the watchdog's rule. Against the simulated Windows: the
// notifications and beeps are what the notifier tells there, and the key
// tables are the classifier's, from the simulated layouts.
#include "controller/low_level/low_level_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <memory>
#include <string>

#include "controller/config/macro_text.h"
#include "controller/library/integrity.h"
#include "engine/compose.h"
#include "engine/key_chars.h"
#include "engine/macro_table.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"
#include "tests/macro_order_cases.h"

namespace klctl {
namespace {

using kl::sim::W;

constexpr std::uint32_t kLShift = 0xA0, kLCtrl = 0xA2, kRCtrl = 0xA3, kEsc = 0x1B, kQuote = 0xDE, kDecimal = 0x6E;
constexpr std::uintptr_t kNotify = 0x2002;
const TWindow kConsole = kl::sim::Window(0x100), kNotepad = kl::sim::Window(0x200), kAdmin = kl::sim::Window(0x300),
              kListed = kl::sim::Window(0x600);

kl::TLowLevelEvent Down(std::uint32_t vk, std::uintptr_t extra = 0) { return {vk, 0, 0, extra}; }
kl::TLowLevelEvent Up(std::uint32_t vk, std::uintptr_t extra = 0) { return {vk, 0, kl::kLlUp, extra}; }

// ---- Which windows are served ----

TEST(LowLevelClassify, EachKindOfWindow) {
  const std::uint32_t own = kIntegrityMedium;
  struct Row {
    const char* what;
    TWindowFacts facts;
    TLowLevelMode mode;
    TReach reach;
  } rows[] = {
      {"an ordinary program", {.Known = true, .Integrity = own}, TLowLevelMode::mAuto, TReach::rLibrary},
      {"a console", {.Console = true, .Known = true, .Integrity = own}, TLowLevelMode::mAuto, TReach::rConsole},
      {"Windows Terminal", {.Terminal = true, .Known = true, .Integrity = own}, TLowLevelMode::mAuto, TReach::rTerminal},
      {"Windows Terminal with 8", {.Terminal = true, .Known = true, .Integrity = own, .Compat = 8}, TLowLevelMode::mAuto,
       TReach::rOff},
      {"an elevated Windows Terminal", {.Terminal = true, .Known = true, .Integrity = kIntegrityHigh},
       TLowLevelMode::mAuto, TReach::rElevated},
      {"a sandboxed program", {.Known = true, .AppContainer = true, .Integrity = kIntegrityLow}, TLowLevelMode::mAuto,
       TReach::rAppContainer},
      {"extension points off", {.Known = true, .ExtensionPointsOff = true, .Integrity = own}, TLowLevelMode::mAuto,
       TReach::rExtensionPoints},
      {"low integrity", {.Known = true, .Integrity = kIntegrityLow}, TLowLevelMode::mAuto, TReach::rLowIntegrity},
      {"listed with 4", {.Known = true, .Integrity = own, .Compat = 4}, TLowLevelMode::mAuto, TReach::rListed},
      {"listed with 7", {.Known = true, .Integrity = own, .Compat = 7}, TLowLevelMode::mAuto, TReach::rListed},
      {"listed with 3: the library's bits only", {.Known = true, .Integrity = own, .Compat = 3}, TLowLevelMode::mAuto,
       TReach::rLibrary},
      {"off with 8", {.Known = true, .Integrity = own, .Compat = 8}, TLowLevelMode::mAuto, TReach::rOff},
      {"off with 12: off wins over 4", {.Known = true, .Integrity = own, .Compat = 12}, TLowLevelMode::mAuto,
       TReach::rOff},
      {"off: a console with 8", {.Console = true, .Known = true, .Integrity = own, .Compat = 8}, TLowLevelMode::mAuto,
       TReach::rOff},
      {"all: a program with 8", {.Known = true, .Integrity = own, .Compat = 8}, TLowLevelMode::mAll, TReach::rOff},
      {"elevated", {.Known = true, .Integrity = kIntegrityHigh}, TLowLevelMode::mAuto, TReach::rElevated},
      {"an elevated console", {.Console = true, .Known = true, .Integrity = kIntegrityHigh}, TLowLevelMode::mAuto,
       TReach::rElevated},
      {"a process that cannot be opened", {.Console = true}, TLowLevelMode::mAuto, TReach::rElevated},
      {"all: an ordinary program", {.Known = true, .Integrity = own}, TLowLevelMode::mAll, TReach::rAll},
      {"all: elevated still out of reach", {.Known = true, .Integrity = kIntegrityHigh}, TLowLevelMode::mAll,
       TReach::rElevated},
      {"off: a console", {.Console = true, .Known = true, .Integrity = own}, TLowLevelMode::mOff, TReach::rLibrary},
  };
  for (const Row& r : rows) EXPECT_EQ(Classify(r.facts, own, r.mode), r.reach) << r.what;
}

TEST(LowLevelClassify, ModeNames) {
  for (TLowLevelMode m : {TLowLevelMode::mAuto, TLowLevelMode::mOff, TLowLevelMode::mAll})
    EXPECT_EQ(ParseLowLevelMode(LowLevelModeName(m)), m);
  EXPECT_FALSE(ParseLowLevelMode("All").has_value());
  EXPECT_FALSE(ParseLowLevelMode("").has_value());
}

// ---- The path over a block ----

class LowLevelPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kl::sim::Reset();
    W().KeyLayout = kl::sim::UsLayout();
    kl::BuildKeyCharTable(block_);
    block_.NotifyWindow = kNotify;
    kl::SetTranslationTable(block_, "e'\xE9");
    for (int c = 0; c < 256; ++c) ansi_[c] = static_cast<std::uint32_t>(c);  // Latin-1
    facts_[kConsole] = {.Console = true, .Known = true, .Integrity = kIntegrityMedium};
    facts_[kNotepad] = {.Known = true, .Integrity = kIntegrityMedium};
    facts_[kAdmin] = {.Known = true, .Integrity = kIntegrityHigh};
    facts_[kListed] = {.Known = true, .Integrity = kIntegrityMedium, .Compat = kl::cfControllerTypes};
    names_[kConsole] = "C:\\windows\\system32\\conhost.exe";
    names_[kNotepad] = "notepad.exe";
  }

  void Start(TLowLevelMode mode = TLowLevelMode::mAuto) {
    mode_ = mode;
    path_ = std::make_unique<TLowLevelPath>(&block_, unicode_.get(), kIntegrityMedium, mode, ansi_, extension_.get());
  }

  // What the classifier gives the path for a window, from facts_, names_
  // and threads_, its thread's key table first.
  TWindowEntry EntryFor(TWindow window) {
    TWindowEntry entry;
    entry.Window = window;
    entry.ProcessId = 40 + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window) >> 8);
    entry.ThreadId = threads_[window];
    entry.Layout = tables_.Prepare(*path_, noLock_, entry.ThreadId);
    std::strncpy(entry.ExeName, names_[window].c_str(), kl::kExePathMax);
    entry.Compat = facts_[window].Compat;
    entry.Reach = Classify(facts_[window], kIntegrityMedium, mode_);
    entry.Classified = true;
    return entry;
  }

  void Macro(const char* key, const std::string& text) {
    std::uint8_t k[3] = {2, static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])};
    std::uint8_t t[128] = {static_cast<std::uint8_t>(text.size())};
    std::memcpy(t + 1, text.data(), text.size());
    kl::AddMacro(block_, k, t);
  }

  // Each event's result as "s" (swallowed) or "d" (handed on).
  // The classifier has seen the window come to the front before the keys.
  std::string Type(std::initializer_list<kl::TLowLevelEvent> events, TWindow window = kConsole) {
    if (!path_->Probed(window)) path_->Classified(EntryFor(window));
    return TypeUnclassified(events, window);
  }
  std::string TypeUnclassified(std::initializer_list<kl::TLowLevelEvent> events, TWindow window) {
    foreground_ = window;
    std::string out;
    for (const auto& e : events) {
      out += path_->OnKey(e, window, now_) ? 's' : 'd';
      Tell();
    }
    return out;
  }
  // The notifier: what the machine told, told now.
  void Tell() {
    kl::TNote notes[TLowLevelPath::kNotes];
    for (int i = 0, n = path_->TakeNotes(notes, TLowLevelPath::kNotes); i < n; ++i) kl::TellNow(block_, notes[i]);
  }
  std::string Tap() { return Type({Down(kLCtrl), Up(kLCtrl)}); }

  // The steps waiting, in words, taken off the queue as the playback thread takes them.
  std::string Drain() {
    std::string out;
    TStep step;
    while (path_->TakeStep(step, foreground_, now_)) {
      if (!out.empty()) out += ' ';
      switch (step.Kind) {
        case TStep::sText: out += "text:" + std::to_string(step.Value); break;
        case TStep::sKey: out += "key:" + std::to_string(step.Value); break;
        case TStep::sTyped: out += "typed:" + std::to_string(step.Value); break;
        case TStep::sPause: out += "pause:" + std::to_string(step.Value); break;
        case TStep::sReplay:
          out += std::string("replay:") + ((step.Event.Flags & kl::kLlUp) ? "up:" : "down:") +
                 std::to_string(step.Event.Vk);
          break;
      }
      if (step.Console) out += "@console";
      path_->StepDone();
    }
    return out;
  }

  std::vector<std::uintptr_t> Notifications() {
    Tell();
    std::vector<std::uintptr_t> out;
    for (const auto& p : W().Posts)
      if (p.Message == kl::win::WM_USER) out.push_back(p.WParam);
    return out;
  }

  kl::TSharedBlock block_{};
  std::unique_ptr<kl::TUnicodeBlock> unicode_ = std::make_unique<kl::TUnicodeBlock>();
  std::unique_ptr<kl::TUnicodeExtension> extension_ = std::make_unique<kl::TUnicodeExtension>();
  std::uint32_t ansi_[256];
  std::map<TWindow, TWindowFacts> facts_;
  std::map<TWindow, std::string> names_;
  std::map<TWindow, std::uint32_t> threads_;  // none: 0, the calling thread's layout
  TLayoutTables tables_;
  class : public TPathLock {
    void Enter() override {}
    void Leave() override {}
  } noLock_;
  TLowLevelMode mode_ = TLowLevelMode::mAuto;
  TWindow foreground_ = kConsole;  // where the user is: the window of the last keys typed
  std::uint32_t now_ = 0;          // the clock of the events and of the playback
  std::unique_ptr<TLowLevelPath> path_;
};

TEST_F(LowLevelPathTest, ComposesInAConsoleWithAStateOfItsOwn) {
  Start();
  EXPECT_EQ(Tap(), "dd");
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitFirst);
  EXPECT_EQ(Type({Down('E'), Up('E')}), "ss");
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitSecond);
  EXPECT_EQ(Type({Down(kQuote)}), "s");
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitRelease);
  // The release ends the sequence. Its press went to no window, so it
  // types nothing and goes on at once, ahead of the character.
  EXPECT_EQ(Type({Up(kQuote)}), "d");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_EQ(Drain(), "text:233@console");
  EXPECT_EQ(Type({Down('Q'), Up('Q')}), "dd");
  EXPECT_EQ(Notifications(), (std::vector<std::uintptr_t>{kl::ncComposeStart, kl::ncFirstKey, kl::ncComposeEnd}));
  // Nothing was posted to a window: the steps are the only output.
  EXPECT_EQ(W().Posts.size(), 3u);
}

// The compose key that the Unicode mapping's extension names, as the
// low-level hook reports its keys: each starts the sequence in a console, a
// key of its own is swallowed there (so that Caps Lock never switches), and
// the Ctrl tap then starts nothing.
TEST_F(LowLevelPathTest, TheComposeKeyOfTheUsersChoice) {
  constexpr std::uint32_t kLAlt = 0xA4, kRAlt = 0xA5, kRShift = 0xA1, kApps = 0x5D, kCaps = 0x14, kScroll = 0x91,
                          kPause = 0x13, kInsert = 0x2D;
  auto ext = [](std::uint32_t vk, bool up) {
    return kl::TLowLevelEvent{vk, 0, kl::kLlExtended | (up ? kl::kLlUp : 0u), 0};
  };
  struct TRow {
    kl::TComposeKey key;
    std::vector<kl::TLowLevelEvent> tap;
    const char* taken;
  } rows[] = {
      {kl::ckCtrl, {Down(kLCtrl), Up(kLCtrl)}, "dd"},
      {kl::ckRightAlt, {ext(kRAlt, false), ext(kRAlt, true)}, "dd"},
      {kl::ckRightCtrl, {ext(kRCtrl, false), ext(kRCtrl, true)}, "dd"},
      {kl::ckMenu, {ext(kApps, false), ext(kApps, true)}, "ss"},
      {kl::ckCapsLock, {Down(kCaps), Up(kCaps)}, "ss"},
      {kl::ckScrollLock, {Down(kScroll), Up(kScroll)}, "ss"},
      {kl::ckPause, {Down(kPause), Up(kPause)}, "ss"},
      {kl::ckInsert, {ext(kInsert, false), ext(kInsert, true)}, "ss"},
      {kl::ckDoubleShift, {Down(kLShift), Up(kLShift), Down(kRShift), Up(kRShift)}, "dddd"},
  };
  Start();
  for (const TRow& r : rows) {
    extension_->Sequence.ComposeKey = r.key;
    std::string taken;
    for (const kl::TLowLevelEvent& e : r.tap) taken += Type({e});
    EXPECT_EQ(taken, r.taken) << int(r.key);
    // The quote's release goes on at once: its press went to no window.
    EXPECT_EQ(Type({Down('E'), Up('E'), Down(kQuote), Up(kQuote)}), "sssd") << int(r.key);
    EXPECT_EQ(Drain(), "text:233@console") << int(r.key);
    if (r.key == kl::ckCtrl) continue;
    EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E')}), "dddd") << int(r.key);
    EXPECT_EQ(Type({Down(kLAlt), Up(kLAlt)}), "dd") << int(r.key);
    EXPECT_EQ(Drain(), "") << int(r.key);
  }
}

// A key later than the limit after the sequence's previous key cancels the
// sequence and goes on to the console as typed; the events' time drives it.
TEST_F(LowLevelPathTest, ALateKeyCancelsTheSequence) {
  extension_->Sequence.TimeoutMs = 5000;
  Start();
  EXPECT_EQ(Tap(), "dd");
  EXPECT_EQ(Type({Down('E'), Up('E')}), "ss");
  now_ += 5001;
  EXPECT_EQ(Type({Down(kQuote), Up(kQuote)}), "dd");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_EQ(Notifications().back(), kl::ncComposeEnd);
  EXPECT_EQ(Tap(), "dd");
  EXPECT_EQ(Type({Down('E'), Up('E')}), "ss");
  now_ += 4999;
  EXPECT_EQ(Type({Down(kQuote), Up(kQuote)}), "sd");
  EXPECT_EQ(Drain(), "text:233@console");
}

TEST_F(LowLevelPathTest, EitherCtrlAndEitherShiftAreTheMachinesCtrlAndShift) {
  Start();
  EXPECT_EQ(Type({Down(kRCtrl), Up(kRCtrl), Down(kLShift), Down('E'), Up('E'), Up(kLShift), Down(kQuote), Up(kQuote)}),
            "ddsssssd");
  EXPECT_EQ(Drain(), "");  // E' is not in the table (e' is); nothing to type
  kl::SetTranslationTable(block_, "E'\xC9");
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down(kLShift), Down('E'), Up(kLShift), Down(kQuote), Up(kQuote)}),
            "ddssssd");
  EXPECT_EQ(Drain(), "text:201@console");
}

// The keys type in the layout of the window's thread, not in the
// controller's: a German console under a US controller, AltGr included.
TEST_F(LowLevelPathTest, KeysTypeInTheWindowsLayoutAltGrIncluded) {
  W().Layouts = {{kl::sim::kUsLayout, kl::sim::UsKeys()}, {kl::sim::kGermanLayout, kl::sim::GermanKeys()}};
  W().ThreadLayout = kl::sim::kUsLayout;
  W().OtherThreadLayouts[3000] = kl::sim::kGermanLayout;
  threads_[kConsole] = 3000;
  kl::BuildKeyCharTable(block_);  // the controller's table, from its own (US) layout
  kl::SetTranslationTable(block_, "e+\xEBn~\xF1");
  constexpr std::uint32_t kRAlt = 0xA5, kPlus = 0xBB;
  const kl::TLowLevelEvent altGrDown = {kRAlt, 0x38, kl::kLlExtended, 0}, altGrUp = {kRAlt, 0x38, kl::kLlExtended | kl::kLlUp, 0};
  Start();
  Tap();
  Type({Down('E'), Up('E'), Down(kPlus), Up(kPlus)});  // + on the German key where US has =
  EXPECT_EQ(Drain(), "text:235@console");
  Tap();
  Type({Down('N'), Up('N'), Down(kLCtrl), altGrDown, Down(kPlus), Up(kPlus), altGrUp, Up(kLCtrl)});  // AltGr+: ~
  EXPECT_EQ(Drain().substr(0, 16), "text:241@console");

  // A window whose thread's layout cannot be read: the controller's own.
  threads_[kNotepad] = 3001;
  facts_[kNotepad].Compat = kl::cfControllerTypes;
  kl::SetTranslationTable(block_, "e=\xEB");
  Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kPlus), Up(kPlus)}, kNotepad);
  EXPECT_EQ(Drain().substr(0, 8), "text:235");
}

// The classifier's look finds a window's layout switched: the next sequence
// there types in the new layout, while a sequence under way keeps the one
// it began with. A layout whose table the path does not hold types through
// the shared table, the controller's.
TEST_F(LowLevelPathTest, ASwitchedLayoutCountsFromTheNextSequence) {
  W().Layouts = {{kl::sim::kUsLayout, kl::sim::UsKeys()}, {kl::sim::kGermanLayout, kl::sim::GermanKeys()}};
  W().ThreadLayout = kl::sim::kUsLayout;
  W().OtherThreadLayouts[3000] = kl::sim::kUsLayout;
  threads_[kConsole] = 3000;
  kl::BuildKeyCharTable(block_);
  kl::SetTranslationTable(block_, "e=\xE9" "e+\xEB");  // the key 0xBB types = in US, + in German
  constexpr std::uint32_t kPlus = 0xBB;
  auto look = [&] { path_->LayoutChanged(kConsole, tables_.Prepare(*path_, noLock_, 3000)); };
  Start();
  Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kPlus), Up(kPlus)});
  EXPECT_EQ(Drain(), "text:233@console");
  Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E')});
  W().OtherThreadLayouts[3000] = kl::sim::kGermanLayout;
  look();
  Type({Down(kPlus), Up(kPlus)});
  EXPECT_EQ(Drain(), "text:233@console") << "the sequence under way keeps its layout";
  Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kPlus), Up(kPlus)});
  EXPECT_EQ(Drain(), "text:235@console") << "the next one types in German";
  path_->LayoutChanged(kConsole, 0x04150415);  // no table for it yet
  Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kPlus), Up(kPlus)});
  EXPECT_EQ(Drain(), "text:233@console") << "no table: the shared one";
}

// Caps Lock's light, which the machine reads from memory: followed from the
// presses that reach the system, and set by the classifier's look where
// that look differs from its last, so that a look made before the system
// shows a press undoes nothing. A compose key of its own switches nothing.
TEST_F(LowLevelPathTest, CapsLockIsFollowedFromTheKeysAndTheClassifiersLooks) {
  constexpr std::uint32_t kCaps = 0x14;
  kl::SetTranslationTable(block_, "e'\xE9" "E'\xC9");
  Start();
  auto gesture = [&] {
    Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kQuote), Up(kQuote)});
    return Drain();
  };
  auto look = [&](bool on) {
    W().Toggled[kCaps] = on;
    LookAtLights(*path_, noLock_);
  };
  look(true);
  EXPECT_EQ(gesture(), "text:201@console") << "on, as the first look saw it";
  EXPECT_EQ(Type({Down(kCaps), Up(kCaps)}), "dd");
  look(true);
  EXPECT_EQ(gesture(), "text:233@console") << "off: the press went to the system, which has not shown it yet";
  look(false);
  EXPECT_EQ(gesture(), "text:233@console");
  look(true);
  EXPECT_EQ(gesture(), "text:201@console") << "on: switched where the path did not see it";
  extension_->Sequence.ComposeKey = kl::ckCapsLock;
  EXPECT_EQ(Type({Down(kCaps), Up(kCaps), Down('E'), Up('E'), Down(kQuote), Up(kQuote)}), "sssssd");
  EXPECT_EQ(Drain(), "text:201@console") << "the compose key left the light as it was";
}

TEST_F(LowLevelPathTest, AHeldKeysRepeatIsTheSecondKey) {
  kl::SetTranslationTable(block_, "ee\xEB");
  Start();
  Tap();
  EXPECT_EQ(Type({Down('E'), Down('E')}), "ss");
  EXPECT_EQ(Drain(), "text:235@console");
}

// The next key pressed before the gesture's last key is released ends the
// sequence and types, after the gesture's character; the last key's repeat
// before it stays swallowed.
TEST_F(LowLevelPathTest, AKeyPressedBeforeTheLastIsReleasedTypesAfterTheCharacter) {
  Start();
  Tap();
  EXPECT_EQ(Type({Down('E'), Up('E'), Down(kQuote), Down(kQuote), Down('R'), Up(kQuote), Up('R')}), "sssssds");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_EQ(Drain(), "text:233@console replay:down:82@console replay:up:82@console");
}

// So does Shift pressed for a capital before the last key's release: it is
// replayed before the capital, which would come out small without it.
TEST_F(LowLevelPathTest, AShiftPressedBeforeTheLastIsReleasedReachesTheWindow) {
  Start();
  Tap();
  EXPECT_EQ(Type({Down('E'), Up('E'), Down(kQuote), Down(kLShift), Down('T'), Up(kQuote), Up('T'), Up(kLShift)}),
            "sssssdss");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_EQ(Drain(),
            "text:233@console replay:down:160@console replay:down:84@console replay:up:84@console "
            "replay:up:160@console");
}

TEST_F(LowLevelPathTest, CancelKeyIsDelivered) {
  block_.BeepFlags = kl::bfBeepOnCancel;
  Start();
  Tap();
  EXPECT_EQ(Type({Down('E'), Down(kEsc), Up(kEsc)}), "sdd");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_EQ(W().Beeps.size(), 1u);
  EXPECT_EQ(Notifications().back(), kl::ncComposeEnd);
  EXPECT_EQ(Drain(), "");
}

TEST_F(LowLevelPathTest, TheUnicodeTableTypesBeyondTheCodePage) {
  const kl::TUnicodeEntry entries[] = {{'l', '/', 0, 0, 0x0142}, {'e', 'm', 0, 0, 0x1F600}};
  ASSERT_EQ(kl::SetUnicodeTable(unicode_.get(), entries, 2), 2);
  Start();
  Tap();
  Type({Down('L'), Down(0xBF)});
  EXPECT_EQ(Drain(), "text:322@console");
  Type({Up(0xBF)});
  Tap();
  Type({Down('E'), Down('M')});
  EXPECT_EQ(Drain(), "text:128512@console");
}

TEST_F(LowLevelPathTest, CommandsNotifyAndIITypesTheForegroundProgramsLine) {
  facts_[kConsole].Compat = 1;
  Start();
  Tap();
  Type({Down('H'), Down('H'), Up('H')});
  Tap();
  Type({Down('M'), Down('M'), Up('M')});
  EXPECT_EQ(Notifications(), (std::vector<std::uintptr_t>{kl::ncComposeStart, kl::ncFirstKey, kl::ncCommandHH,
                                                          kl::ncComposeEnd, kl::ncComposeStart, kl::ncFirstKey,
                                                          kl::ncCommandMM, kl::ncComposeEnd}));
  Tap();
  Type({Down('I'), Down('I')});
  std::string typed;
  TStep step;
  while (path_->TakeStep(step, kConsole, 0)) {
    typed += static_cast<char>(step.Value);
    path_->StepDone();
  }
  EXPECT_EQ(typed, "conhost.exe=1");
}

TEST_F(LowLevelPathTest, DecimalReplacementIsTypedByItsKey) {
  block_.DecimalReplace = 1;
  block_.DecimalChar = ',';
  Start();
  EXPECT_EQ(Type({Down(kDecimal)}), "s");
  EXPECT_EQ(Drain(), "typed:44@console");
  EXPECT_EQ(Type({Up(kDecimal)}), "d");
}

TEST_F(LowLevelPathTest, AProgramTheLibraryServesGetsEveryKeyAtOnce) {
  Start();
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Up('E'), Down(kQuote), Up(kQuote)}, kNotepad), "dddddd");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
  EXPECT_TRUE(W().Posts.empty());
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl)}, kAdmin), "dd");  // elevated: untouched
  EXPECT_TRUE(W().Posts.empty());
}

TEST_F(LowLevelPathTest, ShiftIsFollowedWhereTheLibraryServes) {
  kl::SetTranslationTable(block_, "E'\xC9");
  Start();
  Type({Down(kLShift)}, kNotepad);
  EXPECT_TRUE(path_->Process().ShiftDown);
  Tap();
  Type({Down('E'), Up(kLShift), Down(kQuote)});
  EXPECT_EQ(Drain(), "text:201@console");
}

TEST_F(LowLevelPathTest, AListedProgramModeAllAndAProgramWithKeyloomOff) {
  facts_[kNotepad].Compat = kl::cfControllerTypes;
  Start();
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, kNotepad), "ddss");
  EXPECT_EQ(Drain(), "text:233");

  facts_[kNotepad].Compat = 0;
  Start(TLowLevelMode::mAll);
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, kNotepad), "ddss");
  EXPECT_EQ(Drain(), "text:233");

  facts_[kNotepad].Compat = kl::cfKeyloomOff | kl::cfControllerTypes;
  Start(TLowLevelMode::mAll);
  EXPECT_EQ(Type({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, kNotepad), "dddd");
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(path_->Process().ComposeState, kl::csIdle);
}

TEST_F(LowLevelPathTest, InjectedEventsAreSkippedOnlyWhenTheyAreOurs) {
  Start();
  Tap();
  EXPECT_EQ(Type({Down('E', kInjectedTag), Up('E', kInjectedTag), Down(0xE7, kInjectedTag)}), "ddd");
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitFirst);
  // Another program's injected keys are keys like any other.
  kl::TLowLevelEvent other = Down('E', 0x1234);
  other.Flags |= kl::kLlInjected;
  EXPECT_EQ(Type({other}), "s");
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitSecond);
}

// The steps leave on the playback thread; the callback never waits for them.
// Keys that would go straight to the window while steps wait are held back
// behind them, so what the user typed after the gesture arrives after its
// output; once the queue is empty keys go on at once again.
TEST_F(LowLevelPathTest, KeysTypedDuringPlaybackKeepTheirPlaceAfterIt) {
  Macro("ab", std::string("x\x01\x05y"));  // x, half a second's pause, y
  Start();
  Tap();
  EXPECT_EQ(Type({Down('A'), Down('B')}), "ss");
  EXPECT_TRUE(path_->Busy());
  TStep first;
  ASSERT_TRUE(path_->TakeStep(first, kConsole, 0));  // the playback thread types x
  EXPECT_EQ(first.Kind, TStep::sText);
  // B's release goes on at once: its press went to no window.
  EXPECT_EQ(Type({Up('B'), Down('Z'), Up('Z'), Down(kLCtrl), Up(kLCtrl)}), "dssss");
  path_->StepDone();
  EXPECT_EQ(Drain(),
            "pause:500@console text:121@console replay:down:90@console replay:up:90@console "
            "replay:down:162@console replay:up:162@console");
  EXPECT_FALSE(path_->Busy());
  // The held-back Ctrl tap started a sequence in the machine, as it was typed.
  EXPECT_EQ(path_->Process().ComposeState, kl::csAwaitFirst);
  EXPECT_EQ(Type({Down(kEsc)}), "d");
}

// The cases of tests/fixtures/macro-order.txt through the path: the steps
// leave in the macro's order, each a SendInput of its own, which the system
// hands to the program in that order, a key press's character included. An
// edit control that takes them as they come holds the expected text.
TEST_F(LowLevelPathTest, TheMacroOrderCasesTypeInTheOrderTheyAreWritten) {
  for (const kl::sim::MacroOrderCase& c : kl::sim::ReadMacroOrderCases(KEYLOOM_MACRO_ORDER_CASES)) {
    std::string error;
    const std::optional<std::string> encoded = EncodeMacroText(c.Text, error);
    ASSERT_TRUE(encoded) << c.Text << ": " << error;
    kl::ClearMacros(block_);
    Macro(c.Pair.c_str(), *encoded);
    Start();
    Tap();
    auto key = [](char ch) { return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(ch))); };
    Type({Down(key(c.Pair[0])), Up(key(c.Pair[0])), Down(key(c.Pair[1]))});
    std::string edit;
    TStep step;
    while (path_->TakeStep(step, kConsole, 0)) {
      if (step.Kind == TStep::sText) edit += static_cast<char>(step.Value);
      if (step.Kind == TStep::sKey && step.Value == 13) edit += '\n';
      if (step.Kind == TStep::sKey && step.Value == 9) edit += '\t';
      if (step.Kind == TStep::sKey && step.Value == 8 && !edit.empty()) edit.pop_back();
      path_->StepDone();
    }
    EXPECT_EQ(edit, c.Expected) << c.Pair << " = " << c.Text;
  }
}

TEST_F(LowLevelPathTest, AMacroWithKeysAndPausesIsQueuedWhole) {
  Macro("dt", std::string("Hi\x02\x0D\x01\x03!"));
  Start();
  Tap();
  Type({Down('D'), Down('T')});
  EXPECT_EQ(Drain(), "text:72@console text:105@console key:13@console pause:300@console text:33@console");
}

// Before the classifier has looked at a window, a key there goes by the
// mode alone; the classifier's first look (the class) serves a console at
// once, and its probe of the process may take it back (an elevated one).
// After a reload every window is unknown again.
TEST_F(LowLevelPathTest, AWindowNotClassifiedYetGoesByItsClassAlone) {
  const TWindow fresh = kl::sim::Window(0x900);
  for (TLowLevelMode mode : {TLowLevelMode::mAuto, TLowLevelMode::mAll}) {
    Start(mode);
    const char* expected = mode == TLowLevelMode::mAll ? "ddss" : "dddd";
    EXPECT_EQ(TypeUnclassified({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, fresh), expected)
        << LowLevelModeName(mode);
    Drain();
  }
  Start();
  TWindowEntry byClass;
  byClass.Window = fresh;
  byClass.Reach = ReachOfClass(true, false, TLowLevelMode::mAuto);
  path_->Classified(byClass);
  EXPECT_FALSE(path_->Probed(fresh));
  EXPECT_EQ(TypeUnclassified({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, fresh), "ddss");
  EXPECT_EQ(Drain(), "text:233@console");
  TypeUnclassified({Up('E'), Up(kQuote)}, fresh);
  facts_[fresh] = {.Console = true, .Known = true, .Integrity = kIntegrityHigh};
  path_->Classified(EntryFor(fresh));
  EXPECT_TRUE(path_->Probed(fresh));
  EXPECT_EQ(TypeUnclassified({Down(kLCtrl), Up(kLCtrl), Down('E'), Down(kQuote)}, fresh), "dddd");
  path_->ForgetWindows();
  EXPECT_FALSE(path_->Probed(fresh));
  EXPECT_FALSE(path_->Probed(kConsole));
}

// A Ctrl tap typed into a window just before the classifier gives it: the
// tap went to the window, and once the window turns out served the machine
// takes it, so the gesture goes on. A key other than Ctrl or Shift in
// between, or a window the library serves, leaves the machine as it was.
TEST_F(LowLevelPathTest, ATapJustBeforeTheWindowIsClassifiedStillStartsASequence) {
  struct Row {
    const char* what;
    std::vector<kl::TLowLevelEvent> early;
    TWindow window;
    std::uint8_t state;
  } rows[] = {
      {"a tap, then a console", {Down(kLCtrl), Up(kLCtrl)}, kConsole, kl::csAwaitFirst},
      {"a tap, then a program listed with 4", {Down(kLCtrl), Up(kLCtrl)}, kListed, kl::csAwaitFirst},
      {"Shift and a tap, then a console", {Down(kLShift), Up(kLShift), Down(kLCtrl), Up(kLCtrl)}, kConsole,
       kl::csAwaitFirst},
      {"a tap and a letter, then a console", {Down(kLCtrl), Up(kLCtrl), Down('Q'), Up('Q')}, kConsole, kl::csIdle},
      {"a tap, then a window of the library", {Down(kLCtrl), Up(kLCtrl)}, kNotepad, kl::csIdle},
  };
  for (const Row& r : rows) {
    Start();
    for (const auto& e : r.early) EXPECT_EQ(path_->OnKey(e, r.window), false) << r.what;
    TWindowEntry byClass;  // the classifier's first look: an ordinary class
    byClass.Window = r.window;
    path_->Classified(byClass);
    path_->Classified(EntryFor(r.window));
    EXPECT_EQ(path_->Process().ComposeState, r.state) << r.what;
  }
  Start();
  TypeUnclassified({Down(kLCtrl), Up(kLCtrl)}, kConsole);
  path_->Classified(EntryFor(kConsole));
  EXPECT_EQ(Type({Down('E'), Up('E'), Down(kQuote)}), "sss");
  EXPECT_EQ(Drain(), "text:233@console");
}

TEST(LowLevelClassify, ByClassAlone) {
  EXPECT_EQ(ReachOfClass(true, false, TLowLevelMode::mAuto), TReach::rConsole);
  EXPECT_EQ(ReachOfClass(false, true, TLowLevelMode::mAuto), TReach::rTerminal);
  EXPECT_EQ(ReachOfClass(false, false, TLowLevelMode::mAuto), TReach::rLibrary);
  EXPECT_EQ(ReachOfClass(false, false, TLowLevelMode::mAll), TReach::rAll);
  EXPECT_EQ(ReachOfClass(true, true, TLowLevelMode::mOff), TReach::rLibrary);
}

TEST(LowLevelClassify, TheCacheReplacesAWindowsEntryAndDropsTheOldest) {
  TWindowCache cache;
  TWindowEntry entry;
  entry.Window = kConsole;
  cache.Add(entry);
  entry.Reach = TReach::rConsole;
  cache.Add(entry);
  ASSERT_NE(cache.Find(kConsole), nullptr);
  EXPECT_EQ(cache.Find(kConsole)->Reach, TReach::rConsole);
  for (std::uintptr_t w = 1; w <= TWindowCache::kSize; ++w) {
    entry.Window = kl::sim::Window(0x1000 + w);
    cache.Add(entry);
  }
  EXPECT_EQ(cache.Find(kConsole), nullptr);
  EXPECT_NE(cache.Find(kl::sim::Window(0x1001)), nullptr);
}

// ---- What each step types ----

TStep Step(TStep::TKind kind, std::uint32_t value) {
  TStep s;
  s.Kind = kind;
  s.Value = value;
  return s;
}

TEST(LowLevelInputs, EachStep) {
  auto scan = [](char16_t c) -> std::int16_t {
    if (c == ',') return 0xBC;
    if (c == ':') return 0x1BA;   // Shift and the key
    if (c == '@') return 0x651;   // Ctrl+Alt+Q
    return -1;
  };
  using I = TKeyInput;
  constexpr std::uint32_t U = kKeyEventUnicode, K = kKeyEventUp;
  EXPECT_EQ(InputsOf(Step(TStep::sText, 0xE9), scan), (std::vector<I>{{0, 0xE9, U}, {0, 0xE9, U | K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sText, 0x1F600), scan),
            (std::vector<I>{{0, 0xD83D, U}, {0, 0xD83D, U | K}, {0, 0xDE00, U}, {0, 0xDE00, U | K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sKey, 13), scan), (std::vector<I>{{13, 0, 0}, {13, 0, K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sTyped, ','), scan), (std::vector<I>{{0xBC, 0, 0}, {0xBC, 0, K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sTyped, ':'), scan),
            (std::vector<I>{{0x10, 0, 0}, {0xBA, 0, 0}, {0xBA, 0, K}, {0x10, 0, K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sTyped, '@'), scan), (std::vector<I>{{0, '@', U}, {0, '@', U | K}}));
  EXPECT_EQ(InputsOf(Step(TStep::sTyped, 0xB7), scan), (std::vector<I>{{0, 0xB7, U}, {0, 0xB7, U | K}}));
  EXPECT_TRUE(InputsOf(Step(TStep::sPause, 500), scan).empty());
  TStep replay = Step(TStep::sReplay, 0);
  replay.Event = {0x25, 0x4B, kl::kLlExtended | kl::kLlUp, 0};
  EXPECT_EQ(InputsOf(replay, scan), (std::vector<I>{{0x25, 0x4B, kKeyEventExtended | K}}));
}

TEST(LowLevelInputs, ConsoleRecords) {
  using C = TConsoleKey;
  EXPECT_EQ(ConsoleKeysOf(Step(TStep::sText, 0x142)), (std::vector<C>{{0, 0x142}}));
  EXPECT_EQ(ConsoleKeysOf(Step(TStep::sText, 0x1F600)), (std::vector<C>{{0, 0xD83D}, {0, 0xDE00}}));
  EXPECT_EQ(ConsoleKeysOf(Step(TStep::sKey, 13)), (std::vector<C>{{13, '\r'}}));
  EXPECT_EQ(ConsoleKeysOf(Step(TStep::sKey, 0x25)), (std::vector<C>{{0x25, 0}}));
  EXPECT_EQ(ConsoleKeysOf(Step(TStep::sTyped, ',')), (std::vector<C>{{0, ','}}));
  EXPECT_TRUE(ConsoleKeysOf(Step(TStep::sPause, 100)).empty());
}

// ---- The watchdog ----

TEST(LowLevelWatchdog, TheKeyboardUsedLongAfterTheLastCall) {
  struct Row {
    std::uint32_t lastCall, lastKeyboard;
    bool removed;
  } rows[] = {
      {5000, 5000, false},         {5000, 4000, false},        {5000, 6000, false},
      {5000, 6001, true},          {0xFFFFFF00u, 0x00000400u, true},  // across the counter's wrap
      {0xFFFFFF00u, 0x00000100u, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(HookLooksRemoved(r.lastCall, r.lastKeyboard), r.removed) << r.lastCall << " " << r.lastKeyboard;
}

TEST(LowLevelWatchdog, InstallsAgainEachTimeAndSaysSoOnce) {
  TWatchdog watchdog;
  EXPECT_EQ(Watch(watchdog, 1000, 1500), TWatch::wNothing);  // the hook was called after the key
  EXPECT_EQ(Watch(watchdog, 1000, 2500), TWatch::wReinstallAndSay);
  EXPECT_EQ(Watch(watchdog, 3000, 3100), TWatch::wNothing);  // installed again at 3000, called since
  EXPECT_EQ(Watch(watchdog, 3000, 9000), TWatch::wReinstall);
  EXPECT_EQ(Watch(watchdog, 9000, 20000), TWatch::wReinstall);
  EXPECT_TRUE(watchdog.Said);
}

}  // namespace
}  // namespace klctl
