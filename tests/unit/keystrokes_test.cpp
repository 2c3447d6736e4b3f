// SendChar, SendKey, PrintTargetName and ExtractName: the messages posted,
// their parameters, the focus fetched for every one of them, and the
// identification line typed for the running program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/keystrokes.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::Post;
using sim::W;

const win::HWND kEditor = sim::Window(0x7);

// Takes the code as an unsigned byte, so 233 reaches the message parameter as 233 and is not
// sign-extended.
Post Char(std::uint8_t c) { return {kEditor, win::WM_CHAR, c, 1}; }
Post Down(std::uint8_t vk) { return {kEditor, win::WM_KEYDOWN, vk, 1}; }
// In the key-up parameter the low word is the repeat count 1; bits 30 and 31 say that the key was
// down before and is now being released.
Post Up(std::uint8_t vk) { return {kEditor, win::WM_KEYUP, vk, 0xC0000001u}; }

// Serves failure messages only. It tests bit 0 and not the whole value, so -1 is also labelled
// cfControlsAsKeys.
std::string ShowFlags(std::int32_t flags) {
  std::string s = "CompatFlags " + std::to_string(flags);
  if (flags & cfControlsAsKeys) s += " (cfControlsAsKeys)";
  return s;
}

// GoogleTest builds a new fixture for each test, so flags set in process_ do not reach the next
// test, though they do last from row to row within one.
class KeystrokesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    W().Focus = kEditor;
  }
  TProcess process_;
};

TEST_F(KeystrokesTest, SendCharPostsACharacterOrAKeyPressForControlCharacters) {
  struct Row {
    std::int32_t flags;
    std::uint8_t c;
    std::vector<Post> posts;
  };
  // The rows sit on both sides of the boundary: with bit 0 set, 31 is the last code sent as a key
  // press and 32 the first sent as a character.
  const Row rows[] = {
      {0, 13, {Char(13)}},
      {0, 0, {Char(0)}},
      {0, 31, {Char(31)}},
      {0, 32, {Char(32)}},
      {0, 233, {Char(233)}},  // zero-extended: 233, not -23
      {cfControlsAsKeys, 13, {Down(13), Up(13)}},
      {cfControlsAsKeys, 0, {Down(0), Up(0)}},
      {cfControlsAsKeys, 31, {Down(31), Up(31)}},
      {cfControlsAsKeys, 32, {Char(32)}},
      {cfControlsAsKeys, 'a', {Char('a')}},
      {cfControlsAsKeys, 233, {Char(233)}},
      // Only bit 0 counts: the other bits change nothing.
      {cfNoMacroDelays, 13, {Char(13)}},
      {~cfControlsAsKeys, 9, {Char(9)}},
      {-1, 27, {Down(27), Up(27)}},
      {-1, 233, {Char(233)}},
  };
  for (const Row& row : rows) {
    // SetUp runs once per test, not per row; without this reset the posts of earlier rows would
    // still be in the list compared below.
    sim::Reset();
    W().Focus = kEditor;
    process_.CompatFlags = row.flags;
    SendChar(process_, row.c);
    // The int conversion prints the code as a number; a std::uint8_t would be streamed as a raw
    // character.
    EXPECT_EQ(W().Posts, row.posts) << "SendChar(" << int{row.c} << ") with " << ShowFlags(row.flags);
  }
}

// SendKey makes no exception for printable codes: 32, 65 and 233 are pressed as keys here, where
// SendChar posts a character.
TEST_F(KeystrokesTest, SendKeyPostsDownThenUpWhateverTheFlags) {
  for (std::int32_t flags : {0, cfControlsAsKeys, cfNoMacroDelays, -1}) {
    for (std::uint8_t vk : {0, 13, 32, 65, 233, 255}) {
      sim::Reset();
      W().Focus = kEditor;
      process_.CompatFlags = flags;
      SendKey(process_, vk);
      EXPECT_EQ(W().Posts, (std::vector<Post>{Down(vk), Up(vk)})) << "SendKey(" << int{vk} << ") with " << ShowFlags(flags);
    }
  }
}

// Handling one message may move the focus, so each message asks for it again,
// the key-up of a key press included.
TEST_F(KeystrokesTest, EveryPostGoesToTheFocusOfThatMoment) {
  // Each post moves the focus to the window numbered one higher. A key-up that reused the window
  // of its key-down would go to window 1 instead of 2, and every later number would be off too.
  W().OnPost = [](const Post& p) { W().Focus = sim::Window(reinterpret_cast<std::uintptr_t>(p.Window) + 1); };
  W().Focus = sim::Window(1);
  process_.CompatFlags = cfControlsAsKeys;
  SendKey(process_, 'A');
  SendChar(process_, 13);
  SendChar(process_, 'b');
  const std::vector<Post> expected = {
      {sim::Window(1), win::WM_KEYDOWN, 'A', 1}, {sim::Window(2), win::WM_KEYUP, 'A', 0xC0000001u},
      {sim::Window(3), win::WM_KEYDOWN, 13, 1},  {sim::Window(4), win::WM_KEYUP, 13, 0xC0000001u},
      {sim::Window(5), win::WM_CHAR, 'b', 1},
  };
  EXPECT_EQ(W().Posts, expected);
}

