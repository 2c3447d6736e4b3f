#include "frame/startup.h"

#include <algorithm>
#include <cstring>

#include "engine/keystrokes.h"
#include "engine/letter_case.h"
#include "engine/number_text.h"
#include "frame/error.h"
#include "frame/sandbox.h"
#include "frame/shared_memory.h"
#include "frame/unicode_memory.h"

namespace kl {
namespace {

void SharedMemoryShutdown(TProcess& process) {
  // The view and the mapping stay until the process ends; Block keeps pointing there.
  delete process.SharedMem;
  process.SharedMem = nullptr;
}

void RegisterShutdown(TProcess& process, TShutdownStep step) {
  if (process.ShutdownCount < kMaxShutdownSteps) process.ShutdownSteps[process.ShutdownCount++] = step;
}

TError SharedMemoryStartup(TProcess& process) {
  RegisterShutdown(process, SharedMemoryShutdown);
  process.SharedMem = new TSharedMemory;
  if (process.SharedMem == nullptr) return kOutOfMemory;
  if (TError e = process.SharedMem->SetName(kBlockName); e.Failed) return e;
  if (TError e = process.SharedMem->SetSize(static_cast<std::int32_t>(sizeof(TSharedBlock))); e.Failed) {
    // A mapping that could be opened but not mapped (one made too small by
    // another program) is let go: the library leaves this process, and the
    // handle would only keep that mapping alive, and every later load here
    // and the controlling program's own failing, after its maker has ended.
    (void)process.SharedMem->SetSize(0);
    return e;
  }
  process.Block = static_cast<TSharedBlock*>(process.SharedMem->View());
  return {};
}

namespace {

// Windows Terminal's program, where the controller's low-level path types
// when its mode is auto (shared_block.h, LowLevelTerminals).
bool IsTerminalProgram(std::string_view name) {
  constexpr std::string_view kTerminal = "windowsterminal.exe";
  if (name.size() != kTerminal.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Small(static_cast<std::uint8_t>(name[i])) != static_cast<std::uint8_t>(kTerminal[i])) return false;
  return true;
}

}  // namespace

// This program's name, from the focus window's owner as the process loading
// the library sees it.
void NameProgram(TProcess& process) { ExeNameOfWindow(win::GetFocus(), process.TargetExePath); }

// The program's name and its compatibility value. The name is asked for at
// load only where something there reads it: the settings file's entry, and
// the terminal rule. Without either the value is 0 and no key is handed on
// whatever the name, so naming waits for the rest of start-up (the focus
// window's owner is a call to the system's server).
void CompatibilityStartup(TProcess& process) {
  const bool terminals = process.Block->LowLevelTerminals != 0;
  TSettingsFile file;
  const bool named = SettingsFileOf(process, file);
  if (!terminals && !named) return;
  NameProgram(process);
  if (named) process.CompatFlags = ReadCompatFlags(file, process.TargetExePath);
  process.HandsKeysOn = HandsKeysOnFor(process.CompatFlags) ||
                        (terminals && IsTerminalProgram(ExtractName(process.TargetExePath)));
}

// The rest of start-up, run at the first key that can begin a gesture or
// by an export (FinishStartup): the Unicode block where the load left it,
// and the program's name where the load did not need it. Either is tried
// again where the load found none; what it finds stays, as the load's would.
void StartupRest(TProcess& process) {
  if (process.Unicode == nullptr) UnicodeMemoryStartup(process);
  if (process.TargetExePath[0] == 0) NameProgram(process);
}

// A bounded text that takes pieces until it is full.
class BoxText {
 public:
  void Add(std::string_view piece) {
    std::size_t n = std::min(piece.size(), sizeof text_ - 1 - length_);
    std::memcpy(text_ + length_, piece.data(), n);
    length_ += n;
    text_[length_] = 0;
  }
  const char* Text() const { return text_; }

