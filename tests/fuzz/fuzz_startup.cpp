// Start-up in one process against whatever the machine holds: mappings of
// the blocks' names that another program made of any size and filled with
// anything, a name taken by another kind of object, views that cannot be
// mapped, any image path and process list, any settings entry, and a token
// of any integrity level. The load's success, the error box, what start-up
// finds and reads, and what it leaves held are held to the rules; then a few
// keys, AddMacro and the settings read run over the block that was mapped.
// A settings value with bit 4 (the controlling program types there) makes the
// library hand every key on in the program.
//
// Each mapping is exactly as large as its creator asked, so that any read or
// write past a view is a sanitizer report.
//
// Input:
//   0     bit 0 a mapping "Keyloom" exists, bit 1 the name "Keyloom" is taken
//         by another kind of object, bit 2 no view can be mapped, bit 3 no
//         process snapshot, bit 4 the token is an AppContainer's, bit 5 a
//         mapping "Keyloom.Unicode" exists, bits 6-7 the focus: none, a window
//         of this process, of another process in the list, of one not in it
//   1     the token's integrity level, this byte x 0x100 (0x20: medium)
//   2-3   the size of the existing "Keyloom" (little-endian)
//   4-5   the size of the existing "Keyloom.Unicode"
//   6-7   the length of this program's image path (mod 1100; 0: none), then its characters
//   then  a 2-byte length (mod 301) and the name the process list gives this
//         program and the other one
//   then  a length byte and the key of the settings file's entry, a length byte
//         and its value
//   then  a byte n and n events of 2 bytes: a virtual key, and bit 0 a
//         release, bit 1 HC_NOREMOVE
//   then  the existing "Keyloom"'s bytes, then "Keyloom.Unicode"'s (zeros past the input).
#include <strings.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/macro_table.h"
#include "frame/shared_memory.h"
#include "frame/startup.h"
#include "platform/sim/sim.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference.h"

using namespace kl;

namespace {

constexpr win::DWORD kOwnId = 1000, kOtherId = 42, kUnlistedId = 77;
const auto kInstance = reinterpret_cast<win::HINSTANCE>(0x10000000);
constexpr const char* kModule = "C:\\KEYLOOM\\Keyloom32.dll";

std::string Text(fuzz::TReader& in, std::size_t n) {
  std::string s(n, '\0');
  in.Bytes(reinterpret_cast<std::uint8_t*>(s.data()), n);
  return s;
}

std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// A mapping that another program created and still holds, filled from the input.
void Existing(fuzz::TReader& in, const char* name, win::DWORD size) {
  const win::HANDLE h =
      win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, size, name);
  KL_CHECK(h != nullptr, "the other program's mapping");
  std::vector<std::uint8_t>& bytes = sim::W().Mappings[name]->Bytes;
  if (!bytes.empty()) in.Bytes(bytes.data(), bytes.size());
}

// The simulated system keeps module names in UTF-8 and hands them to the A
// functions in its ANSI page, Latin-1: each byte of the input's image name
// as that page's character, NULs included, gives back the same bytes.
std::string Utf8OfImageBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