// A null focus does not suppress anything: one character and one key press still give three posts,
// each with a null window.
TEST_F(KeystrokesTest, WithNoFocusTheMessagesGoToWindowZero) {
  W().Focus = nullptr;
  process_.CompatFlags = cfControlsAsKeys;
  SendChar(process_, 'x');
  SendChar(process_, 13);
  const std::vector<Post> expected = {
      {nullptr, win::WM_CHAR, 'x', 1}, {nullptr, win::WM_KEYDOWN, 13, 1}, {nullptr, win::WM_KEYUP, 13, 0xC0000001u}};
  EXPECT_EQ(W().Posts, expected);
}

TEST_F(KeystrokesTest, PrintTargetNameTypesTheSettingsLineOfTheProgram) {
  // With "C:" in front, the path is 260 bytes long; the line typed is then 255 characters of name
  // plus "=1", 257 posts in all.
  const std::string longName(258, 'N');  // more than the 255 characters a name keeps
  struct Row {
    std::string path;
    std::int32_t flags;
    std::string typed;
  };
  // The lowest value is written as a subtraction because 2147483648 does not fit an int. The
  // literals with \xC9 are split because the C that follows would be read as another hex digit.
  const Row rows[] = {
      {"C:\\TOOLS\\WRITER.EXE", 3, "WRITER.EXE=3"},
      {"C:\\TOOLS\\WRITER.EXE", 0, "WRITER.EXE=0"},
      {"C:\\TOOLS\\WRITER.EXE", -1, "WRITER.EXE=-1"},
      {"C:\\TOOLS\\WRITER.EXE", 40, "WRITER.EXE=40"},
      {"A:WRITER.EXE", 2147483647, "WRITER.EXE=2147483647"},
      {"WRITER.EXE", -2147483647 - 1, "WRITER.EXE=-2147483648"},
      {"", 0, "=0"},
      {"", 1, "=1"},
      {"C:\\TOOLS\\", 3, "=3"},
      {"C:\\\xC9" "CRIRE.EXE", 0, "\xC9" "CRIRE.EXE=0"},
      {"C:" + longName, 1, longName.substr(0, 255) + "=1"},
  };
  for (const Row& row : rows) {
    sim::Reset();
    W().Focus = kEditor;
    // The copy below writes no terminator, so each row needs a new process. In a reused one,
    // "A:WRITER.EXE" copied over the longer path before it would leave "TER.EXE" standing behind
    // it.
    TProcess process;
    std::memcpy(process.TargetExePath, row.path.data(), row.path.size());
    process.CompatFlags = row.flags;
    PrintTargetName(process);

    // Every character of the line is one WM_CHAR, whatever cfControlsAsKeys says.
    std::vector<Post> expected;
    for (char c : row.typed) expected.push_back(Char(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(W().Posts, expected) << "PrintTargetName for TargetExePath \"" << row.path << "\" and "
                                   << ShowFlags(row.flags) << " should type \"" << row.typed << "\"";
  }
}

// Whichever separator comes last decides, so a path that ends in one gives an empty name. The
// limit of 255 applies to the name and not to the path: cutting "C:\" plus 300 letters first would
// leave only 252 of them.
TEST(ExtractNameTest, KeepsWhatFollowsTheLastColonOrBackslash) {
  const std::string longName(300, 'N');
  struct Row {
    std::string path, name;
  };
  const Row rows[] = {
      {"C:\\TOOLS\\WRITER.EXE", "WRITER.EXE"},
      {"A:WRITER.EXE", "WRITER.EXE"},
      {"WRITER.EXE", "WRITER.EXE"},
      {"\\\\SERVER\\SHARE\\WRITER.EXE", "WRITER.EXE"},
      {"C:\\ODD:DIR\\A:WRITER.EXE", "WRITER.EXE"},
      {"C:\\TOOLS\\", ""},
      {"C:", ""},
      {"", ""},
      {"C:\\" + longName, longName.substr(0, 255)},
      {longName, longName.substr(0, 255)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ExtractName(row.path), row.name) << "ExtractName(\"" << row.path << "\")";
}

}  // namespace
}  // namespace kl
