// The compose state machine, fed streams of key events.
//
// Each row is a setup and a stream of events; each event has the result the
// hook must give (0 delivered, 1 swallowed, or the next hook's value), the
// state afterwards, and everything the library posted, beeped or handed on
// while handling it. Every row runs twice: once through HandleKeyEvent on a
// process of the test's own, once through KeyboardHookProc on the DLL's own
// process state, as Windows calls it.
//
// The process is the one that installed the hook (its HookHandle is set)
// unless a row says otherwise, and the foreground window is this thread's.
// An event marked Other() arrives while a window of another thread is in the
// foreground: the call that Windows makes on the installing thread for a
// program that cannot load the library (one of the other width).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/key_chars.h"
#include "engine/macros.h"
#include "frame/unicode_table.h"
#include "platform/sim/sim.h"

namespace kl {
namespace {

using sim::W;

// The codes lie on both sides of the boundary at 0x30. Inside a sequence Enter, Esc, Space, Left
// and 0x2F fall below it and cancel, while the keypad decimal, F1, F2 and the quote key lie above
// it and count as keys of a pair. Shift, Ctrl and Caps Lock are also below 0x30 but have handling
// of their own.
constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11, kCaps = 0x14, kEnter = 0x0D, kEsc = 0x1B, kSpace = 0x20,
                        kLeft = 0x25, kHelp = 0x2F, kDecimal = 0x6E, kF1 = 0x70, kF2 = 0x71, kQuote = 0xDE;
// The values must differ from one another: the expected texts tell the focus window, the
// notification window and the hook handle apart by them, and Prepare assigns kOtherWindow to a
// second thread.
constexpr std::uintptr_t kFocus = 0x1001, kNotify = 0x2002, kHook = 0x5150, kOtherWindow = 0x3003;
// Neither 0 nor 1, so a result taken from the next hook cannot pass for "delivered" or
// "swallowed".
constexpr win::LRESULT kNextHookResult = 77;

// ---- Events ----

struct Ev {
  std::int32_t Code;
  std::uint32_t Vk;
  // Held as an unsigned 32-bit value. Drive turns it into a signed LPARAM for KeyboardHookProc,
  // and the event texts print it in hex.
  std::uint32_t Flags;
  bool OtherThread = false;  // another thread's window is in the foreground
};

// These flags must differ from those that Posted gives, 0x00000001 and 0xC0000001.
// KeyboardHookProc lets keys with those flags go by without acting on them, so a typed key that
// looked the same would test nothing.
constexpr std::uint32_t kDownFlags = sim::kTypedDown;      // repeat count 1, key was up
constexpr std::uint32_t kRepeatFlags = sim::kTypedRepeat;  // key was already down (bit 30)
constexpr std::uint32_t kUpFlags = sim::kTypedUp;          // released

Ev Down(std::uint32_t vk) { return {0, vk, kDownFlags}; }
Ev Up(std::uint32_t vk) { return {0, vk, kUpFlags}; }
Ev Repeat(std::uint32_t vk) { return {0, vk, kRepeatFlags}; }
// Copies OtherThread along with the key and flags, so WithCode and Other can be nested in either
// order: Passed(WithCode(3, Down('Q'))) yields an event that has both code 3 and the foreign
// window.
Ev WithCode(std::int32_t code, Ev e) { return {code, e.Vk, e.Flags, e.OtherThread}; }
Ev Other(Ev e) { return {e.Code, e.Vk, e.Flags, true}; }

std::string Hex(std::uint64_t v) {
  // The longest text is "0x" with 16 digits and the terminator, 19 characters, so 24 are enough
  // for any 64-bit value.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string KeyName(std::uint32_t vk) {
  switch (vk) {
    case kShift: return "Shift";
    case kCtrl: return "Ctrl";
    case kCaps: return "Caps Lock";
    case kEnter: return "Enter";
    case kEsc: return "Esc";
    case kSpace: return "Space";
    case kLeft: return "Left";
    case kDecimal: return "keypad decimal";
    case kQuote: return "quote key";
    case kF1: return "F1";
    case kF2: return "F2";
  }
  // Digits and letters have virtual-key codes equal to their ASCII codes, so 0x41 prints as "A".
  // The range test is made on the whole 32-bit code: 0x10041 fails it and prints as "key 0x10041",
  // where the cast alone would have cut it down to "A".
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  return "key " + Hex(vk);
}

std::string Describe(const Ev& e) {
  std::string s = KeyName(e.Vk);
  // Flags that match none of the three typed patterns are printed raw, so a key made by Posted
  // shows up as " flags 0x1" in a failure message.
  if (e.Flags == kDownFlags) s += " down";
  else if (e.Flags == kRepeatFlags) s += " repeat";
  else if (e.Flags == kUpFlags) s += " up";
  else s += " flags " + Hex(e.Flags);
  if (e.Code != 0) s = "code " + std::to_string(e.Code) + " " + s;
  // Goes in front last, which gives texts such as "another thread's code 3 Q down".
  if (e.OtherThread) s = "another thread's " + s;
  return s;
}

// ---- What the library did ----

std::string StateName(std::uint8_t s) {
  switch (s) {
    case csIdle: return "csIdle";
    case csCtrlDown: return "csCtrlDown";
    case csAwaitFirst: return "csAwaitFirst";
    case csAwaitSecond: return "csAwaitSecond";
    case csAwaitRelease: return "csAwaitRelease";
    case csAwaitMore: return "csAwaitMore";
    case csAwaitDigit: return "csAwaitDigit";
  }
  return "state " + std::to_string(s);
}

// Used on both sides of the comparison in RunStep. A value such as 77 stays a plain number, which
// marks it as the next hook's.
std::string ResultName(win::LRESULT r) {
  if (r == 0) return "0 (delivered)";
  if (r == 1) return "1 (swallowed)";
  return std::to_string(r);
}

// The value is the wParam of a WM_USER post. An unknown value still gets a text of its own, so an
// unexpected notification appears in the failure instead of being dropped.
std::string NotificationName(std::uintptr_t n) {
  switch (n) {
    case ncCommandHH: return "ncCommandHH";
    case ncCommandMM: return "ncCommandMM";
    case ncComposeEnd: return "ncComposeEnd";
    case ncComposeStart: return "ncComposeStart";
    case ncFirstKey: return "ncFirstKey";
    case ncDecimalToggled: return "ncDecimalToggled";
  }
  return "WM_USER " + std::to_string(n);
}

std::string CharName(std::uintptr_t c) {
  // Codes 32 to 126 print as a quoted character and the rest as a number, so a result such as 0xE9
  // reads as 233 and a zero or control character stays visible.
  if (c >= 32 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
  return std::to_string(c);
}

std::string KeyMessage(win::UINT message, std::uintptr_t wParam, win::LPARAM lParam) {
  // Only the low 32 bits are printed. Where LPARAM has 64 bits, the flags 0xC0000001 may arrive
  // sign-extended or zero-extended, depending on how they were converted; cutting them makes both
  // give the same text.
  const std::string flags = " lParam " + Hex(static_cast<std::uint32_t>(lParam));
  switch (message) {
    case win::WM_CHAR: return "WM_CHAR " + CharName(wParam) + flags;
    case win::WM_KEYDOWN: return "WM_KEYDOWN " + Hex(wParam) + flags;
    case win::WM_KEYUP: return "WM_KEYUP " + Hex(wParam) + flags;
  }
  return "message " + Hex(message) + " " + Hex(wParam) + flags;
}

std::string NextHookText(std::uintptr_t hook, int code, std::uintptr_t wParam, win::LPARAM lParam) {
  // The hook handle is part of the text, so the comparison also checks that the library passes on
  // the handle stored in its process state, kHook.
  return "CallNextHookEx(hook " + Hex(hook) + ", code " + std::to_string(code) + ", " + Hex(wParam) + ", " +
         Hex(static_cast<std::uint32_t>(lParam)) + ")";
}

// One expected output of an event. Posts, beeps and next-hook calls are kept
// in three records of the simulated Windows, so an event's outputs are
// compared as its posts in order, then its beeps, then its next-hook calls.
struct Out {
  // Also the sort key: Expected goes through the kinds in this order, and OutputsSince must list
  // its three records in the same one.
  int Kind;  // 0 post, 1 beep, 2 next hook
  std::string Text;
};

// Holds only the notification's name. That the post went to the notification window as WM_USER
// with lParam 0 is checked in OutputsSince, which uses this short name only when all three hold.
Out N(TNotification n) { return {0, NotificationName(n)}; }
// The lParam of 1 is a repeat count of one with no scan code, and it is compared as well.
Out Char(std::uint8_t c) { return {0, KeyMessage(win::WM_CHAR, c, 1)}; }
Out KeyDown(std::uint8_t vk, std::uint32_t lParam) { return {0, KeyMessage(win::WM_KEYDOWN, vk, lParam)}; }
Out KeyUp(std::uint8_t vk, std::uint32_t lParam) { return {0, KeyMessage(win::WM_KEYUP, vk, lParam)}; }
Out Beep(win::UINT type) { return {1, "MessageBeep(" + Hex(type) + ")"}; }
// Built from the very event that was fed in, so a match proves that code, key and flags were
// handed on unchanged.
Out Next(Ev e) { return {2, NextHookText(kHook, e.Code, e.Vk, e.Flags)}; }

std::vector<Out> Chars(const std::string& text) {
  std::vector<Out> outs;
  // Each byte becomes one WM_CHAR, in order, with a value from 0 to 255 whether or not char is
  // signed.
  for (char c : text) outs.push_back(Char(static_cast<std::uint8_t>(c)));
  return outs;
}

// The first list is taken by value and extended, so neither argument is changed for the caller.
// Cat(Chars("ok"), {N(ncComposeEnd)}) gives 'o', 'k' and then ncComposeEnd.
std::vector<Out> Cat(std::vector<Out> a, const std::vector<Out>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Join(const std::vector<std::string>& parts) {
  // An event without outputs compares as "nothing" on both sides, which is easier to read in a
  // failure than an empty string.
  if (parts.empty()) return "nothing";
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

std::string Expected(const std::vector<Out>& outs) {
  std::vector<std::string> parts;
  // Groups the outputs by kind and keeps the order within each kind. A row may therefore write
  // them as they happen: ncComposeStart, beep, ncComposeEnd, 'x', ncComposeEnd becomes the four
  // posts followed by the beep. How a beep is timed against a post is thus not tested.
  for (int kind = 0; kind < 3; ++kind)
    for (const Out& o : outs)
      if (o.Kind == kind) parts.push_back(o.Text);
  return Join(parts);
}

// ---- Rows ----

struct Step {
  Ev Event;
  // 0 or 1 from the state machine, or kNextHookResult when the event was handed on.
  win::LRESULT Result;
  // Read after the call has returned. For an event that plays a macro with a wait, this is the
  // state that the nested events left behind, which need not be csAwaitRelease.
  TComposeState State;  // afterwards
  // Outputs of nested events count twice: once in their own step and once in the outer step,
  // because the outer step's counts are taken before the nested events run.
  std::vector<Out> Outs;
};

// An event queued for the thread at a given tick of the millisecond counter;
// a macro's wait dispatches it, and the dispatch calls the hook again.
struct TNestedEvent {
  // Must be matched exactly, and the entries must stand in rising order: only the next entry not
  // yet queued is looked at, so a tick that passes unmatched holds up all those behind it. It must
  // also fall within the macro's wait.
  win::DWORD Tick;
  Step Expect;
};

struct RowSetup {
  std::uint8_t DecimalReplace = 0;
  std::uint8_t DecimalChar = 0;
  std::uint8_t AllowReversed = 0;
  std::uint8_t IgnoreCase = 0;
  std::uint32_t BeepFlags = 0;
  std::uint8_t SimpleBeep = 0;
  std::uint32_t NotifyWindow = kNotify;
  const char* Table = "";
  std::vector<std::pair<std::string, std::string>> Macros = {};  // key, text (raw bytes)
  bool CapsLock = false;
  bool NumLock = false;
  const char* TargetExe = "";
  std::int32_t CompatFlags = 0;
  bool Installer = true;  // the process that installed the hook
  std::vector<TUnicodeEntry> Unicode = {};  // the Unicode table; none when empty
};

struct Row {
  std::string Name;
  RowSetup Setup;
  std::vector<Step> Steps;
  std::vector<TNestedEvent> During = {};
  // The value ShiftDown must have once all steps have run. A row that presses Shift and does not
  // release it, by events the library acts on, sets this to true.
  bool ShiftAfter = false;
  // Set by the rows in which a D D command changes the shared block. For the others, Run expects
  // the value from the setup.
  std::optional<std::uint8_t> DecimalReplaceAfter = {};  // unset: as set up
};

// A lone Ctrl tap, then the given steps.
std::vector<Step> Tapped(std::vector<Step> rest) {
  // The added steps leave the machine in csAwaitFirst, so the given steps must start from there.
  // They also count in the failure messages: the first step passed in is reported as event 3.
  std::vector<Step> steps = {
      {Down(kCtrl), 0, csCtrlDown, {}},
      {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// ---- Fixture ----

enum class Driver { HandleKeyEvent, KeyboardHookProc };

class Compose : public ::testing::Test {
 protected:
  // ThisProcess() outlives the test. Rows driven through KeyboardHookProc overwrite it and point
  // its Block at this fixture's block_, which would dangle in later tests if the old state were
  // not put back.
  void SetUp() override { saved_ = ThisProcess(); }
  void TearDown() override {
    ThisProcess() = saved_;
    sim::Reset();
  }

  void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      Run(row, Driver::HandleKeyEvent);
      Run(row, Driver::KeyboardHookProc);
    }
  }
  // Rows about what only the keyboard hook's way in does.
  void RunRowsThroughTheHook(const std::vector<Row>& rows) {
    for (const Row& row : rows) Run(row, Driver::KeyboardHookProc);
  }

 private:
  void Prepare(const Row& row, Driver driver) {
    sim::Reset();
    std::memset(&block_, 0, sizeof block_);
    W().KeyLayout = sim::UsLayout();
    BuildKeyCharTable(block_);
    W().Focus = sim::Window(kFocus);
    W().NextHookResult = kNextHookResult;
    W().Toggled[win::VK_CAPITAL] = row.Setup.CapsLock;
    W().Toggled[win::VK_NUMLOCK] = row.Setup.NumLock;

    const RowSetup& s = row.Setup;
    block_.DecimalReplace = s.DecimalReplace;
    block_.DecimalChar = s.DecimalChar;
    block_.AllowReversed = s.AllowReversed;
    block_.IgnoreCase = s.IgnoreCase;
    block_.BeepFlags = s.BeepFlags;
    block_.SimpleBeep = s.SimpleBeep;
    block_.NotifyWindow = s.NotifyWindow;
    std::strncpy(reinterpret_cast<char*>(block_.TranslationTable), s.Table, kTranslationTableSize - 1);
    ClearMacros(block_);
    for (const auto& [key, text] : s.Macros) {
      std::uint8_t k[3] = {static_cast<std::uint8_t>(key.size())}, t[128] = {static_cast<std::uint8_t>(text.size())};
      std::memcpy(k + 1, key.data(), key.size());
      std::memcpy(t + 1, text.data(), text.size());
      AddMacro(block_, k, t);
    }

    process_ = driver == Driver::HandleKeyEvent ? &own_ : &ThisProcess();
    *process_ = TProcess{};
    process_->Block = &block_;
    process_->HookHandle = s.Installer ? reinterpret_cast<win::HHOOK>(kHook) : nullptr;
    W().WindowThread[sim::Window(kFocus)] = W().CurrentThreadId;
    W().WindowThread[sim::Window(kOtherWindow)] = W().CurrentThreadId + 1;
    if (!s.Unicode.empty()) {
      ASSERT_EQ(SetUnicodeTable(unicode_.get(), s.Unicode.data(), static_cast<std::int32_t>(s.Unicode.size())),
                static_cast<std::int32_t>(s.Unicode.size()));
      process_->Unicode = unicode_.get();
    }
    process_->CompatFlags = s.CompatFlags;
    process_->HandsKeysOn = HandsKeysOnFor(s.CompatFlags);  // as start-up sets it
    std::strncpy(process_->TargetExePath, s.TargetExe, kExePathMax);
    driver_ = driver;
  }

  win::LRESULT Drive(const Ev& e) {
    // Set anew for each event, because nested events may come from the other window while the
    // outer one did not. It is not put back after a nested event, and the macro's remaining
    // characters are still expected at the focus window.
    W().Foreground = sim::Window(e.OtherThread ? kOtherWindow : kFocus);
    if (driver_ == Driver::HandleKeyEvent) return HandleKeyEvent(*process_, e.Code, e.Vk, e.Flags);
    // On 32-bit Windows both parameters are 32-bit; a key-up's flags are a
    // negative LPARAM.
    return KeyboardHookProc(e.Code, e.Vk, static_cast<win::LPARAM>(static_cast<std::int32_t>(e.Flags)));
  }

  // Takes the record sizes from before the event and describes what was added since. Posts, then
  // beeps, then next-hook calls: the order that Expected produces.
  std::string OutputsSince(std::size_t posts, std::size_t beeps, std::size_t nexts) const {
    std::vector<std::string> parts;
    // The shared block stores the window as a 32-bit number, so it is widened before the
    // comparison with a handle. With NotifyWindow 0 it becomes the null window, and posts to that
    // count as notifications.
    const auto notify = reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(block_.NotifyWindow));
    for (std::size_t i = posts; i < W().Posts.size(); ++i) {
      const sim::Post& p = W().Posts[i];
      // All three conditions are needed. A notification with the wrong message or a nonzero lParam
      // falls through to the raw texts below, which no expected notification equals.
      if (p.Window == notify && p.Message == win::WM_USER && p.LParam == 0) {
        parts.push_back(NotificationName(p.WParam));
      } else if (p.Window == sim::Window(kFocus)) {
        parts.push_back(KeyMessage(p.Message, p.WParam, p.LParam));
      } else {
        // The window is added to the text for posts that went elsewhere. No expected output has
        // this ending, so a message sent to the wrong window fails the step.
        parts.push_back(KeyMessage(p.Message, p.WParam, p.LParam) + " to window " +
                        Hex(reinterpret_cast<std::uintptr_t>(p.Window)));
      }
    }
    for (std::size_t i = beeps; i < W().Beeps.size(); ++i) parts.push_back(Beep(W().Beeps[i]).Text);
    for (std::size_t i = nexts; i < W().NextHookCalls.size(); ++i) {
      const sim::NextHookCall& c = W().NextHookCalls[i];
      parts.push_back(NextHookText(reinterpret_cast<std::uintptr_t>(c.Hook), c.Code, c.WParam, c.LParam));
    }
    return Join(parts);
  }

  // Can be entered again from inside itself: Drive may play a macro whose wait dispatches a nested
  // event, which runs its own RunStep. The record sizes and the copy of the process state are
  // therefore locals, one set per level.
  void RunStep(const std::string& where, const Step& step) {
    const std::size_t posts = W().Posts.size(), beeps = W().Beeps.size(), nexts = W().NextHookCalls.size();
    const TProcess before = *process_;
    const win::LRESULT result = Drive(step.Event);
    EXPECT_EQ(ResultName(result), ResultName(step.Result)) << where;
    EXPECT_EQ(StateName(process_->ComposeState), StateName(step.State)) << where;
    // Relies on the order of the enum: csIdle and csCtrlDown come before csAwaitFirst, the states
    // inside a sequence from there on. A new state has to be placed on the proper side.
    EXPECT_EQ(process_->Composing, step.State >= csAwaitFirst)
        << where << ": Composing must go with " << StateName(process_->ComposeState);
    EXPECT_EQ(OutputsSince(posts, beeps, nexts), Expected(step.Outs)) << where;
    // The pair uses two bytes, and the third must stay zero after every event, including those
    // that store a key.
    EXPECT_EQ(process_->PendingPair[2], 0) << where << ": the pair's third byte";
    // Applies only to the installing process, since in another one such events are handled
    // normally and do change the state. ComposeState is not in the list because the comparison
    // with step.State covers it.
    if (step.Event.OtherThread && process_->HookHandle != nullptr) {
      const TProcess& after = *process_;
      EXPECT_TRUE(after.ShiftDown == before.ShiftDown && after.Composing == before.Composing &&
                  std::memcmp(after.PendingPair, before.PendingPair, sizeof after.PendingPair) == 0 &&
                  after.LastEvent.Code == before.LastEvent.Code && after.LastEvent.Key == before.LastEvent.Key &&
                  after.LastEvent.Flags == before.LastEvent.Flags && after.Playbacks == before.Playbacks)
          << where << ": another thread's event changed this process's state";
    }
  }

  void Run(const Row& row, Driver driver) {
    Prepare(row, driver);
    const std::string name = "row '" + row.Name + "' through " +
                             (driver == Driver::HandleKeyEvent ? "HandleKeyEvent" : "KeyboardHookProc");

    // Nested events: queued at their tick, taken by the macro's pumping, and
    // fed back into the hook from the dispatch.
    std::size_t queued = 0, nestedRun = 0;
    // Called with the simulated millisecond counter while a macro waits. It queues at most one
    // message per call, so the macro's own message pump has to fetch it, as it would a real key.
    W().OnTick = [&](win::DWORD now) {
      if (queued < row.During.size() && now == row.During[queued].Tick) {
        // The counter moves on here, so an entry is queued once even if the same tick is reported
        // again.
        const Ev& e = row.During[queued++].Expect.Event;
        // The message type follows from the flags, and the flags are sign-extended just as Drive
        // does it, so the queued message agrees with the event later given to the hook.
        W().Queue.push_back(sim::Msg(KeyIsUp(e.Flags) ? win::WM_KEYUP : win::WM_KEYDOWN, e.Vk,
                                     static_cast<win::LPARAM>(static_cast<std::int32_t>(e.Flags)),
                                     sim::Window(kFocus)));
      }
    };
    W().OnDispatch = [&](const win::MSG& m) {
      // Other messages that the pump dispatches are no concern of the rows and must not use up an
      // entry of During.
      if (m.message != win::WM_KEYDOWN && m.message != win::WM_KEYUP) return;
      // Guards the index below. In a lambda the failing assertion leaves only the lambda, so the
      // outer event still runs to its end.
      ASSERT_LT(nestedRun, row.During.size()) << name << ": a key message nobody queued";
      // The event comes from the row, not from the message, since a message carries neither the
      // hook code nor OtherThread. The two stay in step because messages are dispatched in the
      // order they were queued.
      const Step& step = row.During[nestedRun].Expect;
      // Counted before the step runs, so a dispatch from within that step would take the next
      // entry and not this one again.
      ++nestedRun;
      RunStep(name + ", nested event " + std::to_string(nestedRun) + " (" + Describe(step.Event) + ")", step);
    };

    // Taken after Prepare and before the first event, so that only changes made by handling events
    // show up in the comparison below.
    const TSharedBlock before = block_;
    for (std::size_t i = 0; i < row.Steps.size(); ++i)
      RunStep(name + ", event " + std::to_string(i + 1) + " (" + Describe(row.Steps[i].Event) + ")", row.Steps[i]);
    // Both callbacks hold references to locals of this call and to the row, so they must be gone
    // before it returns.
    W().OnTick = nullptr;
    W().OnDispatch = nullptr;

    // Catches entries that were never reached, for instance because a macro ended before their
    // tick or did not wait at all.
    EXPECT_EQ(nestedRun, row.During.size()) << name << ": nested events handled";
    EXPECT_EQ(process_->ShiftDown, row.ShiftAfter) << name << ": ShiftDown at the end";
    // The unary plus turns the bytes into ints; without it a failure would print them as
    // characters.
    EXPECT_EQ(+block_.DecimalReplace, +row.DecimalReplaceAfter.value_or(row.Setup.DecimalReplace))
        << name << ": DecimalReplace at the end";
    TSharedBlock expected = before;
    // This is the one field that events may change, and it was checked just above. Copying it over
    // leaves every other byte to be compared with its value from before the steps.
    expected.DecimalReplace = block_.DecimalReplace;
    for (std::size_t i = 0; i < sizeof block_; ++i) {
      if (reinterpret_cast<const std::uint8_t*>(&block_)[i] != reinterpret_cast<const std::uint8_t*>(&expected)[i]) {
        ADD_FAILURE() << name << ": byte " << i << " of the shared block changed";
        // One differing byte is enough to fail the row, and its offset identifies the field.
        // Without the break, an overwritten table would give a failure for each byte.
        break;
      }
    }
  }

  TSharedBlock block_{};
  std::unique_ptr<TUnicodeBlock> unicode_ = std::make_unique<TUnicodeBlock>();
  TProcess own_;
  TProcess* process_ = &own_;
  Driver driver_ = Driver::HandleKeyEvent;
  TProcess saved_;
};

// ---- The tap ----

TEST_F(Compose, CtrlTap) {
  // a e gives Y, A e gives X, A E gives Z, a E gives W.
  const RowSetup table{.Table = "aeYAeXAEZaEW"};
  RunRows({
      {"lone Ctrl tap: both Ctrl events delivered", {}, Tapped({})},
      {"Ctrl with C starts nothing",
       {},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down('C'), 0, csIdle, {}},
           {Up('C'), 0, csIdle, {}},
           {Up(kCtrl), 0, csIdle, {}},
           {Down('A'), 0, csIdle, {}},
       }},
      {"one Ctrl repeat before release starts nothing",
       {},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Repeat(kCtrl), 0, csIdle, {}},
           {Up(kCtrl), 0, csIdle, {}},
       }},
      {"two Ctrl repeats before release start a sequence",
       {},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Repeat(kCtrl), 0, csIdle, {}},
           {Repeat(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
       }},
      {"Shift pressed and released inside the tap: still a tap, first key unshifted",
       table,
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down(kShift), 0, csCtrlDown, {}},
           {Up(kShift), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('E'), 1, csAwaitRelease, {Char('Y'), N(ncComposeEnd)}},
       }},
      // The window got that Shift's press, so it gets its release: taken,
      // the window would hold Shift down after the sequence.
      {"Shift still held after the tap: first key read shifted; its release reaches the window",
       table,
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down(kShift), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up(kShift), 0, csAwaitSecond, {}},
           {Down('E'), 1, csAwaitRelease, {Char('X'), N(ncComposeEnd)}},
           {Up('E'), 0, csIdle, {}},
           {Up('A'), 0, csIdle, {}},
       }},
      {"Shift held from before the tap through both keys: both read shifted",
       table,
       {
           {Down(kShift), 0, csIdle, {}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('E'), 1, csAwaitRelease, {Char('Z'), N(ncComposeEnd)}},
           {Up('E'), 0, csIdle, {}},
       },
       {},
       true},
      {"Shift down inside a sequence sets ShiftDown for the second key",
       table,
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('A'), 1, csAwaitSecond, {}},
           {Down(kShift), 1, csAwaitSecond, {}},
           {Down('E'), 1, csAwaitRelease, {Char('W'), N(ncComposeEnd)}},
       }),
       {},
       true},
  });
}

