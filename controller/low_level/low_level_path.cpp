#include "controller/low_level/low_level_path.h"

#include <cstring>

#include "engine/compose.h"
#include "engine/key_chars.h"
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

void SetDown(kl::TKeysDown& keys, std::uint32_t vk, bool down) {
  const std::uint32_t bit = 1u << (vk & 31);
  std::uint32_t& word = keys.Bits[(vk >> 5) & 7];
  word = down ? word | bit : word & ~bit;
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

// What the machine would ask the system, answered from the path's memory.
struct TPathAnswers {
  static std::uint32_t Now(const TProcess& p) { return PathOf(p).now_; }
  static bool Toggled(const TProcess& p, std::uint32_t vk) {
    const std::uint8_t light = vk == kl::win::VK_CAPITAL   ? TLowLevelPath::kCapsLight
                               : vk == kl::win::VK_NUMLOCK ? TLowLevelPath::kNumLight
                                                           : 0;
    return (PathOf(p).lights_ & light) != 0;
  }
  static void Tell(const TProcess& p, const kl::TNote& note) {
    TLowLevelPath& path = PathOf(p);
    if (path.noteCount_ < TLowLevelPath::kNotes) path.notes_[path.noteCount_++] = note;
  }
};

namespace {
// No Settle: the queue types every step in order by itself.
const kl::TOutput kQueueOutput = {TQueueOutput::Char, TQueueOutput::Key, TQueueOutput::Unicode,
                                  TQueueOutput::Decimal, TQueueOutput::Wait, nullptr};
const kl::TPrepared kPathAnswers = {TPathAnswers::Now, TPathAnswers::Toggled, TPathAnswers::Tell};
}  // namespace

TReach ReachOfClass(bool console, bool terminal, TLowLevelMode mode) {
  if (mode == TLowLevelMode::mOff) return TReach::rLibrary;
  if (mode == TLowLevelMode::mAll) return TReach::rAll;
  if (console) return TReach::rConsole;
  if (terminal) return TReach::rTerminal;
  return TReach::rLibrary;
}

TReach Classify(const TWindowFacts& facts, std::uint32_t ownIntegrity, TLowLevelMode mode) {
  if (mode == TLowLevelMode::mOff) return TReach::rLibrary;
  if (!facts.Known || facts.Integrity > ownIntegrity) return TReach::rElevated;
  if (facts.Compat & kl::cfKeyloomOff) return TReach::rOff;
  if (mode == TLowLevelMode::mAll) return TReach::rAll;
  if (facts.Console) return TReach::rConsole;
  if (facts.Terminal) return TReach::rTerminal;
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
  for (int i = 0; i < used_; ++i)
    if (entries_[i].Window == entry.Window) return entries_[i] = entry;
  TWindowEntry& slot = entries_[next_];
  slot = entry;
  next_ = (next_ + 1) % kSize;
  if (used_ < kSize) ++used_;
  return slot;
}

void TWindowCache::Clear() { used_ = next_ = 0; }

bool TStepRing::Push(const TStep& step) {
  if (count_ == kSize) return false;
  steps_[(head_ + count_) % kSize] = step;
  ++count_;
  return true;
}

void TStepRing::PopFront() {
  head_ = (head_ + 1) % kSize;
  --count_;
}

TLowLevelPath::TLowLevelPath(kl::TSharedBlock* block, kl::TUnicodeBlock* unicode, std::uint32_t ownIntegrity,
                             TLowLevelMode mode, const std::uint32_t (&ansi)[256],
                             kl::TUnicodeExtension* extension)
    : ownIntegrity_(ownIntegrity), mode_(mode) {
  std::memcpy(ansi_, ansi, sizeof ansi_);
  process_.Block = block;
  process_.Unicode = unicode;
  process_.UnicodeExtension = extension;
  process_.Output = &kQueueOutput;
  process_.OutputData = this;
  process_.Prepared = &kPathAnswers;
}

void TLowLevelPath::Classified(const TWindowEntry& entry) {
  const bool wasCurrent = current_ != nullptr && current_->Window == entry.Window;
  const TWindowEntry& stored = cache_.Add(entry);
  if (wasCurrent) current_ = &stored;
  if (earlyWindow_ != entry.Window) return;
  if (Serves(entry.Reach)) {
    const TWindowEntry* before = current_;
    current_ = &stored;
    UseEntry(stored);
    for (int i = 0; i < earlyCount_; ++i) {
      now_ = earlyTimes_[i];
      kl::HandleKeyEvent(process_, 0, early_[i].Vk, early_[i].Flags);
    }
    current_ = before;
  } else if (!entry.Classified) {
    return;  // by its class alone: its process may still make it served
  }
  earlyCount_ = 0;
  earlyWindow_ = nullptr;
}

void TLowLevelPath::UseEntry(const TWindowEntry& entry) {
  // The program's name and value, for I I and the per-program bits, and
  // outside a sequence the layout its keys type in, with its table: a
  // sequence keeps the layout it began with.
  std::memcpy(process_.TargetExePath, entry.ExeName, sizeof process_.TargetExePath);
  process_.CompatFlags = entry.Compat;
  if (process_.Composing) return;
  process_.LayoutInUse = entry.Layout;
  process_.Keys = const_cast<kl::TKeyTable*>(TableOf(entry.Layout));
}

const kl::TKeyTable* TLowLevelPath::TableOf(std::uint32_t layout) const {
  if (layout == 0) return nullptr;
  for (const kl::TKeyTable& table : tables_)
    if (table.Layout == layout) return &table;
  return nullptr;
}

void TLowLevelPath::KeyTableReady(const kl::TKeyTable& table) {
  if (table.Layout == 0 || TableOf(table.Layout) != nullptr) return;
  // The table the machine types through now is never the one replaced.
  if (&tables_[nextTable_] == process_.Keys) nextTable_ = (nextTable_ + 1) % kTables;
  tables_[nextTable_] = table;
  nextTable_ = (nextTable_ + 1) % kTables;
}

void TLowLevelPath::LayoutChanged(TWindow window, std::uint32_t layout) {
  const TWindowEntry* found = cache_.Find(window);
  if (found == nullptr) return;
  TWindowEntry entry = *found;
  entry.Layout = layout;
  const bool wasCurrent = current_ == found;
  const TWindowEntry& stored = cache_.Add(entry);
  if (wasCurrent) current_ = &stored;
}

void TLowLevelPath::LockLights(std::uint8_t lights) {
  if (lights != lookedLights_) lights_ = lights;
  lookedLights_ = lights;
}

int TLowLevelPath::TakeNotes(kl::TNote* out, int max) {
  const int n = noteCount_ < max ? noteCount_ : max;
  for (int i = 0; i < n; ++i) out[i] = notes_[i];
  for (int i = n; i < noteCount_; ++i) notes_[i - n] = notes_[i];
  noteCount_ -= n;
  return n;
}

// A press of Caps Lock or Num Lock that goes to the target, at once or
// held back, switches its light; a repeat, or a press that the machine takes
// (a compose key of its own), does not.
void TLowLevelPath::FollowLights(const kl::TLowLevelEvent& event, bool wentBefore) {
  const std::uint8_t light = event.Vk == kl::win::VK_CAPITAL ? kCapsLight : kNumLight;
  if (!wentBefore && target_.Has(event.Vk)) lights_ ^= light;
}

const TWindowEntry& TLowLevelPath::EntryOf(TWindow window) {
  if (current_ != nullptr && current_->Window == window) return *current_;
  const TWindowEntry* found = cache_.Find(window);
  if (found == nullptr) {
    unclassified_ = TWindowEntry{};
    unclassified_.Window = window;
    unclassified_.Reach = ReachOfClass(false, false, mode_);
    found = &unclassified_;
  }
  current_ = found;
  return *found;
}

bool TLowLevelPath::OnKey(const kl::TLowLevelEvent& event, TWindow window, std::uint32_t time) {
  if (event.Extra == kInjectedTag) return false;  // ours: never again through the machine
  now_ = time;
  if (event.Vk != kl::win::VK_CAPITAL && event.Vk != kl::win::VK_NUMLOCK) [[likely]]
    return Decide(event, window, time);
  const bool wentBefore = target_.Has(event.Vk);
  const bool swallowed = Decide(event, window, time);
  FollowLights(event, wentBefore);
  return swallowed;
}

bool TLowLevelPath::Decide(const kl::TLowLevelEvent& event, TWindow window, std::uint32_t time) {
  const kl::TMachineEvent key = kl::MachineEventOf(keys_, event);
  const bool up = (event.Flags & kl::kLlUp) != 0;
  auto passOn = [&] {
    SetDown(system_, event.Vk, !up);
    SetDown(target_, event.Vk, !up);
    return false;
  };
  const TWindowEntry& entry = EntryOf(window);
  if (&entry == &unclassified_ && !Serves(entry.Reach)) NoteEarlyKey(key, window, time);
  if (!Serves(entry.Reach)) {
    // Shift outside a sequence only follows the key, so the machine reads
    // the right case when the user comes back to a window it serves.
    if (key.Vk == kl::win::VK_SHIFT && !process_.Composing) process_.ShiftDown = kl::KeyIsDown(key.Flags);
    return passOn();
  }
  UseEntry(entry);

  const bool heldBack = Busy();
  const kl::win::LRESULT result = kl::HandleKeyEvent(process_, 0, key.Vk, key.Flags);
  // The machine takes every Shift inside a sequence, but the release of a
  // key whose press the system has seen must reach it, or the key stays
  // down there (Shift held from before the sequence and let go inside it).
  const bool owedRelease = up && system_.Has(event.Vk & 0xFF);
  if (result != 0 && !owedRelease) return true;
  if (!heldBack) return passOn();
  // The release of a key whose press the machine took (the gesture's own
  // keys) types nothing anywhere: it goes on at once rather than wait
  // behind the output, where it would count against the bound.
  if (up && !target_.Has(event.Vk & 0xFF)) return passOn();
  TStep replay;
  replay.Kind = TStep::sReplay;
  replay.Event = event;
  replay.Time = time;
  replay.Window = entry.Window;
  replay.Console = entry.Reach == TReach::rConsole;
  replay.ProcessId = entry.ProcessId;
  // A full ring hands the key on: late is better than lost.
  if (!steps_.Push(replay)) {
    ++lost_;
    return passOn();
  }
  SetDown(target_, event.Vk, !up);
  return true;
}

void TLowLevelPath::NoteEarlyKey(const kl::TMachineEvent& key, TWindow window, std::uint32_t time) {
  if (earlyWindow_ != window) earlyCount_ = 0;
  earlyWindow_ = window;
  const bool modifier = key.Vk == kl::win::VK_CONTROL || key.Vk == kl::win::VK_SHIFT;
  if (!modifier) {
    earlyCount_ = 0;  // a key that went to the window: what came before it is no part of a sequence now
    return;
  }
  if (earlyCount_ == kEarlyKeys) {
    for (int i = 1; i < kEarlyKeys; ++i) {
      early_[i - 1] = early_[i];
      earlyTimes_[i - 1] = earlyTimes_[i];
    }
    --earlyCount_;
  }
  earlyTimes_[earlyCount_] = time;
  early_[earlyCount_++] = key;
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
  if (!steps_.Push(step)) ++lost_;
}

int TLowLevelPath::FirstReplay() const {
  for (int i = 0; i < steps_.Count(); ++i)
    if (steps_.At(i).Kind == TStep::sReplay) return i;
  return -1;
}

bool TLowLevelPath::HeldTooLong(std::uint32_t now) const {
  const int first = FirstReplay();
  return first >= 0 && static_cast<std::int32_t>(now - steps_.At(first).Time) >= static_cast<std::int32_t>(kHoldCheck);
}

bool TLowLevelPath::TakeStep(TStep& step, TWindow foreground, std::uint32_t now) {
  // Output for a window that is no longer in front goes, wherever it waits.
  dropped_ += steps_.RemoveIf([&](const TStep& s) { return s.Kind != TStep::sReplay && s.Window != foreground; });
  // The output ahead of a key held back too long goes.
  if (HeldTooLong(now)) {
    while (steps_.Count() > 0 && steps_.At(0).Kind != TStep::sReplay) {
      steps_.PopFront();
      ++dropped_;
    }
  }
  if (steps_.Count() == 0) return false;
  step = steps_.At(0);
  steps_.PopFront();
  playing_ = true;
  if (step.Kind == TStep::sReplay) {
    const std::uint32_t vk = step.Event.Vk & 0xFF;
    const bool up = (step.Event.Flags & kl::kLlUp) != 0;
    // Through the writer only into its console in front, and never the
    // release of a key whose press the system has seen: that release must
    // reach the system, or the key stays down there.
    step.Console = step.Console && step.Window == foreground && !(up && system_.Has(vk));
    if (!step.Console) SetDown(system_, vk, !up);
  }
  return true;
}

bool TLowLevelPath::StillFor(const TStep& step, TWindow foreground, std::uint32_t now) const {
  return step.Window == foreground && !HeldTooLong(now);
}

void TLowLevelPath::DropOutput() {
  while (steps_.Count() > 0 && steps_.At(0).Kind != TStep::sReplay) {
    steps_.PopFront();
    ++dropped_;
  }
}

void TLowLevelPath::ReplayedToSystem(const TStep& step) {
  SetDown(system_, step.Event.Vk, (step.Event.Flags & kl::kLlUp) == 0);
}

bool TLowLevelPath::Probed(TWindow window) const {
  const TWindowEntry* entry = cache_.Find(window);
  return entry != nullptr && entry->Classified;
}

void TLowLevelPath::StepDone() { playing_ = false; }

std::uint32_t TLayoutTables::Prepare(TLowLevelPath& path, TPathLock& lock, std::uint32_t thread) {
  const kl::win::HKL layout = kl::win::GetKeyboardLayout(thread);
  const std::uint32_t id = kl::LayoutId(layout);
  if (id == 0) return 0;
  const auto [table, added] = tables_.try_emplace(id);
  if (added) kl::BuildKeyTable(table->second, layout);
  lock.Enter();
  path.KeyTableReady(table->second);
  lock.Leave();
  return id;
}

void LookAtLights(TLowLevelPath& path, TPathLock& lock) {
  const std::uint8_t lights = ((kl::win::GetKeyState(kl::win::VK_CAPITAL) & 1) ? TLowLevelPath::kCapsLight : 0) |
                              ((kl::win::GetKeyState(kl::win::VK_NUMLOCK) & 1) ? TLowLevelPath::kNumLight : 0);
  lock.Enter();
  path.LockLights(lights);
  lock.Leave();
}

bool DecideHookedKey(TLowLevelPath& path, TPathLock& lock, const kl::TLowLevelEvent& event, std::uint32_t time,
                     TWake& wake) {
  wake = {};
  if (event.Extra == kInjectedTag) return false;
  const TWindow foreground = kl::win::GetForegroundWindow();
  lock.Enter();
  const bool swallow = path.OnKey(event, foreground, time);
  wake.Playback = path.Busy();
  wake.Classifier = path.LastWindowUnclassified();
  wake.Notes = path.HasNotes();
  lock.Leave();
  return swallow;
}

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
    case TStep::sReplay:
      keys.push_back({static_cast<std::uint16_t>(step.Event.Vk & 0xFF), 0, static_cast<std::uint16_t>(step.Event.Scan),
                      (step.Event.Flags & kl::kLlUp) ? TConsoleKey::kUp : TConsoleKey::kDown,
                      static_cast<std::uint8_t>(step.Event.Flags & kl::kLlExtended)});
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
