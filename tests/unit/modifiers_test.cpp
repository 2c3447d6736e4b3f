// No modifier left down in the program after a gesture on the library's
// path: whatever the library swallows of a gesture, the program's window
// gets every Shift, Ctrl and Alt release whose press it got, however the
// user's keys are ordered (Shift let go before or after the key it shifts, a
// next key pressed before the last one is up) and whatever the gesture
// gives (a table's pair, the Unicode table's, a character by its code point,
// a macro, a cancel). A stuck modifier is what users of such tools report
// most: the rest of the line comes out in capitals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/key_chars.h"
#include "engine/macros.h"
#include "engine/unicode_lookup.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::W;

const win::HWND kEditor = sim::Window(0x7);
constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11, kAlt = 0x12, kSpace = 0x20, kEsc = 0x1B, kQuote = 0xDE,
                        kMinus = 0xBD, kPeriod = 0xBE, kSlash = 0xBF, kLShift = 0xA0, kRShift = 0xA1;

// One key event of the user's: the key, and whether it is let go.
struct Key {
  std::uint32_t Vk;
  bool Up;
};
Key D(std::uint32_t vk) { return {vk, false}; }
Key U(std::uint32_t vk) { return {vk, true}; }

struct Row {
  const char* What;
  std::vector<Key> Keys;  // after the Ctrl tap that starts the gesture, unless NoTap
  bool NoTap = false;
};

class Modifiers : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ThisProcess(); }
  void TearDown() override {
    ThisProcess() = saved_;
    sim::Reset();
  }

  void Start(bool postedKeysPassHook) {
    sim::Reset();
    W().KeyLayout = sim::UsLayout();
    W().WaitsSleep = true;
    W().Focus = kEditor;
    block_ = std::make_unique<TSharedBlock>();
    unicode_ = std::make_unique<TUnicodeBlock>();
    BuildKeyCharTable(*block_);
    ClearMacros(*block_);
    SetTranslationTable(*block_, "u\"\xFCo/\xF8" "e'\xE9");
    const TUnicodeEntry entries[] = {{'-', '>', 0, 0, 0x2192}, {'l', '/', 0, 0, 0x0142}};
    SetUnicodeTable(unicode_.get(), entries, 2);
    // A macro that presses Shift and Enter between its texts.
    const std::uint8_t key[3] = {2, 's', 'g'};
    const char text[] = "Hi\x02\x0Dyou";
    std::vector<std::uint8_t> t{static_cast<std::uint8_t>(std::strlen(text))};
    t.insert(t.end(), text, text + std::strlen(text));
    AddMacro(*block_, key, t.data());
    process_ = TProcess{};
    process_.Block = block_.get();
    process_.Unicode = unicode_.get();
    sim::ThreadModel& thread = W().Thread;
    thread.On = true;
    thread.PostedKeysPassHook = postedKeysPassHook;
    thread.Edits[kEditor] = {};
    thread.KeyHook = [](int code, win::WPARAM w, win::LPARAM l) { return KeyboardHookProc(code, w, l); };
  }

  // The modifiers the window takes as down: those whose last key message
  // dispatched to it was a press.
  static std::string Down() {
    std::string down;
    for (std::uint32_t vk : {kShift, kCtrl, kAlt, kLShift, kRShift}) {
      bool pressed = false;
      for (const win::MSG& m : W().Dispatched) {
        if (m.wParam != vk) continue;
        // WM_SYSKEYDOWN and WM_SYSKEYUP (Alt's) follow WM_KEYDOWN and WM_KEYUP.
        if (m.message == win::WM_KEYDOWN || m.message == win::WM_KEYDOWN + 4) pressed = true;
        if (m.message == win::WM_KEYUP || m.message == win::WM_KEYUP + 4) pressed = false;
      }
      if (pressed) down += (down.empty() ? "" : " ") + std::to_string(vk);
    }
    return down;
  }

  std::unique_ptr<TSharedBlock> block_;
  std::unique_ptr<TUnicodeBlock> unicode_;
  TProcess& process_ = ThisProcess();  // the hook procedure's
  TProcess saved_;
};

