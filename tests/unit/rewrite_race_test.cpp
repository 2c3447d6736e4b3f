// Faults that the stress test under Wine found: the controlling program
// rewrites the options while the hook runs in another process, so a field of
// the shared block can change between two reads inside one hook call. Here
// the rewrite lands between two posts, as the simulated PostMessageA lets it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/compose.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::Post;
using sim::W;

const win::HWND kEditor = sim::Window(0x7);
constexpr std::uint32_t kDecimal = 0x6E, kDown = sim::kTypedDown;

// The keypad decimal key's press becomes a WM_KEYDOWN carrying the decimal
// character's code and then the character itself. Both must carry the one
// character the press met, even when SetSomeGlobals stores another between
// the two posts: a window that pairs the key-down with its character would
// otherwise see, for example, the key-down of ';' followed by the character '|'.
TEST(RewriteRace, TheDecimalReplacementsKeyDownAndCharacterAgreeWhenTheOptionsChangeBetween) {
  sim::Reset();
  auto block = std::make_unique<TSharedBlock>();
  TProcess process;
  process.Block = block.get();
  block->DecimalReplace = 1;
  block->DecimalChar = ';';
  W().Focus = kEditor;
  W().OnPost = [&](const Post& p) {
    if (p.Message == win::WM_KEYDOWN) block->DecimalChar = '|';  // the controller's rewrite
  };

  EXPECT_EQ(HandleKeyEvent(process, 0, kDecimal, kDown), 1);
  const std::vector<Post> expected = {{kEditor, win::WM_KEYDOWN, ';', 1}, {kEditor, win::WM_CHAR, ';', 1}};
  EXPECT_EQ(W().Posts, expected);
  sim::Reset();
}

}  // namespace
}  // namespace kl