// ---- The two keys of the pair ----

TEST_F(Compose, PairKeys) {
  const RowSetup acute{.Table = "e'\xE9"};
  // In csAwaitRelease key-downs are swallowed, and the first key-up handled there ends the
  // sequence, whichever key it belongs to. If E is still held, its release ends it and the quote
  // key's release arrives outside. F1 and F2 type no character, so their pair is two zeros and
  // finds the macro keyed by two zero bytes. The keypad decimal contributes the '.' of the layout,
  // not the replacement ','.
  RunRows({
      {"first key released before the second: the window sees only the second key's up",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('E'), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(233), N(ncComposeEnd)}},
           {Up(kQuote), 0, csIdle, {}},
       })},
      {"first key still held: its key-up ends the sequence, the second's comes outside",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kQuote), 1, csAwaitRelease, {Char(233), N(ncComposeEnd)}},
           {Up('E'), 0, csIdle, {}},
           {Up(kQuote), 0, csIdle, {}},
       })},
      {"a first key's auto-repeat is the second key",
       {.Table = "aa\xE4"},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Repeat('A'), 1, csAwaitRelease, {Char(228), N(ncComposeEnd)}},
           {Repeat('A'), 1, csAwaitRelease, {}},
           {Up('A'), 0, csIdle, {}},
       })},
      {"Caps Lock inside a sequence is delivered and changes no state",
       {.Table = "E'\xC9", .CapsLock = true},
       Tapped({
           {Down(kCaps), 0, csAwaitFirst, {}},
           {Up(kCaps), 0, csAwaitFirst, {}},
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kCaps), 0, csAwaitSecond, {}},
           {Up(kCaps), 0, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(0xC9), N(ncComposeEnd)}},
           {Down(kCaps), 0, csAwaitRelease, {}},
           {Up(kCaps), 0, csAwaitRelease, {}},
           {Up(kQuote), 0, csIdle, {}},
       })},
      {"0x30 is the lowest key of a pair",
       {.Table = "0a!"},
       Tapped({
           {Down('0'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('A'), 1, csAwaitRelease, {Char('!'), N(ncComposeEnd)}},
       })},
      {"keys that type nothing still make a pair: 0 0 finds a macro keyed so",
       {.Macros = {{std::string("\0\0", 2), "ok"}}},
       Tapped({
           {Down(kF1), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up(kF1), 1, csAwaitSecond, {}},
           {Down(kF2), 1, csAwaitRelease, Cat(Chars("ok"), {N(ncComposeEnd)})},
           {Up(kF2), 0, csIdle, {}},
       })},
      {"keypad decimal inside a sequence is a key of the pair",
       {.DecimalReplace = 1, .DecimalChar = ',', .Table = ".a!", .NumLock = true},
       Tapped({
           {Down(kDecimal), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up(kDecimal), 1, csAwaitSecond, {}},
           {Down('A'), 1, csAwaitRelease, {Char('!'), N(ncComposeEnd)}},
           {Up('A'), 0, csIdle, {}},
       })},
      {"code 3 then code 0 of one key inside a sequence are two events",
       {.Table = "aa!"},
       Tapped({
           {WithCode(3, Down('A')), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('A'), 1, csAwaitRelease, {Char('!'), N(ncComposeEnd)}},
           {WithCode(3, Up('A')), 0, csIdle, {}},
           {Up('A'), 0, csIdle, {}},
       })},
      {"any code inside a sequence is handled there, never handed on",
       {},
       Tapped({
           {WithCode(-1, Down('A')), 1, csAwaitSecond, {N(ncFirstKey)}},
           {WithCode(3, Down(kSpace)), 0, csIdle, {N(ncComposeEnd)}},
       })},
  });
}

