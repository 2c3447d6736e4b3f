// A macro typed from outside (the Sequences window's Type it) against the
// library's own playback of the same bytes in a program with the same
// Compatibility value, as the simulated Windows sees it: the posts to the
// focus and the clock between them.
#include "controller/low_level/typed_macro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller/config/macro_text.h"
#include "engine/macros.h"
#include "output/posted.h"
#include "platform/sim/sim.h"
#include "tests/macro_order_cases.h"

namespace klctl {
namespace {

using kl::sim::W;

// Byte c of the code page stands for U+00cc, as in Latin-1: enough to tell
// the characters apart.
struct TIdentity {
  std::uint32_t Table[256];
  TIdentity() {
    for (int c = 0; c < 256; ++c) Table[c] = static_cast<std::uint32_t>(c);
  }
};
const TIdentity kAnsi;

// "a", "key 13", "pause 500": the steps, a run of pauses as one, and a pause
// of 0 left out (it waits nothing that a clock could tell).
std::string Shown(const std::vector<TStep>& steps) {
  std::vector<std::string> out;
  std::uint32_t pause = 0;
  auto flush = [&] {
    if (pause > 0) out.push_back("pause " + std::to_string(pause));
    pause = 0;
  };
  for (const TStep& step : steps) {
    if (step.Kind == TStep::sPause) {
      pause += step.Value;
      continue;
    }
    flush();
    out.push_back(step.Kind == TStep::sKey ? "key " + std::to_string(step.Value)
                                           : std::string(1, static_cast<char>(step.Value)));
  }
  flush();
  std::string joined;
  for (const std::string& s : out) joined += (joined.empty() ? "" : " ") + s;
  return joined;
}

// The library's playback of the same text in a program with compat: its
// posts in the same words, and a pause where the clock moved by 100 ms or
// more between two of them (the waits read it a few times, so a pause of N
// shows as a little more than N: rounded down to the hundred).
std::string PlayedByTheLibrary(const std::string& encoded, std::int32_t compat) {
  kl::sim::Reset();
  W().Focus = kl::sim::Window(0x7);
  W().WaitsSleep = true;
  W().Ticks = 1000;
  std::vector<std::string> out;
  kl::win::DWORD last = W().Ticks;
  auto gap = [&] {
    const kl::win::DWORD moved = W().Ticks - last;
    if (moved >= 100) out.push_back("pause " + std::to_string(moved / 100 * 100));
    last = W().Ticks;
  };
  W().OnPost = [&](const kl::sim::Post& p) {
    if (p.Message == kl::win::WM_KEYUP) return;
    gap();
    out.push_back(p.Message == kl::win::WM_KEYDOWN ? "key " + std::to_string(p.WParam)
                                                   : std::string(1, static_cast<char>(p.WParam)));
  };
  kl::TMacroSlot slot{};
  slot.Length = static_cast<std::uint8_t>(encoded.size());
  std::memcpy(slot.Text, encoded.data(), encoded.size());
  kl::TProcess process;
  process.CompatFlags = compat;
  kl::TPlayback playback;
  kl::PlayMacro(process, playback, slot);
  gap();
  kl::sim::Reset();
  std::string joined;
  for (const std::string& s : out) joined += (joined.empty() ? "" : " ") + s;
  return joined;
}

TEST(TypedMacro, TypesWhatTheLibraryTypesInThatProgram) {
  std::vector<std::string> texts = {
      "Dear team,{enter}Regards",
      "{wait 5}ab{tab}c{wait 0}d",
      "{delay 2}a{key 65}b",
      "{delay 1}x{wait 3}{wait 2}y",
      "a\\x0db\\x09c",  // control characters: characters, or key presses with cfControlsAsKeys
      "{wait 1}",
      "",
  };
  for (const kl::sim::MacroOrderCase& c : kl::sim::ReadMacroOrderCases(KEYLOOM_MACRO_ORDER_CASES))
    texts.push_back(c.Text);
  for (const std::string& text : texts) {
    std::string error;
    const std::optional<std::string> encoded = EncodeMacroText(text, error);
    ASSERT_TRUE(encoded) << text << ": " << error;
    for (std::int32_t compat : {0, kl::cfNoMacroDelays, kl::cfControlsAsKeys, kl::cfNoMacroDelays | kl::cfControlsAsKeys})
      EXPECT_EQ(Shown(MacroTypingSteps(*encoded, compat, kAnsi.Table)), PlayedByTheLibrary(*encoded, compat))
          << text << " with the Compatibility value " << compat;
  }
}

TEST(TypedMacro, PlaysAsTheLibraryKeepsIt) {
  // A control byte without its operand plays nothing; past kMacroTextMax
  // bytes nothing is played, as the library keeps no more.
  EXPECT_EQ(Shown(MacroTypingSteps("a\x02", 0, kAnsi.Table)), "a");
  const std::string longer = std::string(kl::kMacroTextMax, 'x') + "yz";
  EXPECT_EQ(Shown(MacroTypingSteps(longer, 0, kAnsi.Table)), Shown(MacroTypingSteps(longer.substr(0, kl::kMacroTextMax), 0, kAnsi.Table)));
  // A byte of the code page becomes its code point.
  std::uint32_t page[256] = {};
  page[0xE9] = 0x0119;
  const std::vector<TStep> steps = MacroTypingSteps("\xE9", 0, page);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].Kind, TStep::sText);
  EXPECT_EQ(steps[0].Value, 0x0119u);
}

TEST(TypedMacro, CompatibilityAsTheLibraryReadsIt) {
  kl::sim::Reset();
  W().IniFiles["C:\\kl\\compat.ini"] = {{"Compatibility", {{"word.exe", "3"}, {"cmd.exe", "12"}}}};
  EXPECT_EQ(CompatibilityOf("C:\\kl\\compat.ini", "WORD.EXE"), 3);
  EXPECT_EQ(CompatibilityOf("C:\\kl\\compat.ini", "cmd.exe"), 12);
  EXPECT_EQ(CompatibilityOf("C:\\kl\\compat.ini", "notepad.exe"), 0);
  EXPECT_EQ(CompatibilityOf("", "word.exe"), 0);
  // A folder that no ANSI code page spells, as a user's name can be.
  const std::string folder = "C:\\Users\\\xC5\x81ukasz \xD0\x9A\xD0\xB5\xD0\xB9\xD0\xBB\xD1\x83\xD0\xBC \xE6\x97\xA5\xE6\x9C\xAC\\";
  W().IniFiles[folder + "compat.ini"] = {{"Compatibility", {{"word.exe", "5"}}}};
  EXPECT_EQ(CompatibilityOf(folder + "compat.ini", "word.exe"), 5);
  const std::string longest = "C:\\" + std::string(kl::kWideIniPathMax - 3, 'd');
  W().IniFiles[longest] = W().IniFiles[folder + "compat.ini"];
  W().IniFiles[longest + "d"] = W().IniFiles[folder + "compat.ini"];
  EXPECT_EQ(CompatibilityOf(longest, "word.exe"), 5) << "259 characters, the longest path the block holds";
  EXPECT_EQ(CompatibilityOf(longest + "d", "word.exe"), 0) << "a path too long for the block is no file";
  kl::sim::Reset();
}

}  // namespace
}  // namespace klctl
