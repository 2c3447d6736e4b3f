// The keyboard hook fed any stream of events (any code, any 32-bit wParam
// and lParam) over any 11520-byte shared block, with the block rewritten
// between events and during macro waits as another program would, and every
// call held to the rule tables (tests/fuzz/reference.h).
//
// The program the library runs in is modelled as one thread whose window has
// the focus: what the library posts to that window lands in the thread's
// queue, and, when the input asks for it, key messages taken from the queue
// pass through the hook again, as Windows does for posted key messages. They
// are taken either by the program's own loop after each event or by the
// library itself while a macro waits, where the hook is entered again inside
// the call in progress.
//
// Input: a header, the events, then the block.
//   0-1  length E of the events (little-endian)
//   2    fill byte: the block's bytes that the input leaves are this byte
//   3-6  CompatFlags
//   7    the simulated counter's step: 50 + 20 x this byte milliseconds a read
//   8    bit 0 Num Lock on, bit 1 Caps Lock on, bit 2 posted key messages pass the hook,
//        bit 3 the program is one the hook loaded the library into (no hook
//        handle: the hook procedure answers ordinary keys itself), not the
//        one that installed the hook
//   then E bytes of events, then up to 11520 bytes of the block.
// One event: a tag byte, then what the tag asks for.
//   bits 0-1 code:   0 and 3: 0; 1: 3 (HC_NOREMOVE); 2: any, 4 bytes
//   bits 2-3 wParam: 0: one byte; 1: any, 4 bytes; 2: Ctrl; 3: Shift
//   bits 4-5 lParam: 0: a press; 1: a release; 2: any, 4 bytes; 3: a repeat
//                    (the first, second and last with a keyboard's scan code)
//   bits 6-7 extra:  0: none; 1: the event is queued, to arrive during the
//                    next wait (or the program's next look at its queue);
//                    2: first write one byte of the block (offset 2 bytes,
//                    value 1 byte); 3: one more byte s, by s mod 4: toggle Num
//                    Lock, toggle Caps Lock, write one byte of the block at the
//                    next read of the counter (3 bytes as in 2), queue a WM_QUIT.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/hook.h"
#include "engine/macros.h"
#include "platform/sim/sim.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference.h"

using namespace kl;

namespace {

constexpr std::uintptr_t kFocusId = 0x51;
constexpr std::uintptr_t kHookId = 0x5150;
constexpr win::LRESULT kNextHookResult = 0x4E;
constexpr int kMaxCalls = 3000;  // no more input events are taken past this many calls
constexpr int kMaxDepth = 32;     // deeper than any playback may nest
// One event's hook calls nest only to take the key messages that its macro
// plays posted (a press and a release at most per step) and the few that a
// queued event or another outcome adds; a stream beyond that never ends.
constexpr int kMaxNestedCalls = kMaxPlaysPerKeystroke * 2 * static_cast<int>(kMacroTextMax) + 64;
constexpr char kExePath[] = "C:\\APPS\\WRITER.EXE";

struct TPatch {
  std::uint16_t Offset;
  std::uint8_t Value;
};

// The counts one call made, its nested calls' included.
struct TFrame {
  int Id;
  std::size_t ChildBeeps = 0;
  std::size_t ChildHandedOn = 0;
  int Children = 0;
};

// The block and what it should hold, each exactly the block's size, made
// once for all inputs: fresh ones for every input cost the allocator new
// pages each time, and each input fills them whole anyway.
std::uint8_t* BufferOfBlockSize(int which) {
  static const std::unique_ptr<std::uint8_t[]> buffers[2] = {std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize),
                                                             std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize)};
  return buffers[which].get();
}