TEST_F(Modifiers, NoneLeftDownAfterAnyGesture) {
  const Row rows[] = {
      {"u \" (the second key shifted)", {D('U'), U('U'), D(kShift), D(kQuote), U(kQuote), U(kShift)}},
      {"u \", Shift let go first", {D('U'), U('U'), D(kShift), D(kQuote), U(kShift), U(kQuote)}},
      {"u \", the next key down before \" is up",
       {D('U'), U('U'), D(kShift), D(kQuote), U(kShift), D('N'), U(kQuote), U('N')}},
      {"u \", the next key down before Shift is up", {D('U'), U('U'), D(kShift), D(kQuote), U(kQuote), D('N'), U(kShift), U('N')}},
      {"- > (the Unicode table, the second key shifted)",
       {D(kMinus), U(kMinus), D(kShift), D(kPeriod), U(kPeriod), U(kShift)}},
      {"- >, Shift let go first", {D(kMinus), U(kMinus), D(kShift), D(kPeriod), U(kShift), U(kPeriod)}},
      {"\" u (the first key shifted)", {D(kShift), D(kQuote), U(kQuote), U(kShift), D('U'), U('U')}},
      {"\" u, Shift held into the second key", {D(kShift), D(kQuote), U(kQuote), D('U'), U(kShift), U('U')}},
      {"o /", {D('O'), U('O'), D(kSlash), U(kSlash)}},
      {"o /, the next key down before / is up", {D('O'), U('O'), D(kSlash), D('R'), U(kSlash), U('R')}},
      {"l / (the Unicode table)", {D('L'), U('L'), D(kSlash), U(kSlash)}},
      {"0 x 2 0 a c Space (a code point)",
       {D('0'), U('0'), D('X'), U('X'), D('2'), U('2'), D('0'), U('0'), D('A'), U('A'), D('C'), U('C'), D(kSpace),
        U(kSpace)}},
      {"0 x, Shift+A C (shifted hex digits), Space",
       {D('0'), U('0'), D('X'), U('X'), D(kShift), D('A'), U('A'), D('C'), U('C'), U(kShift), D(kSpace), U(kSpace)}},
      {"s g (a macro that presses Enter)", {D('S'), U('S'), D('G'), U('G')}},
      {"Shift+Q Shift+Z (no such pair)", {D(kShift), D('Q'), U('Q'), D('Z'), U('Z'), U(kShift)}},
      {"Shift+Q, Esc (cancelled)", {D(kShift), D('Q'), U('Q'), U(kShift), D(kEsc), U(kEsc)}},
      {"Shift down, cancelled by Ctrl", {D(kShift), D(kCtrl), U(kCtrl), U(kShift)}},
      {"Shift held through the Ctrl tap", {D(kShift), D(kCtrl), U(kCtrl), D(kQuote), U(kQuote), U(kShift), D('U'), U('U')},
       true},
      {"Alt pressed inside a sequence", {D('U'), U('U'), D(kAlt), D('F'), U('F'), U(kAlt)}},
      {"the left Shift, as a keyboard names it", {D('U'), U('U'), D(kLShift), D(kQuote), U(kQuote), U(kLShift)}},
  };
  for (bool postedKeysPassHook : {true, false}) {
    for (const Row& row : rows) {
      Start(postedKeysPassHook);
      if (!row.NoTap) sim::Tap(kEditor, kCtrl);
      for (const Key& k : row.Keys) sim::Press(kEditor, k.Vk, k.Up);
      sim::Tap(kEditor, 'Z');  // and the user types on
      EXPECT_FALSE(sim::RunMessageLoop());
      EXPECT_EQ(Down(), "") << row.What << (postedKeysPassHook ? ", as on Windows" : ", as under Wine")
                            << ": these modifiers stay down in the window";
      EXPECT_EQ(process_.ComposeState, csIdle) << row.What;
    }
  }
}

}  // namespace
}  // namespace kl