// Key codes come from key messages that any program may post: only the low
// 16 bits are kept for the duplicate test, while the tests on the code itself
// use all 32, and the threshold compare is signed.
TEST_F(Compose, WideKeyCodes) {
  // After 0x10041 the stored key is 0x0041, so A down with the same flags matches and is
  // swallowed. The other way round the stored 0x0041 is compared with the full 0x10041, which
  // differs, and the event becomes the second key. As signed numbers 0x80000041 and 0xFFFFFF5A
  // (-166) lie below 0x30 and so cancel.
  RunRows({
      {"0x10011 is no Ctrl and 0x10010 no Shift outside a sequence",
       {},
       {
           {{0, 0x10011, kDownFlags}, 0, csIdle, {}},
           {{0, 0x10010, kDownFlags}, 0, csIdle, {}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {{0, 0x10011, kUpFlags}, 0, csIdle, {}},
       }},
      {"0x10014 is no Caps Lock and 0x10010 no Shift inside: both are pair keys",
       {},
       Tapped({
           {{0, 0x10014, kDownFlags}, 1, csAwaitSecond, {N(ncFirstKey)}},
           {{0, 0x10010, kDownFlags}, 1, csAwaitRelease, {N(ncComposeEnd)}},
       })},
      {"0x10041 is not A: it types nothing",
       {.Table = "aa!"},
       Tapped({
           {{0, 0x10041, kDownFlags}, 1, csAwaitSecond, {N(ncFirstKey)}},
           {{0, 0x10041, kUpFlags}, 1, csAwaitSecond, {}},
           {Down('A'), 1, csAwaitRelease, {N(ncComposeEnd)}},
       })},
      {"the stored key keeps 16 bits: A down after 0x10041 down is a duplicate",
       {},
       Tapped({
           {{0, 0x10041, kDownFlags}, 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('A'), 1, csAwaitSecond, {}},
           {Repeat('A'), 1, csAwaitRelease, {N(ncComposeEnd)}},
       })},
      {"0x10041 after A is no duplicate: the whole code is compared with the stored 16 bits",
       {},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {{0, 0x10041, kDownFlags}, 1, csAwaitRelease, {N(ncComposeEnd)}},
       })},
      {"negative code 0x80000041 as first key cancels",
       {},
       Tapped({
           {{0, 0x80000041, kDownFlags}, 0, csIdle, {N(ncComposeEnd)}},
       })},
      {"negative code 0xFFFFFF5A as second key cancels",
       {},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {{0, 0xFFFFFF5A, kDownFlags}, 0, csIdle, {N(ncComposeEnd)}},
       })},
  });
}