 private:
  char text_[1024] = {};
  std::size_t length_ = 0;
};

// "Exception <class> in module <file> at <address>.", a line feed, and the
// message with a closing full stop. The address shows every hex digit of the
// pointer, upper case, as the run time's own error boxes do; the class is the
// one those boxes name for the library's own failures.
void ShowStartupFailure(const TProcess& process, const TError& e) {
  char module[512] = {};
  win::GetModuleFileNameA(process.Instance, module, sizeof module);
  char address[kHexDigits];
  FormatHex(reinterpret_cast<std::uintptr_t>(e.Address), address);
  std::string_view message = e.Message;

  BoxText box;
  box.Add("Exception ");
  box.Add(kErrorClassName);
  box.Add(" in module ");
  box.Add(ExtractName(module));
  box.Add(" at ");
  box.Add({address, sizeof address});
  box.Add(".\n");
  box.Add(message);
  if (message.empty() || message.back() != '.') box.Add(".");
  win::MessageBoxA(nullptr, box.Text(), "Application Error", win::MB_ICONERROR | win::MB_TASKMODAL);
}

}  // namespace

bool ProcessAttach(TProcess& process) {
  const TError failure = SharedMemoryStartup(process);
  if (!failure.Failed) {
    // The Unicode block first where its extension names the settings file
    // (shared_block.h, WideIniPath); otherwise it is opened when first
    // needed: the load is then the first block's two calls alone.
    if (process.Block->WideIniPath != 0) UnicodeMemoryStartup(process);
    CompatibilityStartup(process);
    process.StartupRest = StartupRest;
    return true;
  }
  // Out of memory for the object or its name shows nothing, and neither does
  // a sandboxed program (an AppContainer, or one below medium integrity): it
  // may not open a block that a program of the user's own level created, and
  // a box at every load there is one the user can do nothing about. Either
  // way the load fails, and the hooked program runs on without the library.
  if (failure.Message != nullptr && !RunsSandboxed()) ShowStartupFailure(process, failure);
  ProcessDetach(process);
  return false;
}

void ProcessDetach(TProcess& process) {
  while (process.ShutdownCount > 0) process.ShutdownSteps[--process.ShutdownCount](process);
}

bool OwnExeName(char (&name)[kExePathMax + 1]) {
  // The process list names a program by its image file's name, in the case
  // in which the program was started: the last part of the path the process
  // was started from, which is what GetModuleFileNameA gives for its image.
  // A path that does not fit the buffer is left to the list.
  char path[1024];
  const win::DWORD length = win::GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  const std::string_view file = ExtractName({path, length});
  std::memcpy(name, file.data(), file.size());
  name[file.size()] = 0;
  return true;
}

void ExeNameOfWindow(win::HWND window, char (&name)[kExePathMax + 1]) {
  name[0] = 0;
  win::DWORD owner = 0;
  win::GetWindowThreadProcessId(window, &owner);
  // Without a focus window (always so in the controlling program at load) the
  // program to name is this process's own, not whatever the list has as id 0.
  const win::DWORD self = win::GetCurrentProcessId();
  if (owner == 0) owner = self;
  // The focus window of a program that the hook loads the library into is
  // that program's own: its name needs no walk through every process.
  if (owner == self && OwnExeName(name)) return;
  win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, owner);
  if (snapshot == win::INVALID_HANDLE_VALUE || snapshot == nullptr) return;
  win::PROCESSENTRY32 entry{};
  entry.dwSize = win::kProcessEntrySize;
  for (bool more = win::Process32First(snapshot, &entry); more; more = win::Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == owner) {
      std::size_t length = strnlen(entry.szExeFile, kExePathMax);
      std::memcpy(name, entry.szExeFile, length);
      name[length] = 0;
      break;
    }
  }
  win::CloseHandle(snapshot);
}

bool SettingsFileOf(const TProcess& process, TSettingsFile& file) {
  // A path in the extension is one that the ANSI code page may not spell:
  // it is read with the wide call.
  file.IsWide = process.UnicodeExtension != nullptr && WideIniPathOf(*process.UnicodeExtension, file.Wide);
  if (file.IsWide) return file.Wide[0] != 0;  // an empty name names no file, as below
  // IniPath is length-prefixed and normally holds its own NUL; any process may
  // have written it, so the name is copied with a terminator of our own.
  const std::size_t length = std::min<std::size_t>(process.Block->IniPath[0], kIniPathMax);
  std::memcpy(file.Ansi, process.Block->IniPath + 1, length);
  file.Ansi[length] = 0;
  // An empty file name names no file: Windows returns the default for it
  // (Wine's conformance tests of the profile functions, run on Windows too,
  // expect the default for ""), so the call, which goes to the system's
  // server and was half of a hooked program's load beyond a minimal DLL's
  // while no controlling program had set the path, is left out.
  return file.Ansi[0] != 0;
}

std::int32_t ReadCompatFlags(const TSettingsFile& file, const char* exePath) {
  char key[kExePathMax + 1];
  std::string_view name = ExtractName(exePath);
  std::memcpy(key, name.data(), name.size());
  key[name.size()] = 0;
  if (!file.IsWide) return static_cast<std::int32_t>(win::GetPrivateProfileIntA(kCompatSection, key, 0, file.Ansi));
  // The program's name widened from the ANSI code page, for the wide call.
  char16_t wideKey[kExePathMax + 1];
  if (win::MultiByteToWideChar(win::CP_ACP, 0, key, -1, wideKey, kExePathMax + 1) == 0) wideKey[0] = 0;
  return static_cast<std::int32_t>(win::GetPrivateProfileIntW(kWideCompatSection, wideKey, 0, file.Wide));
}

std::int32_t ReadCompatFlags(const TProcess& process) {
  TSettingsFile file;
  return SettingsFileOf(process, file) ? ReadCompatFlags(file, process.TargetExePath) : 0;
}

}  // namespace kl
