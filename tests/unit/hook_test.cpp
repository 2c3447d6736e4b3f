// The hook procedure's way in: KeyboardHookProc answers an ordinary key
// itself and hands every other event to the machine. Whatever it answers
// must be what the machine would have done, so every key code, with each
// kind of flags and hook code, in each state outside a sequence, in each
// kind of process and with each compose key, goes once through
// KeyboardHookProc on the DLL's own state and once through HandleHookedKey
// on a copy, and the two must agree on the result, the state afterwards and
// everything posted, beeped or handed on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/key_chars.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::W;

constexpr std::uintptr_t kFocus = 0x1001, kHook = 0x5150;

struct TOutcome {
  win::LRESULT Result;
  std::size_t Posts, Beeps, NextHooks;
};

// The fields the machine keeps between events.
bool SameState(const TProcess& a, const TProcess& b) {
  return a.ComposeState == b.ComposeState && a.Composing == b.Composing && a.ShiftDown == b.ShiftDown &&
         std::memcmp(a.PendingPair, b.PendingPair, sizeof a.PendingPair) == 0 &&
         a.LastEvent.Code == b.LastEvent.Code && a.LastEvent.Key == b.LastEvent.Key &&
         a.LastEvent.Flags == b.LastEvent.Flags && a.Modifiers.Ctrl == b.Modifiers.Ctrl &&
         a.Modifiers.CtrlAlone == b.Modifiers.CtrlAlone && a.Modifiers.Alt == b.Modifiers.Alt &&
         a.LayoutInUse == b.LayoutInUse && a.ComposeKeyTaken == b.ComposeKeyTaken && a.CtrlHeld == b.CtrlHeld &&
         a.AltHeld == b.AltHeld;
}

class HookWayIn : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ThisProcess();
    sim::Reset();
    W().KeyLayout = sim::UsLayout();
    std::memset(&block_, 0, sizeof block_);
    BuildKeyCharTable(block_);
    block_.NotifyWindow = 0x2002;
    block_.DecimalChar = ',';
    W().Focus = W().Foreground = sim::Window(kFocus);
    W().WindowThread[sim::Window(kFocus)] = W().CurrentThreadId;
    W().NextHookResult = 77;
  }
  void TearDown() override {
    ThisProcess() = saved_;
    sim::Reset();
  }

  TOutcome Measure(auto call) {
    const std::size_t posts = W().Posts.size(), beeps = W().Beeps.size(), nexts = W().NextHookCalls.size();
    const win::LRESULT result = call();
    return {result, W().Posts.size() - posts, W().Beeps.size() - beeps, W().NextHookCalls.size() - nexts};
  }

  TSharedBlock block_;

 private:
  TProcess saved_;
};

TEST_F(HookWayIn, AnswersEveryKeyOutsideASequenceAsTheMachineWould) {
  struct TKind {
    const char* Name;
    bool Installer;
    std::int32_t CompatFlags;
    bool DecimalReplace;
  };
  const TKind kinds[] = {
      {"a hooked program", false, 0, false},
      {"decimal replaced", false, 0, true},
      {"the installing process", true, 0, false},
      {"the controller types there", false, cfControllerTypes, false},
  };
  const TComposeState states[] = {csIdle, csCtrlDown, csShiftTapped, csShiftAgain};
  const std::int32_t codes[] = {win::HC_ACTION, win::HC_NOREMOVE, -1};
  const std::uint32_t flags[] = {sim::kTypedDown, sim::kTypedRepeat, sim::kTypedUp, 1u, 0xC0000001u};
  TUnicodeExtension extension{};
  int compared = 0;
  auto compare = [&](const TKind& kind, std::uint8_t composeKey, TComposeState state, std::int32_t code,
                     std::uint32_t f, std::uint64_t wParam) {
    block_.DecimalReplace = kind.DecimalReplace;
    extension.Sequence.ComposeKey = composeKey;
    TProcess start{};
    start.Block = &block_;
    start.UnicodeExtension = &extension;
    start.HookHandle = kind.Installer ? reinterpret_cast<win::HHOOK>(kHook) : nullptr;
    start.CompatFlags = kind.CompatFlags;
    start.HandsKeysOn = HandsKeysOnFor(kind.CompatFlags);
    start.ComposeState = state;
    start.ShiftDown = wParam % 2 == 0;
    start.ComposeKeyTaken = wParam % 3 == 0;

    TProcess copy = start;
    const TOutcome machine =
        Measure([&] { return HandleHookedKey(copy, code, static_cast<std::uint32_t>(wParam), f); });
    ThisProcess() = start;
    const TOutcome hook = Measure([&] {
      return KeyboardHookProc(code, static_cast<win::WPARAM>(wParam),
                              static_cast<win::LPARAM>(static_cast<std::int32_t>(f)));
    });
    char where[128];
    std::snprintf(where, sizeof where, "%s, compose key %d, state %d, code %d, flags %08X, key %llX", kind.Name,
                  composeKey, state, code, f, static_cast<unsigned long long>(wParam));
    EXPECT_EQ(hook.Result, machine.Result) << where;
    EXPECT_TRUE(SameState(ThisProcess(), copy)) << where;
    EXPECT_EQ(hook.Posts, machine.Posts) << where;
    EXPECT_EQ(hook.Beeps, machine.Beeps) << where;
    EXPECT_EQ(hook.NextHooks, machine.NextHooks) << where;
    ++compared;
  };
  // Every key code up to 0x1FF, and one above 0xFF with an ordinary key's
  // low bits and bits above the 32 that the machine reads.
  const std::uint64_t high = sizeof(win::WPARAM) > 4 ? 0x100000058ull : 0x10058u;
  for (const TKind& kind : kinds)
    for (std::uint8_t composeKey = 0; composeKey < kComposeKeyCount; ++composeKey)
      for (TComposeState state : states)
        for (std::int32_t code : codes)
          for (std::uint32_t f : flags) {
            for (std::uint64_t key = 0; key < 0x200; ++key) compare(kind, composeKey, state, code, f, key);
            compare(kind, composeKey, state, code, f, high);
          }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kl