// ---- Cancelling ----

TEST_F(Compose, Cancel) {
  const RowSetup beep{.BeepFlags = bfBeepOnCancel};
  const RowSetup simpleBeep{.BeepFlags = bfBeepOnCancel, .SimpleBeep = 1};
  // Ctrl pressed inside a sequence is delivered and leaves the state alone; its release or another
  // key then cancels, and the state becomes csIdle, so a new sequence needs a full new tap. A
  // key-up cancels while the first key is awaited, as with an A held since before the tap, but is
  // swallowed once the second key is awaited.
  RunRows({
      {"Space as first key cancels and is delivered",
       {},
       Tapped({
           {Down(kSpace), 0, csIdle, {N(ncComposeEnd)}},
           {Up(kSpace), 0, csIdle, {}},
       })},
      {"Esc as first key cancels with MessageBeep(0)",
       beep,
       Tapped({
           {Down(kEsc), 0, csIdle, {Beep(0), N(ncComposeEnd)}},
           {Up(kEsc), 0, csIdle, {}},
       })},
      {"0x2F as first key cancels with MessageBeep(0xFFFF)",
       simpleBeep,
       Tapped({
           {Down(kHelp), 0, csIdle, {Beep(0xFFFF), N(ncComposeEnd)}},
       })},
      {"Ctrl as first key is delivered and, released alone, cancels and begins no tap",
       {},
       Tapped({
           {Down(kCtrl), 0, csAwaitFirst, {}},
           {Up(kCtrl), 0, csIdle, {N(ncComposeEnd)}},
       })},
      {"Ctrl and a key cancel at the key, which is delivered",
       {},
       Tapped({
           {Down(kCtrl), 0, csAwaitFirst, {}},
           {Down('C'), 0, csIdle, {N(ncComposeEnd)}},
           {Up('C'), 0, csIdle, {}},
           {Up(kCtrl), 0, csIdle, {}},
       })},
      {"Enter as second key cancels after ncFirstKey",
       {},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('A'), 1, csAwaitSecond, {}},
           {Down(kEnter), 0, csIdle, {N(ncComposeEnd)}},
           {Up(kEnter), 0, csIdle, {}},
       })},
      {"Left as second key cancels with a beep; the first key's up then comes outside",
       beep,
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kLeft), 0, csIdle, {Beep(0), N(ncComposeEnd)}},
           {Up('A'), 0, csIdle, {}},
           {Up(kLeft), 0, csIdle, {}},
       })},
      {"Space as second key with only the unresolved beep set: no beep",
       {.BeepFlags = bfBeepOnUnresolved},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kSpace), 0, csIdle, {N(ncComposeEnd)}},
       })},
      {"the key-up of a key held before the tap cancels",
       beep,
       {
           {Down('A'), 0, csIdle, {}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Up('A'), 0, csIdle, {Beep(0), N(ncComposeEnd)}},
       }},
      {"NotifyWindow 0: the notifications still go out, to window 0",
       {.NotifyWindow = 0},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kSpace), 0, csIdle, {N(ncComposeEnd)}},
       })},
  });
}