struct TRun {
  std::uint8_t* BlockBytes = BufferOfBlockSize(0);
  TSharedBlock* Block = nullptr;
  std::uint8_t* Expected = BufferOfBlockSize(1);  // the block as only the fuzzer's writes leave it
  ref::TWorld World;
  bool PostedKeysHooked = false;
  win::HHOOK HookHandle = nullptr;  // the process's: the installing process's hook, or none
  std::vector<TFrame> Frames;  // the hook calls in progress, innermost last
  std::vector<int> PostOwner;  // which call made each post; 0: none
  int NextId = 1;
  int Calls = 0;
  int NestedCalls = 0;  // calls since the last one the program made itself
  int Plays = 0;        // macro plays the rules gave since then
  int PatchesFired = 0;
  std::deque<TPatch> TickPatches;
  bool Quit = false;
  bool Trace = std::getenv("KEYLOOM_FUZZ_TRACE") != nullptr;  // each hook call on stderr
};

TRun* gRun = nullptr;

const char* StateName(std::uint8_t s) {
  static const char* names[] = {"csIdle",         "csCtrlDown",  "csAwaitFirst", "csAwaitSecond",
                                "csAwaitRelease", "csAwaitMore", "csAwaitDigit"};
  return s < 7 ? names[s] : "no state";
}

bool IsKeyMessage(win::UINT m) { return m == win::WM_KEYDOWN || m == win::WM_KEYUP; }

void Write(TRun& run, std::uint16_t offset, std::uint8_t value) {
  offset %= kBlockSize;
  run.BlockBytes[offset] = value;
  run.Expected[offset] = value;
}

void Report(std::int32_t code, std::uint32_t vk, std::uint32_t flags, const ref::TMachine& before,
            const std::vector<sim::Post>& want, const std::vector<sim::Post>& got) {
  std::fprintf(stderr, "event code %d wParam 0x%X lParam 0x%08X in %s\n", code, vk, flags, StateName(before.State));
  std::fprintf(stderr, "  the rules post:\n");
  for (const auto& p : want) std::fprintf(stderr, "    %s\n", sim::Describe(p).c_str());
  std::fprintf(stderr, "  the library posted:\n");
  for (const auto& p : got) std::fprintf(stderr, "    %s\n", sim::Describe(p).c_str());
}

win::LRESULT Hook(std::int32_t code, std::uint32_t vk, std::uint32_t flags);

void OnPost(const sim::Post& post) {
  TRun& run = *gRun;
  run.PostOwner.push_back(run.Frames.empty() ? 0 : run.Frames.back().Id);
  if (run.PostedKeysHooked && post.Window == sim::Window(kFocusId) &&
      (IsKeyMessage(post.Message) || post.Message == win::WM_CHAR)) {
    sim::W().Queue.push_back(sim::Msg(post.Message, post.WParam, post.LParam, post.Window));
  }
}

// A key message taken from the queue while the library pumps.
void OnDispatch(const win::MSG& msg) {
  if (IsKeyMessage(msg.message)) Hook(0, static_cast<std::uint32_t>(msg.wParam), static_cast<std::uint32_t>(msg.lParam));
}

void OnTick(win::DWORD) {
  TRun& run = *gRun;
  if (run.TickPatches.empty()) return;
  Write(run, run.TickPatches.front().Offset, run.TickPatches.front().Value);
  run.TickPatches.pop_front();
  ++run.PatchesFired;
}

