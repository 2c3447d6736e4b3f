#include "controller/low_level/typed_macro.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "controller/config/code_page.h"
#include "engine/macros.h"
#include "frame/exports.h"
#include "frame/startup.h"

namespace klctl {
namespace {

// The output's own state, behind TProcess::OutputData.
struct TCollected {
  std::vector<TStep>& Steps;
  const std::uint32_t (&Ansi)[256];
};

void Add(const kl::TProcess& process, TStep::TKind kind, std::uint32_t value) {
  TStep step;
  step.Kind = kind;
  step.Value = value;
  static_cast<TCollected*>(process.OutputData)->Steps.push_back(step);
}

std::uint32_t CodePointOf(const kl::TProcess& process, std::uint8_t c) {
  return static_cast<const TCollected*>(process.OutputData)->Ansi[c];
}

const kl::TOutput kStepsOutput = {
    .Char = [](const kl::TProcess& p, std::uint8_t c) { Add(p, TStep::sText, CodePointOf(p, c)); },
    .Key = [](const kl::TProcess& p, std::uint8_t vk) { Add(p, TStep::sKey, vk); },
    .Unicode = [](const kl::TProcess& p, std::uint32_t cp) { Add(p, TStep::sText, cp); },
    .Decimal = [](const kl::TProcess& p, std::uint8_t c) { Add(p, TStep::sTyped, CodePointOf(p, c)); },
    .Wait =
        [](const kl::TProcess& p, std::int32_t ms) {
          Add(p, TStep::sPause, static_cast<std::uint32_t>(ms));
          return true;
        },
    .Settle = nullptr,
};

}  // namespace

std::vector<TStep> MacroTypingSteps(std::string_view encoded, std::int32_t compat,
                                    const std::uint32_t (&ansi)[256]) {
  kl::TMacroSlot slot{};
  slot.Length = static_cast<std::uint8_t>(std::min(encoded.size(), kl::kMacroTextMax));
  std::memcpy(slot.Text, encoded.data(), slot.Length);
  std::vector<TStep> steps;
  TCollected collected{steps, ansi};
  kl::TProcess process;
  process.CompatFlags = compat;
  process.Output = &kStepsOutput;
  process.OutputData = &collected;
  kl::TPlayback playback;
  kl::PlayMacro(process, playback, slot);
  return steps;
}

std::vector<TStep> TextTypingSteps(std::string_view utf8) {
  const std::u16string units = Utf16OfUtf8(utf8);
  std::vector<TStep> steps;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    const bool pair = cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] < 0xE000;
    if (pair) cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    TStep step;
    step.Kind = TStep::sText;
    step.Value = cp;
    steps.push_back(step);
  }
  return steps;
}

TStep ReleaseOfNoKey() {
  constexpr std::uint32_t kNoName = 0xFC;  // VK_NONAME
  TStep step;
  step.Kind = TStep::sReplay;
  step.Event = {kNoName, 0xFF, kl::kLlUp, 0};
  return step;
}

TTypedSteps::TTypedSteps(std::vector<TStep> steps, TWindow window) : steps_(std::move(steps)) {
  for (TStep& step : steps_) {
    step.Window = window;
    step.Console = false;
  }
}

bool TTypedSteps::TakeStep(TStep& step, TWindow foreground, std::uint32_t) {
  if (next_ < steps_.size() && steps_[next_].Window != foreground) DropOutput();
  if (next_ == steps_.size()) return false;
  step = steps_[next_++];
  return true;
}

bool TTypedSteps::StillFor(const TStep& step, TWindow foreground, std::uint32_t) const {
  return step.Window == foreground;
}

void TTypedSteps::DropOutput() {
  dropped_ += steps_.size() - next_;
  next_ = steps_.size();
}

std::int32_t CompatibilityOf(const std::string& compatibilityFile, std::string_view exeName) {
  // The library reads the value through the path in its blocks: so does
  // this, through the UTF-16 one (the controller's paths are UTF-8, which
  // the ANSI one cannot hold); a path too long for it is no file.
  auto block = std::make_unique<kl::TSharedBlock>();
  auto extension = std::make_unique<kl::TUnicodeExtension>();
  const std::u16string wide = Utf16OfUtf8(compatibilityFile);
  kl::StoreWideIniPath(*extension, wide.data(), wide.size());
  kl::TProcess reader;
  reader.Block = block.get();
  reader.UnicodeExtension = extension.get();
  std::memcpy(reader.TargetExePath, exeName.data(), std::min(exeName.size(), kl::kExePathMax));
  return kl::ReadCompatFlags(reader);
}

std::int32_t CompatibilityOfWindow(const std::string& compatibilityFile, TWindow window) {
  char exeName[kl::kExePathMax + 1];
  kl::ExeNameOfWindow(window, exeName);
  return CompatibilityOf(compatibilityFile, exeName);
}

}  // namespace klctl