// ---- Duplicates (the same code, key and flags as the last event handled inside a sequence) ----

TEST_F(Compose, Duplicates) {
  // The remembered event is updated only inside a sequence. In the last row the Space that cancels
  // is remembered, while its release and the Ctrl events that follow are handled outside and leave
  // it in place. The next Space down therefore equals it and is swallowed; the Space up differs in
  // its flags, is handled, and cancels.
  RunRows({
      {"an event repeated exactly inside a sequence is swallowed and does nothing",
       {},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('A'), 1, csAwaitSecond, {}},
           {Up('A'), 1, csAwaitSecond, {}},
           {Up('A'), 1, csAwaitSecond, {}},
           {Down('B'), 1, csAwaitRelease, {N(ncComposeEnd)}},
           {Up('B'), 0, csIdle, {}},
       })},
      {"a repeated Caps Lock down is swallowed",
       {},
       Tapped({
           {Down(kCaps), 0, csAwaitFirst, {}},
           {Down(kCaps), 1, csAwaitFirst, {}},
           {Up(kCaps), 0, csAwaitFirst, {}},
       })},
      {"a key-up repeated after the sequence ended belongs to the outside",
       {},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csAwaitRelease, {N(ncComposeEnd)}},
           {Up('B'), 0, csIdle, {}},
           {Up('B'), 0, csIdle, {}},
       })},
      {"the Space that cancelled one sequence, pressed again after the next tap, is swallowed; its up cancels",
       {.BeepFlags = bfBeepOnCancel},
       Tapped({
           {Down(kSpace), 0, csIdle, {Beep(0), N(ncComposeEnd)}},
           {Up(kSpace), 0, csIdle, {}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Down(kSpace), 1, csAwaitFirst, {}},
           {Up(kSpace), 0, csIdle, {Beep(0), N(ncComposeEnd)}},
       })},
  });
}

// ---- Hook codes other than 0 outside a sequence ----

TEST_F(Compose, OtherCodesOutsideGoToTheNextHook) {
  // Outside a sequence only code 0 is acted on. With code 3 the letter C does not break the tap
  // and the Ctrl release does not complete it, so the state is still csCtrlDown when the real
  // release comes.
  RunRows({
      {"code 3 Ctrl, Shift and a letter go to the next hook and change nothing",
       {},
       {
           {WithCode(3, Down(kCtrl)), kNextHookResult, csIdle, {Next(WithCode(3, Down(kCtrl)))}},
           {WithCode(3, Up(kCtrl)), kNextHookResult, csIdle, {Next(WithCode(3, Up(kCtrl)))}},
           {WithCode(3, Down(kShift)), kNextHookResult, csIdle, {Next(WithCode(3, Down(kShift)))}},
           {WithCode(-1, Down('A')), kNextHookResult, csIdle, {Next(WithCode(-1, Down('A')))}},
       }},
      {"code 3 events inside a tap do not break it",
       {},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {WithCode(3, Down('C')), kNextHookResult, csCtrlDown, {Next(WithCode(3, Down('C')))}},
           {WithCode(3, Up(kCtrl)), kNextHookResult, csCtrlDown, {Next(WithCode(3, Up(kCtrl)))}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
       }},
      {"code 3 Shift up leaves ShiftDown as it was",
       {},
       {
           {Down(kShift), 0, csIdle, {}},
           {WithCode(3, Up(kShift)), kNextHookResult, csIdle, {Next(WithCode(3, Up(kShift)))}},
       },
       {},
       true},
      {"code 3 keypad decimal goes to the next hook even with the replacement on",
       {.DecimalReplace = 1, .DecimalChar = ','},
       {
           {WithCode(3, Down(kDecimal)), kNextHookResult, csIdle, {Next(WithCode(3, Down(kDecimal)))}},
           {Down(kDecimal), 1, csIdle, {KeyDown(',', 1), Char(',')}},
       }},
  });
}

