// One process on a US layout with its shared block and Unicode block,
// composing through the machine over the simulated Windows: the fixture of
// the tests that type gestures and read what reached the focus window
// (outcome.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/compose.h"
#include "engine/key_chars.h"
#include "platform/sim/sim.h"
#include "tests/unit/outcome.h"

namespace kl {

inline constexpr std::uintptr_t kFocus = 0x1001, kNotify = 0x2002;

// Base is the fixture's GoogleTest class (TestWithParam for a table of the
// ways in). SetUp starts the process and beeps for a pair that nothing
// resolves; a fixture that wants no beep calls StartProcess alone.
template <class Base = ::testing::Test>
class TComposingTest : public Base {
 protected:
  void SetUp() override {
    StartProcess();
    block.BeepFlags = bfBeepOnUnresolved;
  }

  void StartProcess() {
    sim::Reset();
    sim::W().KeyLayout = sim::UsLayout();
    sim::W().Focus = sim::Window(kFocus);
    process.Block = &block;
    process.Unicode = unicode.get();
    BuildKeyCharTable(block);
    block.NotifyWindow = kNotify;
  }

  void Event(std::uint32_t vk, std::uint32_t flags) { HandleKeyEvent(process, 0, vk, flags); }

  // A character's key, with Shift where the layout needs it.
  void Key(char c) {
    constexpr std::uint32_t kShift = 0x10;
    const auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(c));
    const bool shift = scan & 0x100;
    if (shift) Event(kShift, sim::kTypedDown);
    Event(scan & 0xFF, sim::kTypedDown);
    Event(scan & 0xFF, sim::kTypedUp);
    if (shift) Event(kShift, sim::kTypedUp);
  }

  // Ctrl tapped alone, then the characters' keys: what reached the focus
  // window and the controlling program, the gesture's own notifications
  // left out.
  std::string Compose(const char* keys) {
    constexpr std::uint32_t kCtrl = 0x11;
    sim::W().Posts.clear();
    sim::W().Beeps.clear();
    Event(kCtrl, sim::kTypedDown);
    Event(kCtrl, sim::kTypedUp);
    for (const char* k = keys; *k; ++k) Key(*k);
    return Outcome(kNotify, false);
  }

  TSharedBlock block{};
  std::unique_ptr<TUnicodeBlock> unicode = std::make_unique<TUnicodeBlock>();
  TProcess process;
};

}  // namespace kl
