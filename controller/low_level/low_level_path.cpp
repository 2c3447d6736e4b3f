#include "controller/low_level/low_level_path.h"

#include <cstring>

#include "engine/compose.h"
#include "engine/unicode_output.h"

namespace klctl {
namespace {

using kl::TProcess;

TLowLevelPath& PathOf(const TProcess& process) { return *static_cast<TLowLevelPath*>(process.OutputData); }

// Control characters that a key types, for the console's key records.
std::uint16_t CharOfKey(std::uint32_t vk) {
  switch (vk) {
    case 0x08: case 0x09: case 0x1B: return static_cast<std::uint16_t>(vk);  // Backspace, Tab, Esc
    case 0x0D: return '\r';                                                   // Enter
    case 0x20: return ' ';
  }
  return 0;
}

}  // namespace

// The machine's output for this path: every result becomes a step.
struct TQueueOutput {
  static void Char(const TProcess& p, std::uint8_t c) { PathOf(p).Push(TStep::sText, PathOf(p).ansi_[c]); }
  static void Key(const TProcess& p, std::uint8_t vk) { PathOf(p).Push(TStep::sKey, vk); }
  static void Unicode(const TProcess& p, std::uint32_t cp) { PathOf(p).Push(TStep::sText, cp); }
  static void Decimal(const TProcess& p, std::uint8_t c) { PathOf(p).Push(TStep::sTyped, PathOf(p).ansi_[c]); }
  static bool Wait(const TProcess& p, std::int32_t ms) {
    PathOf(p).Push(TStep::sPause, static_cast<std::uint32_t>(ms));
    return true;
  }
};

namespace {
// No Settle: the queue types every step in order by itself.
const kl::TOutput kQueueOutput = {TQueueOutput::Char, TQueueOutput::Key, TQueueOutput::Unicode,
                                  TQueueOutput::Decimal, TQueueOutput::Wait, nullptr};
}  // namespace

TReach Classify(const TWindowFacts& facts, std::uint32_t ownIntegrity, TLowLevelMode mode) {
  if (mode == TLowLevelMode::mOff) return TReach::rLibrary;
  if (!facts.Known || facts.Integrity > ownIntegrity) return TReach::rElevated;
  if (facts.Compat & kl::cfKeyloomOff) return TReach::rOff;
  if (mode == TLowLevelMode::mAll) return TReach::rAll;
  if (facts.Console) return TReach::rConsole;
  if (facts.AppContainer) return TReach::rAppContainer;
  if (facts.ExtensionPointsOff) return TReach::rExtensionPoints;
  if (facts.Integrity < ownIntegrity) return TReach::rLowIntegrity;
  if (facts.Compat & kl::cfControllerTypes) return TReach::rListed;
  return TReach::rLibrary;
}

const TWindowEntry* TWindowCache::Find(TWindow window) const {
  for (int i = 0; i < used_; ++i)
    if (entries_[i].Window == window) return &entries_[i];
  return nullptr;
}

const TWindowEntry& TWindowCache::Add(const TWindowEntry& entry) {
  TWindowEntry& slot = entries_[next_];
  slot = entry;
  next_ = (next_ + 1) % kSize;
  if (used_ < kSize) ++used_;
  return slot;
}

void TWindowCache::Clear() { used_ = next_ = 0; }

TLowLevelPath::TLowLevelPath(kl::TSharedBlock* block, kl::TUnicodeBlock* unicode, std::uint32_t ownIntegrity,
                             TLowLevelMode mode, TProbe probe, const std::uint32_t (&ansi)[256],
                             kl::TUnicodeExtension* extension)
    : ownIntegrity_(ownIntegrity), mode_(mode), probe_(std::move(probe)) {
  std::memcpy(ansi_, ansi, sizeof ansi_);
  process_.Block = block;
  process_.Unicode = unicode;
  process_.UnicodeExtension = extension;
  process_.Output = &kQueueOutput;
  process_.OutputData = this;
  process_.Keys = &keyTable_;
}

const TWindowEntry& TLowLevelPath::EntryOf(TWindow window) {
  if (current_ != nullptr && current_->Window == window) return *current_;
  const TWindowEntry* found = cache_.Find(window);
  if (found == nullptr) {
    TWindowEntry entry;
    entry.Window = window;
    ++probes_;
    const TWindowFacts facts = probe_(window, entry);
    entry.Compat = facts.Compat;
    entry.Reach = Classify(facts, ownIntegrity_, mode_);
    found = &cache_.Add(entry);
  }
  current_ = found;
  return *found;
}

bool TLowLevelPath::OnKey(const kl::TLowLevelEvent& event, TWindow window) {
  if (event.Extra == kInjectedTag) return false;  // ours: never again through the machine
  const kl::TMachineEvent key = kl::MachineEventOf(keys_, event);
  const TWindowEntry& entry = EntryOf(window);
  if (!Serves(entry.Reach)) {
    // Shift outside a sequence only follows the key, so the machine reads
    // the right case when the user comes back to a window it serves.
    if (key.Vk == kl::win::VK_SHIFT && !process_.Composing) process_.ShiftDown = kl::KeyIsDown(key.Flags);
    return false;
  }
  // The program's name and value, for I I and the per-program bits, and
  // the thread whose layout its keys type in.
  std::memcpy(process_.TargetExePath, entry.ExeName, sizeof process_.TargetExePath);
  process_.CompatFlags = entry.Compat;
  process_.KeysThread = entry.ThreadId;

  const bool heldBack = Busy();
  const kl::win::LRESULT result = kl::HandleKeyEvent(process_, 0, key.Vk, key.Flags);
  if (result != 0) return true;
  if (!heldBack) return false;
  TStep replay;
  replay.Kind = TStep::sReplay;
  replay.Event = event;
  replay.Window = entry.Window;
  replay.Console = entry.Reach == TReach::rConsole;
  replay.ProcessId = entry.ProcessId;
  steps_.push_back(replay);
  return true;
}

void TLowLevelPath::Push(TStep::TKind kind, std::uint32_t value) {
  TStep step;
  step.Kind = kind;
  step.Value = value;
  if (current_ != nullptr) {
    step.Window = current_->Window;
    step.Console = current_->Reach == TReach::rConsole;
    step.ProcessId = current_->ProcessId;
  }
  steps_.push_back(step);
}

bool TLowLevelPath::TakeStep(TStep& step) {
  if (steps_.empty()) return false;
  step = steps_.front();
  steps_.pop_front();
  playing_ = true;
  return true;
}

void TLowLevelPath::StepDone() { playing_ = false; }

std::vector<TKeyInput> InputsOf(const TStep& step, const TKeyScan& keyScan) {
  std::vector<TKeyInput> inputs;
  auto press = [&](std::uint16_t vk) {
    inputs.push_back({vk, 0, 0});
    inputs.push_back({vk, 0, kKeyEventUp});
  };
  auto text = [&](std::uint32_t cp) {
    std::uint16_t units[2];
    for (int i = 0, n = kl::Utf16Of(cp, units); i < n; ++i) {
      inputs.push_back({0, units[i], kKeyEventUnicode});
      inputs.push_back({0, units[i], kKeyEventUnicode | kKeyEventUp});
    }
  };
  switch (step.Kind) {
    case TStep::sText:
      text(step.Value);
      break;
    case TStep::sKey:
      press(static_cast<std::uint16_t>(step.Value & 0xFF));
      break;
    case TStep::sTyped: {
      const std::int16_t scan = step.Value < 0x10000 ? keyScan(static_cast<char16_t>(step.Value)) : -1;
      const auto modifiers = static_cast<std::uint16_t>(scan) >> 8;
      if (scan == -1 || (modifiers & ~1u) != 0) {
        text(step.Value);
      } else if (modifiers & 1) {
        inputs.push_back({0x10, 0, 0});
        press(static_cast<std::uint16_t>(scan & 0xFF));
        inputs.push_back({0x10, 0, kKeyEventUp});
      } else {
        press(static_cast<std::uint16_t>(scan & 0xFF));
      }
      break;
    }
    case TStep::sReplay: {
      std::uint32_t flags = 0;
      if (step.Event.Flags & kl::kLlExtended) flags |= kKeyEventExtended;
      if (step.Event.Flags & kl::kLlUp) flags |= kKeyEventUp;
      inputs.push_back({static_cast<std::uint16_t>(step.Event.Vk), static_cast<std::uint16_t>(step.Event.Scan), flags});
      break;
    }
    case TStep::sPause:
      break;
  }
  return inputs;
}

std::vector<TConsoleKey> ConsoleKeysOf(const TStep& step) {
  std::vector<TConsoleKey> keys;
  switch (step.Kind) {
    case TStep::sText:
    case TStep::sTyped: {
      std::uint16_t units[2];
      for (int i = 0, n = kl::Utf16Of(step.Value, units); i < n; ++i) keys.push_back({0, units[i]});
      break;
    }
    case TStep::sKey:
      keys.push_back({static_cast<std::uint16_t>(step.Value & 0xFF), CharOfKey(step.Value & 0xFF)});
      break;
    default:
      break;
  }
  return keys;
}

bool HookLooksRemoved(std::uint32_t lastCall, std::uint32_t lastKeyboard) {
  return static_cast<std::int32_t>(lastKeyboard - lastCall) > static_cast<std::int32_t>(kHookSilence);
}

TWatch Watch(TWatchdog& watchdog, std::uint32_t lastCall, std::uint32_t lastKeyboard) {
  if (!HookLooksRemoved(lastCall, lastKeyboard)) return TWatch::wNothing;
  if (watchdog.Said) return TWatch::wReinstall;
  watchdog.Said = true;
  return TWatch::wReinstallAndSay;
}

}  // namespace klctl