// ---- Keypad decimal replacement ----

TEST_F(Compose, KeypadDecimal) {
  const RowSetup comma{.DecimalReplace = 1, .DecimalChar = ','};
  // The character's own code serves as the key of the WM_KEYDOWN posted before it, so ',' gives
  // key 0x2C. That is left out where the key would do something itself: '.' is 0x2E, the code of
  // the Delete key, and 13 is Enter. The replaced key-down returns 1 before the tap logic sees it,
  // which is why a tap around it survives.
  RunRows({
      {"replacement on: the key-down becomes WM_KEYDOWN and the character; the key-up is delivered",
       comma,
       {
           {Down(kDecimal), 1, csIdle, {KeyDown(',', 1), Char(',')}},
           {Repeat(kDecimal), 1, csIdle, {KeyDown(',', 1), Char(',')}},
           {Up(kDecimal), 0, csIdle, {}},
       }},
      {"replacement on: the keypad decimal inside a Ctrl tap leaves the tap alone",
       comma,
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down(kDecimal), 1, csCtrlDown, {KeyDown(',', 1), Char(',')}},
           {Up(kDecimal), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
       }},
      {"replacement off: the keypad decimal is delivered and ends a tap",
       {.DecimalChar = ','},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down(kDecimal), 0, csIdle, {}},
           {Up(kDecimal), 0, csIdle, {}},
           {Up(kCtrl), 0, csIdle, {}},
       }},
      {"any nonzero DecimalReplace replaces, with a character above 127",
       {.DecimalReplace = 2, .DecimalChar = 0xB7},
       {
           {Down(kDecimal), 1, csIdle, {KeyDown(0xB7, 1), Char(0xB7)}},
       }},
      {"a control character with cfControlsAsKeys: SendChar posts it as a key press, and no key-down of Enter "
       "comes before it",
       {.DecimalReplace = 1, .DecimalChar = 13, .CompatFlags = cfControlsAsKeys},
       {
           {Down(kDecimal), 1, csIdle, {KeyDown(13, 1), KeyUp(13, 0xC0000001)}},
       }},
      {"a character whose code is a key that acts on the text: the character alone",
       {.DecimalReplace = 1, .DecimalChar = '.'},
       {
           {Down(kDecimal), 1, csIdle, {Char('.')}},
       }},
  });
}

// Key messages with the flags the library posts with (repeat count 1, no
// scan code) come back through the hook when a program takes them from its
// queue; they go on as if the hook were not there.
Ev Posted(std::uint32_t vk, bool up = false) { return {0, vk, up ? 0xC0000001u : 0x00000001u}; }

// The expected result is 0 with no output and an unchanged state, wherever in a gesture the key
// arrives. It is not remembered for the duplicate test either: a posted A may come just before a
// typed one.
TEST_F(Compose, KeysThatTheLibraryPostedPassAndMoveNothing) {
  const RowSetup macro{.Macros = {{"ab", "ok"}}};
  // The last row shows which check comes first. With code 3 a posted key outside a sequence still
  // goes to the next hook and returns 77, while inside one it is delivered with 0.
  RunRowsThroughTheHook({
      {"a posted Ctrl tap starts no sequence",
       {},
       {
           {Posted(kCtrl), 0, csIdle, {}},
           {Posted(kCtrl, true), 0, csIdle, {}},
           {Down('A'), 0, csIdle, {}},
       }},
      {"a posted key neither breaks a tap nor cancels a sequence",
       {},
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Posted(kEnter), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Posted(kEnter), 0, csAwaitFirst, {}},
           {Posted(kEnter, true), 0, csAwaitFirst, {}},
       }},
      {"posted keys are no keys of the pair, and a posted key-up ends no sequence",
       macro,
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Posted('A'), 0, csAwaitFirst, {}},
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Posted('B'), 0, csAwaitSecond, {}},
           {Down('B'), 1, csAwaitRelease, {Char('o'), Char('k'), N(ncComposeEnd)}},
           {Posted('B', true), 0, csAwaitRelease, {}},
           {Up('B'), 0, csIdle, {}},
       }},
      {"a posted Shift leaves ShiftDown alone",
       {},
       {
           {Posted(kShift), 0, csIdle, {}},
       }},
      {"a posted keypad decimal key is not replaced",
       {.DecimalReplace = 1, .DecimalChar = ','},
       {
           {Posted(kDecimal), 0, csIdle, {}},
       }},
      {"with a code other than 0 a posted key goes to the next hook outside a sequence, and is delivered inside",
       {},
       {
           {WithCode(3, Posted(kCtrl)), kNextHookResult, csIdle, {Next(WithCode(3, Posted(kCtrl)))}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           {WithCode(3, Posted('A')), 0, csAwaitFirst, {}},
       }},
  });
}

// ---- Resolving the pair ----

// A tap, then the two keys, each pressed and released, with Shift held for
// those that want it. Shift is released outside the sequence at the end.
std::vector<Step> Typed(std::uint32_t first, bool shift1, std::uint32_t second, bool shift2, std::vector<Out> outs) {
  // Builds the whole gesture. Typed('D', true, 'D', false, outs) gives Ctrl down and up, Shift
  // down, D down, Shift up, D up, D down, D up.
  std::vector<Step> steps;
  if (shift1) steps.push_back({Down(kShift), 1, csAwaitFirst, {}});
  steps.push_back({Down(first), 1, csAwaitSecond, {N(ncFirstKey)}});
  // Shift changes only if the two keys want it differently, and it does so while the first key is
  // still down. Inside a sequence these Shift events are swallowed, hence the result 1.
  if (shift2 != shift1) steps.push_back({shift2 ? Down(kShift) : Up(kShift), 1, csAwaitSecond, {}});
  // Needed when both keys are the same and Shift does not change: a second key-down straight after
  // the first would equal the remembered event and be swallowed as a duplicate.
  steps.push_back({Up(first), 1, csAwaitSecond, {}});
  steps.push_back({Down(second), 1, csAwaitRelease, std::move(outs)});
  steps.push_back({Up(second), 0, csIdle, {}});
  // If only the first key was shifted, Shift has been released already. Either way it ends up
  // released, so rows built here can leave ShiftAfter false.
  if (shift2) steps.push_back({Up(kShift), 0, csIdle, {}});
  return Tapped(steps);
}

std::vector<Step> Typed(std::uint32_t first, std::uint32_t second, std::vector<Out> outs) {
  return Typed(first, false, second, false, std::move(outs));
}

TEST_F(Compose, Commands) {
  const std::vector<Out> toggled = {N(ncDecimalToggled), N(ncComposeEnd)};
  RunRows({
      {"D D switches the decimal replacement on", {}, Typed('D', true, 'D', true, toggled), {}, false, 1},
      {"d d switches it", {}, Typed('D', false, 'D', false, toggled), {}, false, 1},
      {"D d switches it", {}, Typed('D', true, 'D', false, toggled), {}, false, 1},
      {"d D switches it", {}, Typed('D', false, 'D', true, toggled), {}, false, 1},
      {"d d switches it off again", {.DecimalReplace = 1}, Typed('D', 'D', toggled), {}, false, 0},
      {"d d inverts bit 0 only", {.DecimalReplace = 2}, Typed('D', 'D', toggled), {}, false, 3},
      {"a table entry for d d wins over the command",
       {.Table = "dd#"},
       Typed('D', 'D', {Char('#'), N(ncComposeEnd)})},
      {"a table entry found through IgnoreCase wins too",
       {.IgnoreCase = 1, .Table = "DD#"},
       Typed('D', 'D', {Char('#'), N(ncComposeEnd)})},
      {"H H", {}, Typed('H', true, 'H', true, {N(ncCommandHH), N(ncComposeEnd)})},
      {"h H", {}, Typed('H', false, 'H', true, {N(ncCommandHH), N(ncComposeEnd)})},
      {"I I types the program's name and CompatFlags, and posts only ncComposeEnd",
       {.TargetExe = "C:\\Apps\\Notepad.exe", .CompatFlags = 3},
       Typed('I', 'I', Cat(Chars("Notepad.exe=3"), {N(ncComposeEnd)}))},
      {"m m", {}, Typed('M', 'M', {N(ncCommandMM), N(ncComposeEnd)})},
      {"a command wins over a macro with its key",
       {.Macros = {{"mm", "zz"}}},
       Typed('M', 'M', {N(ncCommandMM), N(ncComposeEnd)})},
      {"D then H is no command", {.BeepFlags = bfBeepOnUnresolved}, Typed('D', 'H', {Beep(0), N(ncComposeEnd)})},
  });
}