// One hook call, checked against the rules.
win::LRESULT Hook(std::int32_t code, std::uint32_t vk, std::uint32_t flags) {
  TRun& run = *gRun;
  sim::World& w = sim::W();
  TProcess& process = ThisProcess();
  ++run.Calls;
  KL_CHECK(run.Frames.size() < kMaxDepth, "the hook was entered again and again inside itself without end");
  if (run.Frames.empty()) run.NestedCalls = run.Plays = 0;
  KL_CHECK(++run.NestedCalls < kMaxNestedCalls, "one event kept the library pumping messages without end");

  const ref::TMachine before = ref::MachineOf(process);
  if (run.Trace)
    std::fprintf(stderr, "%*scode %d wParam 0x%X lParam 0x%08X in %s\n", 2 * static_cast<int>(run.Frames.size()), "",
                 code, vk, flags, StateName(before.State));
  // The rules read the block before the call, as the library finds it: no
  // copy of it is needed, and none is made (it was most of the target's time).
  run.World.MacrosBlocked = process.Playbacks >= kMaxNestedPlaybacks || run.Plays >= kMaxPlaysPerKeystroke;
  run.World.Playing = process.Playbacks != 0;
  const ref::TStep want = ref::HookCall(*run.Block, before, run.World, code, vk, flags);
  if (want.Outcome == ref::TOutcome::Macro) ++run.Plays;
  const std::size_t posts0 = w.Posts.size(), beeps0 = w.Beeps.size(), handedOn0 = w.NextHookCalls.size();
  const int patches0 = run.PatchesFired;

  if (!run.Frames.empty()) ++run.Frames.back().Children;
  run.Frames.push_back({run.NextId++});
  // On 32-bit Windows both parameters are 32-bit words.
  const win::LRESULT result = KeyboardHookProc(code, static_cast<win::WPARAM>(vk),
                                               static_cast<win::LPARAM>(static_cast<std::int32_t>(flags)));
  const TFrame frame = run.Frames.back();
  run.Frames.pop_back();
  const std::size_t beeps = w.Beeps.size() - beeps0, handedOn = w.NextHookCalls.size() - handedOn0;
  if (!run.Frames.empty()) {
    run.Frames.back().ChildBeeps += beeps;
    run.Frames.back().ChildHandedOn += handedOn;
  }

  if (run.Frames.empty()) KL_CHECK(process.Playbacks == 0, "a playback still counts as playing after the hook returned");

  // The machine's own variables stay consistent whatever happened.
  KL_CHECK(process.ComposeState <= csAwaitDigit, "ComposeState holds no state");
  KL_CHECK(process.Composing == (process.ComposeState >= csAwaitFirst), "Composing is not true exactly inside a sequence");
  KL_CHECK(process.PendingPair[2] == 0, "the third byte of PendingPair is not zero");
  if (before.Composing && !want.HandedOn) KL_CHECK(result == 0 || result == 1, "inside a sequence the hook answered neither 0 nor 1");

  // Its own posts, beeps and hand-ons, against the rules. NotifyWindow may
  // have been rewritten during a wait: a notification goes to the window the
  // block names at the moment it is posted.
  const bool rewritten = run.PatchesFired != patches0;
  auto same = [&](const sim::Post& got, const sim::Post& expected) {
    if (rewritten && got.Message == win::WM_USER && expected.Message == win::WM_USER)
      return sim::Post{got.Window, expected.Message, expected.WParam, expected.LParam, expected.Wide} == got;
    return got == expected;
  };
  std::size_t matched = 0;
  bool postsAgree = true;
  for (std::size_t i = posts0; i < w.Posts.size() && postsAgree; ++i) {
    if (run.PostOwner[i] != frame.Id) continue;
    postsAgree = matched < want.Posts.size() && same(w.Posts[i], want.Posts[matched]);
    ++matched;
  }
  postsAgree = postsAgree && matched == want.Posts.size();
  // The posts side by side, for a report.
  auto report = [&] {
    std::vector<sim::Post> got;
    for (std::size_t i = posts0; i < w.Posts.size(); ++i)
      if (run.PostOwner[i] == frame.Id) got.push_back(w.Posts[i]);
    Report(code, vk, flags, before, want.Posts, got);
  };
  if (!postsAgree) {
    report();
    KL_CHECK(false, "the hook posted other than the rules say");
  }
  if (result != want.Result) {
    report();
    std::fprintf(stderr, "  result %ld, the rules give %ld\n", static_cast<long>(result), static_cast<long>(want.Result));
    KL_CHECK(false, "the hook's result differs from the rules");
  }
  KL_CHECK(beeps - frame.ChildBeeps == want.Beeps.size(), "the hook beeped other than the rules say");
  for (std::size_t i = 0; i < want.Beeps.size(); ++i)
    KL_CHECK(w.Beeps[w.Beeps.size() - want.Beeps.size() + i] == want.Beeps[i] || frame.Children > 0,
             "the beep is of the wrong kind");
  KL_CHECK(handedOn - frame.ChildHandedOn == (want.HandedOn ? 1u : 0u), "the event was handed on other than the rules say");
  if (want.HandedOn) {
    const auto& call = w.NextHookCalls[handedOn0];
    KL_CHECK(call.Hook == run.HookHandle && call.Code == code &&
                 call.WParam == static_cast<win::WPARAM>(vk) &&
                 call.LParam == static_cast<win::LPARAM>(static_cast<std::int32_t>(flags)),
             "the event was handed on changed");
  }
  KL_CHECK(want.MacroSteps <= 127, "a macro played more than 127 steps");
  if (frame.Children > 0) {
    KL_CHECK(want.MayNest, "the hook was entered again while no macro waited");
  } else if (!ref::SameMachine(ref::MachineOf(process), want.After)) {
    const ref::TMachine after = ref::MachineOf(process);
    std::fprintf(stderr, "event code %d wParam 0x%X lParam 0x%08X: %s to %s, the rules give %s to %s\n", code, vk,
                 flags, StateName(before.State), StateName(after.State), StateName(before.State),
                 StateName(want.After.State));
    KL_CHECK(false, "the machine's state differs from the rules");
  }

  // The one byte of the block that a call may write: through D D, bit 0 of
  // DecimalReplace. The rest is compared whole once the input's events are
  // done (ExpectBlockUnwritten), not after every call.
  const auto* now = run.BlockBytes;
  const std::size_t dr = offsetof(TSharedBlock, DecimalReplace);
  KL_CHECK(((now[dr] ^ run.Expected[dr]) & ~1) == 0, "DecimalReplace changed beyond bit 0");
  if (want.FlipsDecimal && frame.Children == 0 && run.PatchesFired == patches0)
    KL_CHECK(now[dr] == (run.Expected[dr] ^ 1), "D D did not switch DecimalReplace");
  run.Expected[dr] = now[dr];
  return result;
}