int Holders(const char* name) {
  auto it = sim::W().Mappings.find(name);
  return it == sim::W().Mappings.end() ? 0 : it->second->Holders;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Reset();
  sim::World& w = sim::W();
  fuzz::TReader in(data, size);

  const std::uint8_t flags = in.Byte();
  const bool blockExists = flags & 1, nameTaken = flags & 2, viewsFail = flags & 4, noSnapshot = flags & 8;
  const bool appContainer = flags & 16, unicodeExists = flags & 32;
  const int focus = flags >> 6;
  const win::DWORD integrity = win::DWORD{in.Byte()} << 8;
  const win::DWORD blockSize = in.Byte() | win::DWORD{in.Byte()} << 8;
  const win::DWORD unicodeSize = in.Byte() | win::DWORD{in.Byte()} << 8;
  const std::string image = Text(in, (in.Byte() | std::size_t{in.Byte()} << 8) % 1100);
  const std::string listed = Text(in, (in.Byte() | std::size_t{in.Byte()} << 8) % 301);
  const std::string key = Text(in, in.Byte());
  const std::string value = Text(in, in.Byte());
  std::vector<std::uint8_t> events(2 * std::size_t{in.Byte()});
  in.Bytes(events.data(), events.size());

  // The machine as the input has it.
  w.Modules[kInstance] = kModule;
  if (!image.empty()) w.Modules[nullptr] = Utf8OfImageBytes(image);
  w.CurrentProcessId = kOwnId;
  w.Processes = {{4, "C:\\WINDOWS\\EXPLORER.EXE"}, {kOtherId, listed}, {kOwnId, listed}};
  w.FailSnapshot = noSnapshot;
  w.TokenAppContainer = appContainer;
  w.TokenIntegrity = integrity;
  const win::DWORD owner = focus == 1 ? kOwnId : focus == 2 ? kOtherId : kUnlistedId;
  if (focus != 0) {
    w.Focus = sim::Window(7);
    w.WindowProcess[w.Focus] = owner;
  }
  w.WaitsSleep = true;
  w.TickStep = 100;
  if (blockExists && !nameTaken) Existing(in, kBlockName, blockSize);
  if (unicodeExists) Existing(in, kUnicodeBlockName, unicodeSize);
  if (nameTaken) w.FailMappingName = kBlockName;
  w.FailMapView = viewsFail;
  // The settings entry, in the file that the block's IniPath names.
  TSharedBlock before{};
  if (blockExists && !nameTaken && blockSize > 0)
    std::memcpy(&before, w.Mappings[kBlockName]->Bytes.data(), std::min<std::size_t>(blockSize, sizeof before));
  // A mapping of the Unicode block with room for the extension may name the
  // file in UTF-16 there; it is read whatever IniPath says then, where the
  // first block's mark says that it does. Without the mark the load opens no
  // Unicode block.
  const bool marked = before.WideIniPath != 0;
  std::u16string wideFile;
  if (marked && unicodeExists && unicodeSize >= kUnicodeMappingSize) {
    const auto& extension =
        *reinterpret_cast<const TUnicodeExtension*>(w.Mappings[kUnicodeBlockName]->Bytes.data() + kUnicodeBlockSize);
    if (extension.IniPathLength >= 1 && extension.IniPathLength <= kWideIniPathMax)
      wideFile.assign(extension.IniPath, extension.IniPathLength);
  }
  const bool wide = !wideFile.empty();
  // The names as the simulated system has them, in UTF-8 (sim.h).
  const std::string file = wide ? sim::Utf8OfWide(wideFile.c_str()) : sim::Utf8OfAnsi(ref::IniFileOf(before).c_str());
  if (!file.empty()) w.IniFiles[file][kCompatSection][sim::Utf8OfAnsi(UpToNul(key).c_str())] = value;

  auto process = std::make_unique<TProcess>();
  process->Instance = kInstance;
  const bool loads = kl::ProcessAttach(*process);
  const bool fits = !(blockExists && !nameTaken) || blockSize >= sizeof(TSharedBlock);
  KL_CHECK(loads == (!nameTaken && !viewsFail && fits), "the load succeeded or failed against the rules");
  KL_CHECK(w.OpenTokens == 0, "start-up left the token open");

  if (!loads) {
    const bool sandboxed = appContainer || integrity < win::SECURITY_MANDATORY_MEDIUM_RID;
    KL_CHECK(w.MessageBoxes.size() == (sandboxed ? 0u : 1u), "a box in a sandbox, or none elsewhere");
    if (!sandboxed) {
      const std::string& text = w.MessageBoxes[0].Text;
      KL_CHECK(text.rfind("Exception Exception in module Keyloom32.dll at ", 0) == 0, "the box's first line");
      KL_CHECK(EndsWith(text, nameTaken ? ".\nTSharedmemory.create handle error." : ".\nTfilemapping map view error."),
               "the box names another failure");
    }
    KL_CHECK(process->Block == nullptr && process->SharedMem == nullptr && process->ShutdownCount == 0,
             "a failed start-up left something behind");
    KL_CHECK(process->Unicode == nullptr && w.IniReads.empty() && !process->HandsKeysOn,
             "the rest of start-up ran after a failure");
    KL_CHECK(Holders(kBlockName) == (blockExists && !nameTaken ? 1 : 0),
             "a failed start-up still holds the first block's mapping");
    kl::ProcessDetach(*process);
    return 0;
  }

  // The block is the mapping's view, whole.
  KL_CHECK(w.MessageBoxes.empty() && w.TokenQueries == 0, "a start-up that succeeded asked the token or showed a box");
  KL_CHECK(process->SharedMem->Existed() == blockExists, "Existed says otherwise");
  KL_CHECK(static_cast<void*>(process->Block) == w.Mappings[kBlockName]->Bytes.data(), "Block is not the view");
  KL_CHECK(Holders(kBlockName) == (blockExists ? 3 : 2), "start-up holds the block other than by a handle and a view");
  const bool unicodeFits = !unicodeExists || unicodeSize >= sizeof(TUnicodeBlock);
  const bool extensionFits = !unicodeExists || unicodeSize >= kUnicodeMappingSize;
  const auto unicodeHeld = [&] {
    KL_CHECK((process->Unicode != nullptr) == unicodeFits, "the Unicode table's block taken against its size");
    KL_CHECK((process->UnicodeExtension != nullptr) == extensionFits, "the extension taken against the mapping's size");
  };
  if (marked) {
    unicodeHeld();
  } else {
    KL_CHECK(process->Unicode == nullptr && process->UnicodeExtension == nullptr,
             "the load opened the Unicode block without the mark");
  }

  // The program's name: its own image's for a window of its own or none,
  // else the list's. The load asks for it where the settings file or the
  // terminal rule reads it; the rest of start-up asks otherwise.
  std::string name;
  if ((focus == 0 || focus == 1) && !image.empty() && image.size() < 1024) {
    name = UpToNul(ref::ExtractName(image));
  } else if (!noSnapshot && (focus == 0 || owner != kUnlistedId)) {
    name = UpToNul(listed.substr(0, kExePathMax));
  }
  const bool namedAtLoad = !file.empty() || before.LowLevelTerminals != 0;
  KL_CHECK(process->TargetExePath[kExePathMax] == 0 && (namedAtLoad ? name : std::string()) == process->TargetExePath,
           "TargetExePath names another program");
  const std::string lookup = ref::ExtractName(name);
  // An empty file name names no file: the value is 0 without a read.
  KL_CHECK(file.empty() ? w.IniReads.empty()
                        : w.IniReads.size() == 1 &&
                              w.IniReads[0] == file + "|" + kCompatSection + "|" + sim::Utf8OfAnsi(lookup.c_str()),
           "the settings read asked another file or key");
  KL_CHECK(w.WideIniReads == (wide && !file.empty() ? 1 : 0),
           "the wide path read with the ANSI call, or the ANSI one with the wide");
  const bool found = !file.empty() && strcasecmp(UpToNul(key).c_str(), lookup.c_str()) == 0;
  const auto flagsWanted = found ? static_cast<std::int32_t>(static_cast<win::UINT>(std::strtol(value.c_str(), nullptr, 10))) : 0;
  KL_CHECK(process->CompatFlags == flagsWanted, "CompatFlags is not the settings file's value");
  const bool terminal = before.LowLevelTerminals != 0 && strcasecmp(ref::ExtractName(name).c_str(), "windowsterminal.exe") == 0;
  KL_CHECK(process->HandsKeysOn == (terminal || (flagsWanted & (cfControllerTypes | cfKeyloomOff)) != 0),
           "the library hands keys on other than the settings file's value and the terminal rule say");

  // What runs over the block: keys, a macro added, the settings read again.
  for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
    const std::uint32_t lParam = events[i + 1] & 1 ? sim::kTypedUp : sim::kTypedDown;  // as a keyboard types them
    HandleHookedKey(*process, events[i + 1] & 2 ? win::HC_NOREMOVE : win::HC_ACTION, events[i], lParam);
  }
  // The first key that can begin a gesture ran the rest of start-up, or
  // this does, as an export would: the Unicode block and the name as at load.
  FinishStartup(*process);
  unicodeHeld();
  KL_CHECK(name == process->TargetExePath, "the rest of start-up named another program");
  const std::uint8_t macroKey[] = {2, 'x', 'y'}, macroText[] = {1, 't'};
  AddMacro(*process->Block, macroKey, macroText);
  (void)ReadCompatFlags(*process);

  TSharedBlock* const block = process->Block;
  kl::ProcessDetach(*process);
  KL_CHECK(process->Block == block && Holders(kBlockName) == (blockExists ? 3 : 2),
           "shutdown let the block go");
  return 0;
}