TEST_F(Compose, Resolve) {
  // Q Z matches neither table, command nor macro, so it shows what happens at the end of the
  // search. The last row sets all the beep bits except the one for unresolved pairs, which proves
  // that no other bit can cause that beep.
  RunRows({
      {"a table pair gives WM_CHAR 233", {.Table = "e'\xE9"}, Typed('E', kQuote, {Char(233), N(ncComposeEnd)})},
      {"a macro plays when neither the table nor a command takes the pair",
       {.BeepFlags = bfBeepOnUnresolved, .Macros = {{"qw", "ok"}}},
       Typed('Q', 'W', Cat(Chars("ok"), {N(ncComposeEnd)}))},
      {"unresolved with bfBeepOnUnresolved: MessageBeep(0)",
       {.BeepFlags = bfBeepOnUnresolved},
       Typed('Q', 'Z', {Beep(0), N(ncComposeEnd)})},
      {"unresolved with bfBeepOnUnresolved and SimpleBeep: MessageBeep(0xFFFF)",
       {.BeepFlags = bfBeepOnUnresolved, .SimpleBeep = 1},
       Typed('Q', 'Z', {Beep(0xFFFF), N(ncComposeEnd)})},
      {"unresolved with every other beep bit set: no beep",
       {.BeepFlags = ~bfBeepOnUnresolved, .SimpleBeep = 1},
       Typed('Q', 'Z', {N(ncComposeEnd)})},
  });
}

// ---- The hook entered again while a macro waits ----

// A pause of 500 ms (no per-step delay, then the pause), then 'x'.
const std::string kPausingMacro = std::string("\x01\x00\x01\x05", 4) + "x";

TEST_F(Compose, NestedDuringAMacroWait) {
  // A, then B plays a macro that waits 500 ms, which leaves room for the nested events at ticks 10
  // to 50. Its 'x' is posted after the wait, and so after whatever the nested events posted.
  const RowSetup pausing{.Macros = {{"ab", kPausingMacro}}};
  const RowSetup pausingBeep{.BeepFlags = bfBeepOnCancel, .Macros = {{"ab", kPausingMacro}}};
  // The outer key-down returns 1 whatever happens during the wait, and it posts its ncComposeEnd
  // even if a nested key-up has already ended the sequence. It does not set the state on the way
  // out, however: in the third row the nested Ctrl tap leaves csAwaitFirst, and the next two keys,
  // E and A, form a new pair.
  RunRows({
      {"a nested key-down is swallowed, a nested key-up ends the sequence, the next is outside",
       pausing,
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('A'), 1, csAwaitSecond, {}},
           {Down('B'), 1, csIdle, {Char('x'), N(ncComposeEnd)}},
       }),
       {
           {10, {Down('B'), 1, csAwaitRelease, {}}},  // the outer event itself: a duplicate
           {20, {Down('C'), 1, csAwaitRelease, {}}},
           {30, {Up('C'), 0, csIdle, {}}},
           {40, {Down('D'), 0, csIdle, {}}},
           {50, {Up('D'), 0, csIdle, {}}},
       }},
      {"a nested cancel leaves the outer result alone",
       pausingBeep,
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csIdle,
            {N(ncComposeStart), Beep(0), N(ncComposeEnd), Char('x'), N(ncComposeEnd)}},
       }),
       {
           {10, {Up('A'), 0, csIdle, {}}},
           {20, {Down(kCtrl), 0, csCtrlDown, {}}},
           {30, {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}}},
           {40, {Down(kSpace), 0, csIdle, {Beep(0), N(ncComposeEnd)}}},
           {50, {Up(kSpace), 0, csIdle, {}}},
       }},
      {"a sequence begun by nested events stays open after the macro",
       {.Table = "ea!", .Macros = {{"ab", kPausingMacro}}},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csAwaitFirst, {N(ncComposeStart), Char('x'), N(ncComposeEnd)}},
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('A'), 1, csAwaitRelease, {Char('!'), N(ncComposeEnd)}},
       }),
       {
           {10, {Up('A'), 0, csIdle, {}}},
           {20, {Down(kCtrl), 0, csCtrlDown, {}}},
           {30, {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}}},
       }},
  });
}

// ---- A key pressed before the sequence's last key is released ----

// A fast typist presses the next key while the last key of a sequence is
// still down. That press ends the sequence, as a release would, and reaches
// its window as typed, Shift's for a capital too; only the last key's own
// repeats stay swallowed, a held Shift's, and every key pressed while a
// macro plays.
TEST_F(Compose, AKeyPressedBeforeTheLastIsReleased) {
  const RowSetup acute{.Table = "e'\xE9" "e\"\xEB"};
  TUnicodeEntry abc{'a', 'b', 'c', 0, 0x2460 | kLongerSequenceMark};
  RunRows({
      {"after a pair: the next key types, the last key's release comes outside",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('E'), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(233), N(ncComposeEnd)}},
           {Down('R'), 0, csIdle, {}},
           {Up(kQuote), 0, csIdle, {}},
           {Up('R'), 0, csIdle, {}},
       })},
      {"the last key's repeats stay swallowed, after Shift's release too, until another key",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kShift), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(235), N(ncComposeEnd)}},
           {Repeat(kQuote), 1, csAwaitRelease, {}},
           {Up(kShift), 1, csAwaitRelease, {}},
           {Repeat(kQuote), 1, csAwaitRelease, {}},
           {Down('R'), 0, csIdle, {}},
           {Repeat(kQuote), 0, csIdle, {}},
       })},
      {"Shift pressed anew before the last key is up: the sequence ends, the capital's Shift reaches its window",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Up('E'), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(233), N(ncComposeEnd)}},
           {Down(kShift), 0, csIdle, {}},
           {Down('T'), 0, csIdle, {}},
           {Up(kQuote), 0, csIdle, {}},
           {Up('T'), 0, csIdle, {}},
           {Up(kShift), 0, csIdle, {}},
       })},
      {"the Shift of a shifted last key, let go and pressed again for a capital",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kShift), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(235), N(ncComposeEnd)}},
           {Up(kShift), 1, csAwaitRelease, {}},
           {Down(kShift), 0, csIdle, {}},
           {Down('N'), 0, csIdle, {}},
           {Up(kShift), 0, csIdle, {}},
       })},
      {"a rolled Ctrl is outside a sequence: it begins a tap",
       acute,
       Tapped({
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kQuote), 1, csAwaitRelease, {Char(233), N(ncComposeEnd)}},
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Up(kQuote), 0, csIdle, {}},
       })},
      {"after a three-key sequence",
       {.Unicode = {abc}},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csAwaitMore, {}},
           {Down('C'), 1, csAwaitRelease, {{0, KeyMessage(win::WM_CHAR, 0x2460, 1)}, N(ncComposeEnd)}},
           {Repeat('C'), 1, csAwaitRelease, {}},
           {Down('R'), 0, csIdle, {}},
           {Up('C'), 0, csIdle, {}},
       })},
      {"after a code point's Space",
       {},
       Tapped({
           {Down('0'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('X'), 1, csAwaitDigit, {}},
           {Down('4'), 1, csAwaitDigit, {}},
           {Down('1'), 1, csAwaitDigit, {}},
           {Down(kSpace), 1, csAwaitRelease, {Char('A'), N(ncComposeEnd)}},
           {Repeat(kSpace), 1, csAwaitRelease, {}},
           {Down('R'), 0, csIdle, {}},
           {Up(kSpace), 0, csIdle, {}},
       })},
      {"while a macro plays every key stays swallowed; after it, the next key types",
       {.Macros = {{"ab", kPausingMacro}}},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csAwaitRelease, {Char('x'), N(ncComposeEnd)}},
           {Down('R'), 0, csIdle, {}},
           {Up('B'), 0, csIdle, {}},
       }),
       {
           {10, {Down('C'), 1, csAwaitRelease, {}}},
       }},
  });
}