// Nothing in the block changed but what the fuzzer wrote and DecimalReplace
// (each call's change of it checked above).
void ExpectBlockUnwritten(const TRun& run) {
  const auto* now = run.BlockBytes;
  const std::size_t dr = offsetof(TSharedBlock, DecimalReplace);
  if (std::memcmp(now, run.Expected, dr) == 0 &&
      std::memcmp(now + dr + 1, run.Expected + dr + 1, kBlockSize - dr - 1) == 0)
    return;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    if (i != dr && now[i] != run.Expected[i]) {
      std::fprintf(stderr, "block byte %zu is 0x%02X, was 0x%02X\n", i, now[i], run.Expected[i]);
      KL_CHECK(false, "the hook wrote into the shared block");
    }
  }
}

// The program's own message loop: key messages pass the hook on their way.
// It takes the queue until it is empty, however long that is: what one event
// leaves there is bounded (one macro of at most 127 steps, and the events the
// input queued), so a stream of calls that grows past that bound is a loop,
// e.g. keys that the library posted coming back and playing a macro again.
void ProgramLoop(TRun& run) {
  auto& queue = sim::W().Queue;
  const int calls0 = run.Calls;
  while (!run.Quit && !queue.empty()) {
    KL_CHECK(run.Calls - calls0 < kMaxNestedCalls,
             "the program's loop kept taking keys from its queue: the hook's calls grow without end");
    const win::MSG msg = queue.front();
    queue.pop_front();
    if (msg.message == win::WM_QUIT) {
      run.Quit = true;
    } else if (IsKeyMessage(msg.message)) {
      Hook(0, static_cast<std::uint32_t>(msg.wParam), static_cast<std::uint32_t>(msg.lParam));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Reset();
  TRun run;
  gRun = &run;
  fuzz::TReader in(data, size);

  const std::size_t eventBytes = in.Byte() | (std::size_t{in.Byte()} << 8);
  const std::uint8_t fill = in.Byte();
  const auto compat = static_cast<std::int32_t>(in.U32());
  const std::uint8_t step = in.Byte();
  const std::uint8_t modes = in.Byte();
  std::vector<std::uint8_t> events(std::min(eventBytes, in.Left()));
  in.Bytes(events.data(), events.size());

  const std::size_t given = std::min(in.Left(), kBlockSize);
  in.Bytes(run.BlockBytes, given);
  std::memset(run.BlockBytes + given, fill, kBlockSize - given);
  run.Block = reinterpret_cast<TSharedBlock*>(run.BlockBytes);
  std::memcpy(run.Expected, run.BlockBytes, kBlockSize);
  run.PostedKeysHooked = (modes & 4) != 0;
  run.HookHandle = (modes & 8) != 0 ? nullptr : reinterpret_cast<win::HHOOK>(kHookId);

  sim::World& w = sim::W();
  w.Focus = sim::Window(kFocusId);
  w.TickStep = 50 + 20u * step;
  w.NextHookResult = kNextHookResult;
  w.Toggled[win::VK_NUMLOCK] = (modes & 1) != 0;
  w.Toggled[win::VK_CAPITAL] = (modes & 2) != 0;
  w.OnPost = OnPost;
  w.OnDispatch = OnDispatch;
  w.OnTick = OnTick;

  TProcess& process = ThisProcess();
  process = TProcess{};
  process.Block = run.Block;
  process.CompatFlags = compat;
  process.HandsKeysOn = HandsKeysOnFor(compat);  // as start-up sets it
  process.HookHandle = run.HookHandle;
  std::memcpy(process.TargetExePath, kExePath, sizeof kExePath);

  run.World.Focus = w.Focus;
  run.World.CompatFlags = compat;
  run.World.TargetExePath = process.TargetExePath;
  run.World.NextHookResult = kNextHookResult;

  fuzz::TReader ev(events.data(), events.size());
  while (!ev.Empty() && !run.Quit && run.Calls < kMaxCalls) {
    const std::uint8_t tag = ev.Byte();
    const int extra = tag >> 6;
    bool queued = extra == 1;
    if (extra == 2) {
      const std::uint16_t offset = static_cast<std::uint16_t>(ev.Byte() | ev.Byte() << 8);
      Write(run, offset, ev.Byte());
    } else if (extra == 3) {
      const std::uint8_t s = ev.Byte();
      switch (s & 3) {
        case 0: w.Toggled[win::VK_NUMLOCK] = !w.Toggled[win::VK_NUMLOCK]; break;
        case 1: w.Toggled[win::VK_CAPITAL] = !w.Toggled[win::VK_CAPITAL]; break;
        case 2: {
          const std::uint16_t offset = static_cast<std::uint16_t>(ev.Byte() | ev.Byte() << 8);
          run.TickPatches.push_back({offset, ev.Byte()});
          break;
        }
        default: w.Queue.push_back(sim::Msg(win::WM_QUIT)); break;
      }
    }
    run.World.Toggles = {w.Toggled[win::VK_NUMLOCK], w.Toggled[win::VK_CAPITAL]};

    std::int32_t code = 0;
    switch (tag & 3) {
      case 1: code = 3; break;
      case 2: code = static_cast<std::int32_t>(ev.U32()); break;
      default: break;
    }
    std::uint32_t vk = 0;
    switch ((tag >> 2) & 3) {
      case 0: vk = ev.Byte(); break;
      case 1: vk = ev.U32(); break;
      case 2: vk = win::VK_CONTROL; break;
      default: vk = win::VK_SHIFT; break;
    }
    std::uint32_t flags = 0;
    switch ((tag >> 4) & 3) {
      case 0: flags = sim::kTypedDown; break;
      case 1: flags = sim::kTypedUp; break;
      case 2: flags = ev.U32(); break;
      default: flags = sim::kTypedRepeat; break;
    }
    if (queued) {
      w.Queue.push_back(sim::Msg(KeyIsUp(flags) ? win::WM_KEYUP : win::WM_KEYDOWN, vk,
                                 static_cast<win::LPARAM>(static_cast<std::int32_t>(flags)), w.Focus));
    } else {
      Hook(code, vk, flags);
    }
    ProgramLoop(run);
  }
  ExpectBlockUnwritten(run);
  gRun = nullptr;
  // What the simulated Windows holds goes now, not at the next input's start:
  // an input that frees all it allocated is one libFuzzer does not run again
  // to look for a leak.
  sim::Reset();
  return 0;
}