// ---- Another thread's keys in the process that installed the hook ----

// Handed on, and nothing else: the result is the next hook's, the state stays.
Step Passed(Ev e, TComposeState state) { return {Other(e), kNextHookResult, state, {Next(Other(e))}}; }

// Two things must hold together: HookHandle is set and the foreground window belongs to another
// thread. The event then goes to the next hook, with its own code, before any other handling.
TEST_F(Compose, AnotherThreadsKeysInTheInstallingProcess) {
  const RowSetup table{.BeepFlags = bfBeepOnCancel | bfBeepOnUnresolved, .Table = "e'\xe9"};
  // Other keys are placed where taking them would show: the foreign E just before this thread's
  // own E would make that one a second key or a duplicate. In the macro row the two next-hook
  // calls happen during the wait, before the 'x', but stand after the posts because outputs are
  // compared grouped by kind.
  RunRows({
      {"in every state, interleaved with this thread's own gesture",
       table,
       {
           Passed(Down(kCtrl), csIdle),
           Passed(Up(kCtrl), csIdle),
           {Down(kCtrl), 0, csCtrlDown, {}},
           Passed(Down('A'), csCtrlDown),
           Passed(Up('A'), csCtrlDown),
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
           Passed(Down(kSpace), csAwaitFirst),
           Passed(Up('X'), csAwaitFirst),
           Passed(Down('E'), csAwaitFirst),
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           Passed(Down('E'), csAwaitSecond),
           Passed(Down(kEsc), csAwaitSecond),
           Passed(Down(kQuote), csAwaitSecond),
           Passed(WithCode(3, Down('Q')), csAwaitSecond),
           {Up('E'), 1, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(0xE9), N(ncComposeEnd)}},
           Passed(Down('Z'), csAwaitRelease),
           Passed(Up(kQuote), csAwaitRelease),
           {Up(kQuote), 0, csIdle, {}},
       }},
      {"a command pair typed over there does nothing here",
       {},
       Tapped({
           Passed(Down('D'), csAwaitFirst),
           Passed(Down('D'), csAwaitFirst),
           Passed(Down('H'), csAwaitFirst),
           {Down(kEnter), 0, csIdle, {N(ncComposeEnd)}},
       })},
      {"Shift over there leaves this thread's Shift alone",
       table,
       {
           Passed(Down(kShift), csIdle),
           {Down(kShift), 0, csIdle, {}},
           Passed(Up(kShift), csIdle),
       },
       {},
       true},
      {"the keypad decimal key over there is not replaced",
       {.DecimalReplace = 1, .DecimalChar = ','},
       {
           Passed(Down(kDecimal), csIdle),
           Passed(Up(kDecimal), csIdle),
           {Down(kDecimal), 1, csIdle, {KeyDown(',', 1), Char(',')}},
           Passed(Down(kDecimal), csIdle),
           {Up(kDecimal), 0, csIdle, {}},
       }},
      {"during a macro's wait",
       {.Macros = {{"ab", kPausingMacro}}},
       Tapped({
           {Down('A'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down('B'), 1, csAwaitRelease,
            {Char('x'), N(ncComposeEnd), Next(Other(Down('C'))), Next(Other(Up('C')))}},
       }),
       {
           {10, Passed(Down('C'), csAwaitRelease)},
           {20, Passed(Up('C'), csAwaitRelease)},
       }},
      {"in any other process the foreground window's thread does not matter",
       {.Table = "e'\xe9", .Installer = false},
       {
           {Other(Down(kCtrl)), 0, csCtrlDown, {}},
           {Other(Up(kCtrl)), 0, csAwaitFirst, {N(ncComposeStart)}},
           {Other(Down('E')), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Other(Down(kQuote)), 1, csAwaitRelease, {Char(0xE9), N(ncComposeEnd)}},
           {Other(Up(kQuote)), 0, csIdle, {}},
       }},
  });
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

// The code lies above 0x30, so without a rule of its own such an event would count as a key of the
// pair.
constexpr std::uint32_t kPacket = 0xE7;

// SendInput with KEYEVENTF_UNICODE makes VK_PACKET events; the controlling
// program's low-level path types so into the windows it serves.
TEST_F(Compose, TypedCharactersPassUntouched) {
  const RowSetup table{.BeepFlags = bfBeepOnCancel, .Table = "e'\xe9"};
  // The key-up in csAwaitRelease does not end the sequence; that is left to the release of the
  // quote key. Likewise the key-down after E is not taken as the second key, so e and the
  // apostrophe still resolve to 0xE9.
  RunRows({
      {"between the two Ctrl events the tap still counts",
       table,
       {
           {Down(kCtrl), 0, csCtrlDown, {}},
           {Down(kPacket), 0, csCtrlDown, {}},
           {Up(kPacket), 0, csCtrlDown, {}},
           {Up(kCtrl), 0, csAwaitFirst, {N(ncComposeStart)}},
       }},
      {"inside a sequence: neither a key of the pair nor a cancel, nor a duplicate",
       table,
       Tapped({
           {Down(kPacket), 0, csAwaitFirst, {}},
           {Up(kPacket), 0, csAwaitFirst, {}},
           {Down('E'), 1, csAwaitSecond, {N(ncFirstKey)}},
           {Down(kPacket), 0, csAwaitSecond, {}},
           {Down(kQuote), 1, csAwaitRelease, {Char(0xE9), N(ncComposeEnd)}},
           {Up(kPacket), 0, csAwaitRelease, {}},
           {Up(kQuote), 0, csIdle, {}},
       })},
  });
}

TEST_F(Compose, AProgramWhereTheControllerTypesOrKeyloomIsOffGetsEveryKeyHandedOn) {
  // Expects the event at the next hook unchanged, the result 77, and a state that stays csIdle.
  auto on = [](Ev e) { return Step{e, kNextHookResult, csIdle, {Next(e)}}; };
  // Chosen so that each part would have an effect if it were handled: the Ctrl tap with E and the
  // quote key would give 0xE9, the keypad decimal would become a comma, and Shift would set
  // ShiftDown, which the row expects to be false at the end.
  const std::vector<Step> keys = {on(Down(kCtrl)),    on(Up(kCtrl)),    on(Down('E')),
                                  on(Up('E')),        on(Down(kQuote)), on(Up(kQuote)),
                                  on(Down(kDecimal)), on(Up(kDecimal)), on(Down(kShift)),
                                  on(WithCode(3, Down('D')))};
  // Either flag is enough to have the keys handed on, alone or combined. cfControlsAsKeys has no
  // part in it: the keypad decimal row that sets it alone still gets its key replaced.
  for (std::int32_t flags : {cfControllerTypes | cfControlsAsKeys, cfKeyloomOff, cfKeyloomOff | cfControllerTypes}) {
    const RowSetup listed{.DecimalReplace = 1, .DecimalChar = ',', .Table = "e'\xe9", .CompatFlags = flags};
    // The row has the same name on each pass, so the flags are added to any failure to tell the
    // passes apart.
    SCOPED_TRACE(flags);
    RunRows({{"a gesture, the keypad decimal key and Shift", listed, keys}});
  }
}

}  // namespace
}  // namespace kl
