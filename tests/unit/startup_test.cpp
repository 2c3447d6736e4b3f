// Start-up and shutdown in one process: the shared block, the running program's
// name from the process list, its compatibility value, and the error box when
// the block cannot be had. Each TProcess stands for one process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "engine/shared_block.h"
#include "frame/error.h"
#include "frame/exports.h"
#include "frame/shared_memory.h"
#include "frame/startup.h"
#include "platform/sim/sim.h"

namespace {

using kl::TProcess;
using kl::sim::W;
using kl::sim::Window;

// An invented handle: the tests use it as a value alone, and SetUp files the library's path under
// it, from which the box takes the name Keyloom32.dll.
const auto kInstance = reinterpret_cast<kl::win::HINSTANCE>(0x10000000);
constexpr const char* kIni = "C:\\KEYLOOM\\KEYLOOM.INI";

class StartupTest : public ::testing::Test {
 protected:
  // Tests that loop over rows call this again for each row. Reset comes first because it would
  // wipe the module, process id and process list set after it. Process 1000 is this process; 42 is
  // the other program that tests give the focus window to.
  void SetUp() override {
    kl::sim::Reset();
    W().Modules[kInstance] = "C:\\Program Files\\Keyloom\\Keyloom32.dll";
    W().CurrentProcessId = 1000;
    W().Processes = {{4, "C:\\WINDOWS\\EXPLORER.EXE"}, {42, "C:\\TOOLS\\WRITER.EXE"}, {1000, "C:\\KL\\CONTROL.EXE"}};
  }

  // A process that loads the library: a fresh TProcess, attached, and
  // unloaded again when the test lets go of it.
  struct Unload {
    // The detach must come before the delete, since it works on the object. It may follow a failed
    // load or an earlier detach in the test body, as a further detach finds no step left.
    void operator()(TProcess* p) const {
      kl::ProcessDetach(*p);
      delete p;
    }
  };
  // ProcessAttach gets nothing but the object, so Instance is filled in first. The result is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value, and the
  // process comes back even after a failed attach so that the test can look at what was left.
  std::unique_ptr<TProcess, Unload> Load(bool expectSuccess = true) {
    std::unique_ptr<TProcess, Unload> p(new TProcess);
    p->Instance = kInstance;
    EXPECT_EQ(kl::ProcessAttach(*p), expectSuccess);
    return p;
  }
  // Call it after SetUp and before Load: a reset drops the window, and the program's name is
  // settled during the attach.
  static void FocusOwnedBy(kl::win::DWORD processId) {
    W().Focus = Window(7);
    W().WindowProcess[Window(7)] = processId;
  }
};

TEST_F(StartupTest, CreatesTheBlockThenOpensIt) {
  auto controller = Load();
  ASSERT_NE(controller->SharedMem, nullptr);
  EXPECT_FALSE(controller->SharedMem->Existed()) << "the first process creates the block";
  EXPECT_STREQ(controller->SharedMem->Name(), "Keyloom");
  EXPECT_EQ(controller->SharedMem->Size(), 11520);
  ASSERT_EQ(W().Mappings.count("Keyloom"), 1u);
  EXPECT_EQ(W().Mappings["Keyloom"]->Bytes.size(), 11520u);
  ASSERT_EQ(static_cast<void*>(controller->Block), controller->SharedMem->View());
  EXPECT_EQ(W().Mappings["Keyloom"]->Holders, 2) << "one handle and one view of the block";
  const std::uint8_t zero[sizeof(kl::TSharedBlock)] = {};
  EXPECT_EQ(std::memcmp(controller->Block, zero, sizeof zero), 0) << "a created block is zero-filled";

  kl::SetTranslationTable(*controller->Block, "aeX");
  auto hooked = Load();
  EXPECT_TRUE(hooked->SharedMem->Existed()) << "a later process opens the block";
  EXPECT_STREQ(reinterpret_cast<const char*>(hooked->Block->TranslationTable), "aeX")
      << "start-up neither clears nor checks an opened block";
}

TEST_F(StartupTest, TargetExePathNamesTheProgramOfTheFocusWindowOrThisProcess) {
  struct Row {
    const char* what;
    bool focus;
    kl::win::DWORD owner;  // process of the focus window
    std::vector<kl::sim::Process> list;
    bool failSnapshot;
    const char* expected;
    kl::win::DWORD searched;  // id handed to CreateToolhelp32Snapshot
  };
  const std::vector<kl::sim::Process> list = W().Processes;
  const Row rows[] = {
      {"focus window of another process", true, 42, list, false, "C:\\TOOLS\\WRITER.EXE", 42},
      {"no focus window: this process", false, 0, list, false, "C:\\KL\\CONTROL.EXE", 1000},
      {"owner not in the list", true, 77, list, false, "", 77},
      {"this process not in the list", false, 0, {{4, "C:\\WINDOWS\\EXPLORER.EXE"}}, false, "", 1000},
      {"first matching entry wins", true, 42, {{42, "FIRST.EXE"}, {42, "SECOND.EXE"}}, false, "FIRST.EXE", 42},
      {"empty process list", true, 42, {}, false, "", 42},
      {"no snapshot", true, 42, list, true, "", 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    if (row.focus) FocusOwnedBy(row.owner);
    W().Processes = row.list;
    W().FailSnapshot = row.failSnapshot;
    auto p = Load();
    kl::FinishStartup(*p);  // a new block names no settings file: the first gesture key names the program
    EXPECT_STREQ(p->TargetExePath, row.expected);
    EXPECT_EQ(W().LastSnapshotProcessId, row.searched);
    EXPECT_EQ(W().OpenSnapshots, 0) << "the snapshot must be closed on every path";
  }
}

// A window of this process, always so where the hook loads the library, is
// named from the program's own image and gives what the process list gives
// for it (the file's name, in the case the program was started with); the
// list is walked only when the image's path cannot be had whole.
TEST_F(StartupTest, AWindowOfThisProcessIsNamedFromItsImageAsTheListNamesIt) {
  struct Row {
    const char* what;
    std::string image;   // GetModuleFileNameA(null); empty: it fails
    std::string listed;  // this process's entry in the list, as Windows names it
    bool walked;         // the list was walked all the same
  };
  const std::string longDirectory = "C:\\" + std::string(1000, 'd') + "\\";
  const Row rows[] = {
      {"a program", "C:\\KL\\CONTROL.EXE", "CONTROL.EXE", false},
      {"an odd case and a space", "C:\\Apps\\Odd Case\\MiXeD CaSe.ExE", "MiXeD CaSe.ExE", false},
      {"a path of 1023 characters", longDirectory + std::string(1023 - longDirectory.size(), 'n'),
       std::string(1023 - longDirectory.size(), 'n'), false},
      {"a path too long for the buffer", longDirectory + std::string(30, 'f') + ".EXE",
       std::string(30, 'f') + ".EXE", true},
      {"no image name", "", "NONAME.EXE", true},
      {"a name of 255 characters", "C:\\" + std::string(251, 'L') + ".EXE", std::string(251, 'L') + ".EXE", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    if (!row.image.empty()) W().Modules[nullptr] = row.image;
    W().Processes = {{4, "EXPLORER.EXE"}, {1000, row.listed}};
    auto controller = Load();  // sets the path, so that the lookup shows the key
    kl::SetIniFilePath(*controller->Block, kIni);
    W().LastSnapshotProcessId = 0;
    FocusOwnedBy(1000);
    auto own = Load();
    EXPECT_EQ(W().LastSnapshotProcessId, row.walked ? 1000u : 0u);
    EXPECT_EQ(W().OpenSnapshots, 0);
    W().Focus = nullptr;  // the controlling program at load: no focus window, this process all the same
    W().LastSnapshotProcessId = 0;
    auto listed = Load();
    EXPECT_EQ(W().LastSnapshotProcessId, row.walked ? 1000u : 0u);
    EXPECT_EQ(std::string(own->TargetExePath), row.listed);
    EXPECT_STREQ(own->TargetExePath, listed->TargetExePath);
    EXPECT_EQ(W().IniReads.back(), std::string(kIni) + "|Compatibility|" + row.listed);
  }
}

TEST_F(StartupTest, TargetExePathTakesAtMost260Characters) {
  const std::string longName = "C:\\" + std::string(300, 'N') + ".EXE";
  W().Processes = {{1000, longName}};  // fills szExeFile without a NUL
  auto p = Load();
  kl::FinishStartup(*p);
  EXPECT_EQ(std::strlen(p->TargetExePath), 260u);
  EXPECT_EQ(std::string(p->TargetExePath), longName.substr(0, 260));
}

// An empty file name names no settings file: Windows gives the default, 0,
// for it, and the start-up asks nothing.
TEST_F(StartupTest, AnEmptySettingsPathGivesZeroWithoutALookup) {
  auto controller = Load();
  EXPECT_EQ(controller->CompatFlags, 0);
  EXPECT_TRUE(W().IniReads.empty()) << "a new block has an empty IniPath";
  struct Row {
    const char* what;
    std::uint8_t field[4];  // IniPath's length byte and first characters
  };
  const Row rows[] = {
      {"SetIniFilePath(\"\"): one NUL", {1, 0}},
      {"a length and a NUL first", {3, 0, 'a', 0}},
      {"length 0 before characters", {0, 'a', 'b', 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::memcpy(controller->Block->IniPath, row.field, sizeof row.field);
    W().IniFiles[""]["Compatibility"]["WRITER.EXE"] = "3";
    FocusOwnedBy(42);
    auto hooked = Load();
    EXPECT_EQ(hooked->CompatFlags, 0);
    EXPECT_STREQ(hooked->TargetExePath, "") << "nothing at load reads the name";
    kl::FinishStartup(*hooked);
    EXPECT_STREQ(hooked->TargetExePath, "C:\\TOOLS\\WRITER.EXE") << "the first gesture key names the program";
    EXPECT_TRUE(W().IniReads.empty());
  }
}

TEST_F(StartupTest, CompatFlagsComeFromTheSettingsFileThatIniPathNames) {
  auto controller = Load();
  kl::SetIniFilePath(*controller->Block, kIni);
  struct Row {
    const char* what;
    bool file;
    const char* key;
    const char* value;
    std::int32_t expected;
  };
  const Row rows[] = {
      {"entry for the program", true, "WRITER.EXE", "3", 3},
      {"the controller types there", true, "WRITER.EXE", "4", 4},
      {"Keyloom is off there", true, "WRITER.EXE", "8", 8},
      {"off, with the other bits", true, "WRITER.EXE", "15", 15},
      {"no entry for the program", true, "OTHER.EXE", "1", 0},
      {"no settings file", false, nullptr, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    W().IniFiles.clear();
    W().IniReads.clear();
    if (row.file) W().IniFiles[kIni]["Compatibility"][row.key] = row.value;
    FocusOwnedBy(42);
    auto hooked = Load();
    EXPECT_EQ(hooked->CompatFlags, row.expected);
    EXPECT_EQ(hooked->HandsKeysOn, (row.expected & (kl::cfControllerTypes | kl::cfKeyloomOff)) != 0);
    ASSERT_EQ(W().IniReads.size(), 1u);
    EXPECT_EQ(W().IniReads[0], std::string(kIni) + "|Compatibility|WRITER.EXE");
  }
}

// In Windows Terminal the library hands every key on while the
// controller's low-level path serves the terminal, and only then.
TEST_F(StartupTest, WindowsTerminalIsLeftToTheLowLevelPathWhileItServesIt) {
  struct Row {
    const char* what;
    std::string program;
    std::uint8_t flag;
    bool handsOn;
  } rows[] = {
      {"the terminal, the path serving it", "WindowsTerminal.exe", 1, true},
      {"in any case", "WINDOWSTERMINAL.EXE", 1, true},
      {"the terminal, no path", "WindowsTerminal.exe", 0, false},
      {"another program, the path running", "WindowsTerminal2.exe", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    auto controller = Load();
    controller->Block->LowLevelTerminals = row.flag;
    W().Processes = {{42, row.program}};
    FocusOwnedBy(42);
    auto hooked = Load();
    EXPECT_EQ(hooked->CompatFlags, 0);
    EXPECT_EQ(hooked->HandsKeysOn, row.handsOn);
  }
}

TEST_F(StartupTest, IniPathWithoutItsNulStillEndsAtTheField) {
  auto controller = Load();
  // Another program's path: 127 characters and no NUL, as SetIniFilePath never stores one.
  const std::string path(200, 'p');
  // The first byte is the length and the characters follow it. Here all 127 are filled, so no NUL
  // ends the text within the field.
  controller->Block->IniPath[0] = 127;
  std::memcpy(controller->Block->IniPath + 1, path.data(), 127);
  // A read that ran past the field would carry these T's into the recorded path.
  std::memset(controller->Block->TranslationTable, 'T', 16);  // what follows the field
  W().IniReads.clear();
  auto hooked = Load();
  ASSERT_EQ(W().IniReads.size(), 1u);
  EXPECT_EQ(W().IniReads[0], path.substr(0, 127) + "|Compatibility|CONTROL.EXE");
}

// Upper-case hex padded to two digits per pointer byte, the form the box prints: with 4-byte
// pointers 0x1A2B becomes 00001A2B, with 8-byte pointers it has 16 digits.
std::string Hex(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)),
                reinterpret_cast<std::uintptr_t>(address));
  return text;
}

// The address of the failure inside TSharedMemory, as a direct use of the
// class reports it. Resets the simulated Windows.
const void* RaiseAddress(bool mapFails) {
  kl::sim::Reset();
  // One switch is on and the other off, so the argument decides whether creating or mapping is the
  // step that fails.
  W().FailCreateMapping = !mapFails;
  W().FailMapView = mapFails;
  kl::TSharedMemory m;
  (void)m.SetName("probe");
  // The name alone opened nothing at size 0, so the failure comes from this call. Its address
  // belongs to a place inside TSharedMemory, so start-up failing at the same place must report the
  // same one.
  return m.SetSize(16).Address;
}

TEST_F(StartupTest, ASettingsFileThatTheAnsiPageCannotSpellIsReadThroughTheWidePath) {
  // The user's folder is named in letters outside the ANSI code page: the
  // controller stores the path in UTF-16 in the Unicode block's extension,
  // and IniPath empty, or the ANSI form where the page spells it, and marks
  // the first case in the first block (WideIniPath), which alone has the
  // load open the Unicode block.
  const std::string folder = "C:\\Users\\Łukasz Кейлум 日本\\AppData\\Roaming\\Keyloom\\";
  const std::u16string wideFolder = u"C:\\Users\\Łukasz Кейлум 日本\\AppData\\Roaming\\Keyloom\\";
  const std::string unterminated(kl::kWideIniPathMax, 'x');
  W().IniFiles[folder + "compat.ini"]["Compatibility"]["WRITER.EXE"] = "4";
  W().IniFiles[kIni]["Compatibility"]["WRITER.EXE"] = "2";
  W().IniFiles[unterminated]["Compatibility"]["WRITER.EXE"] = "1";
  struct Row {
    const char* what;
    std::uint8_t mark;         // the first block's WideIniPath
    const char* ansi;          // IniPath
    std::u16string wide;       // the extension's path
    std::uint16_t length;      // its length field
    std::string read;          // the file the lookup asked
    bool wideRead;
    std::int32_t expected;
  };
  const std::u16string widePath = wideFolder + u"compat.ini";
  const auto n = static_cast<std::uint16_t>(widePath.size());
  const Row rows[] = {
      {"the wide path", 1, "", widePath, n, folder + "compat.ini", true, 4},
      {"any mark but zero", 0xFF, "", widePath, n, folder + "compat.ini", true, 4},
      {"the wide path before IniPath", 1, kIni, widePath, n, folder + "compat.ini", true, 4},
      {"without the mark IniPath names the file", 0, kIni, widePath, n, kIni, false, 2},
      {"without the mark and IniPath no file", 0, "", widePath, n, "", false, 0},
      {"IniPath alone, as an older controller leaves it", 0, kIni, u"", 0, kIni, false, 2},
      {"a mark without a wide path: IniPath", 1, kIni, u"", 0, kIni, false, 2},
      {"the ANSI page's best fit names another file", 0, "C:\\Users\\Lukasz ??????? ??\\compat.ini", u"", 0,
       "C:\\Users\\Lukasz ??????? ??\\compat.ini", false, 0},
      {"a length beyond the field is no path", 1, kIni, widePath, 0xFFFF, kIni, false, 2},
      {"a length of one unit more than the field holds", 1, kIni, widePath, kl::kWideIniPathMax + 1, kIni, false, 2},
      {"a path of the whole field without its NUL ends at the field", 1, kIni, std::u16string(4000, u'x'),
       kl::kWideIniPathMax, unterminated, true, 1},
      {"a wide path that starts with its NUL names no file, and IniPath is not asked", 1, kIni,
       std::u16string(1, u'\0') + u"compat.ini", 11, "", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto controller = Load();
    kl::FinishStartup(*controller);
    ASSERT_NE(controller->UnicodeExtension, nullptr);
    kl::SetIniFilePath(*controller->Block, row.ansi);
    controller->Block->WideIniPath = row.mark;
    // Written as any program of the session could: the field, then what follows it.
    auto* bytes = reinterpret_cast<std::uint8_t*>(controller->UnicodeExtension);
    std::memset(bytes, 'y', kl::kUnicodeExtensionSize);
    std::memcpy(bytes + 2, row.wide.data(), std::min(row.wide.size(), std::size_t{kl::kWideIniPathMax + 1}) * 2);
    controller->UnicodeExtension->IniPathLength = row.length;
    W().IniReads.clear();
    W().WideIniReads = 0;
    FocusOwnedBy(42);
    auto hooked = Load();
    EXPECT_EQ(hooked->CompatFlags, row.expected);
    EXPECT_EQ(hooked->UnicodeExtension != nullptr, row.mark != 0) << "the Unicode block opened at load";
    if (row.read.empty()) {
      EXPECT_TRUE(W().IniReads.empty());
    } else {
      ASSERT_EQ(W().IniReads.size(), 1u);
      EXPECT_EQ(W().IniReads[0], row.read + "|Compatibility|WRITER.EXE");
    }
    EXPECT_EQ(W().WideIniReads, row.wideRead ? 1 : 0);
    W().Focus = nullptr;
  }
}

// What a hooked program's load asks of Windows: the first block's mapping
// and view, and the rest only where something at load reads it. Every one
// of these calls goes to the system's server; the rest of start-up makes the
// others at the first key that can begin a gesture.
TEST_F(StartupTest, TheLoadAsksOnlyWhatItNeeds) {
  const std::vector<std::string> block = {"CreateFileMappingA", "GetLastError", "MapViewOfFile"};
  const std::vector<std::string> unicode = {"CreateFileMappingA", "MapViewOfFile"};
  const std::vector<std::string> name = {"GetFocus", "GetWindowThreadProcessId", "GetCurrentProcessId",
                                         "GetModuleFileNameA"};
  struct Row {
    const char* what;
    const char* ansi;
    std::uint8_t mark, terminals;
    std::vector<std::vector<std::string>> load, rest;  // the calls, in order
  };
  const std::vector<std::string> readA = {"GetPrivateProfileIntA"};
  const Row rows[] = {
      {"no settings file", "", 0, 0, {block}, {unicode, name}},
      {"a settings file in the ANSI page", kIni, 0, 0, {block, name, readA}, {unicode}},
      {"the wide path's mark, and no wide path", kIni, 1, 0, {block, unicode, name, readA}, {}},
      {"the terminal rule", "", 0, 1, {block, name}, {unicode}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    W().Modules[nullptr] = "C:\\TOOLS\\WRITER.EXE";
    {
      auto controller = Load();
      kl::SetIniFilePath(*controller->Block, row.ansi);
      controller->Block->WideIniPath = row.mark;
      controller->Block->LowLevelTerminals = row.terminals;
      FocusOwnedBy(1000);
      W().RecordCalls = true;
      W().Calls.clear();
      auto hooked = Load();
      const auto flat = [](const std::vector<std::vector<std::string>>& parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
      };
      EXPECT_EQ(W().Calls, flat(row.load));
      W().Calls.clear();
      kl::FinishStartup(*hooked);
      EXPECT_EQ(W().Calls, flat(row.rest));
      EXPECT_NE(hooked->Unicode, nullptr);
      EXPECT_STREQ(hooked->TargetExePath, "WRITER.EXE");
      W().Calls.clear();
      kl::FinishStartup(*hooked);
      EXPECT_TRUE(W().Calls.empty()) << "the rest runs once";
      W().RecordCalls = false;
    }
  }
}

// A hooked program's load leaves the Unicode block closed (no mark): the
// first key that can begin a gesture opens it, before it reads the compose
// key there, so that a compose key of the controller's choice works from
// that very key on. No other key opens it, and neither does any key where
// the library hands every key on.
TEST_F(StartupTest, TheFirstKeyThatCanBeginAGestureOpensTheUnicodeBlock) {
  constexpr std::uint32_t kCtrl = 0x11, kShift = 0x10, kCaps = 0x14, kA = 0x41, kDecimal = 0x6E;
  struct Key {
    std::int32_t code;
    std::uint32_t vk, flags;
  };
  const Key ctrl = {0, kCtrl, kl::sim::kTypedDown};
  struct Row {
    const char* what;
    std::vector<Key> before;  // keys that leave the block closed
    Key first;                // the key that opens it
    std::uint8_t composeKey;  // the controller's choice in the extension
    kl::win::LRESULT result;  // what becomes of that key
  };
  const Row rows[] = {
      {"Ctrl, the Ctrl tap", {}, ctrl, kl::ckCtrl, 0},
      {"Shift, after a letter, the decimal key and a peek at Ctrl",
       {{0, kA, kl::sim::kTypedDown}, {0, kDecimal, kl::sim::kTypedDown}, {kl::win::HC_NOREMOVE, kCtrl, kl::sim::kTypedDown}},
       {0, kShift, kl::sim::kTypedDown},
       kl::ckCtrl,
       0},
      {"a Ctrl that the library posted itself", {{0, kCtrl, 0x00000001u}}, ctrl, kl::ckCtrl, 0},
      {"Caps Lock as the compose key: taken at once", {}, {0, kCaps, kl::sim::kTypedDown}, kl::ckCapsLock, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    auto controller = Load();
    kl::FinishStartup(*controller);
    ASSERT_NE(controller->UnicodeExtension, nullptr);
    controller->UnicodeExtension->Sequence.ComposeKey = row.composeKey;
    FocusOwnedBy(1000);
    auto hooked = Load();
    for (const Key& k : row.before) {
      kl::HandleHookedKey(*hooked, k.code, k.vk, k.flags);
      EXPECT_EQ(hooked->Unicode, nullptr) << "a key that begins no gesture opened the block";
    }
    EXPECT_EQ(kl::HandleHookedKey(*hooked, row.first.code, row.first.vk, row.first.flags), row.result);
    EXPECT_NE(hooked->Unicode, nullptr);
    EXPECT_NE(hooked->UnicodeExtension, nullptr);
    EXPECT_EQ(hooked->StartupRest, nullptr);
  }

  // Where the settings file leaves the program to the controller, no key opens it.
  SetUp();
  auto controller = Load();
  kl::SetIniFilePath(*controller->Block, kIni);
  W().IniFiles[kIni]["Compatibility"]["WRITER.EXE"] = "8";
  FocusOwnedBy(42);
  auto off = Load();
  ASSERT_TRUE(off->HandsKeysOn);
  for (std::uint32_t vk : {kCtrl, kShift, kCaps}) kl::HandleHookedKey(*off, 0, vk, kl::sim::kTypedDown);
  EXPECT_EQ(off->Unicode, nullptr);
}

// The controlling program's calls open the Unicode block before they use it
// or the controller writes it: SetIniFilePath, which the controller calls
// first, and SetKeyboardHook, which a helper calls alone. SetIniFilePath also
// clears the wide path's mark, since it empties the wide path.
TEST_F(StartupTest, TheControllersCallsOpenTheUnicodeBlockAndClearTheMark) {
  auto controller = Load();
  ASSERT_EQ(controller->Unicode, nullptr);
  controller->Block->WideIniPath = 1;
  kl::SetIniFilePath(*controller, kIni);
  EXPECT_NE(controller->UnicodeExtension, nullptr);
  EXPECT_EQ(controller->Block->WideIniPath, 0);
  auto helper = Load();
  ASSERT_EQ(helper->Unicode, nullptr);
  W().KeyLayout = kl::sim::UsLayout();
  kl::SetKeyboardHook(*helper, Window(3));
  EXPECT_NE(helper->UnicodeExtension, nullptr);
  EXPECT_EQ(W().Mappings[kl::kUnicodeBlockName]->Holders, 4) << "each process holds a handle and a view";
}

TEST_F(StartupTest, FailureShowsTheBoxUndoesStartupAndFailsTheLoad) {
  struct Row {
    const char* what;
    bool mapFails;
    // The text as the box shows it, with a full stop that the TSharedMemory message itself does
    // not have.
    const char* message;
  };
  const Row rows[] = {
      {"mapping cannot be created", false, "TSharedmemory.create handle error."},
      {"view cannot be mapped", true, "Tfilemapping map view error."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Must come before SetUp: it resets the simulation and leaves a failure switch on, and SetUp
    // then restores the modules and processes that the load needs.
    const void* address = RaiseAddress(row.mapFails);
    ASSERT_NE(address, nullptr);
    SetUp();
    W().FailCreateMapping = !row.mapFails;
    W().FailMapView = row.mapFails;
    auto p = Load(false);

    ASSERT_EQ(W().MessageBoxes.size(), 1u) << "one box, at load";
    const kl::sim::MessageBox& box = W().MessageBoxes[0];
    EXPECT_EQ(box.Owner, nullptr);
    EXPECT_EQ(box.Caption, "Application Error");
    EXPECT_EQ(box.Type, kl::win::MB_ICONERROR | kl::win::MB_TASKMODAL);
    EXPECT_EQ(box.Text, "Exception Exception in module Keyloom32.dll at " + Hex(address) + ".\n" + row.message);

    EXPECT_EQ(p->SharedMem, nullptr) << "the shutdown steps ran and destroyed SharedMem";
    EXPECT_EQ(p->Block, nullptr);
    EXPECT_EQ(p->ShutdownCount, 0);
    EXPECT_TRUE(W().IniReads.empty()) << "the compatibility start-up must not run";
    EXPECT_EQ(W().LastSnapshotProcessId, 0u) << "no process list was taken";
    EXPECT_STREQ(p->TargetExePath, "");

    // The shutdown steps already ran in the failed attach, so this detach must add no second box;
    // the deleter sends another at the end of the row.
    kl::ProcessDetach(*p);  // Windows still sends the detach of the failed load
    EXPECT_EQ(W().MessageBoxes.size(), 1u);
  }
}

// Another program made the mapping "Keyloom" smaller than the block: the
// view of the whole block is refused, and start-up fails as for any view
// that cannot be mapped, before anything reads or writes the block.
TEST_F(StartupTest, ABlockCreatedTooSmallIsABlockThatCannotBeMapped) {
  struct Row {
    const char* what;
    kl::win::DWORD size;  // of the mapping the other program created
    bool loads;
  };
  const Row rows[] = {
      {"4096 bytes", 4096, false},
      {"one byte short", 11519, false},
      {"the block's size", 11520, true},
      {"larger: the block is its first 11520 bytes", 16384, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The short mapping is refused at the same place as a view that fails outright, so the address
    // of a forced failure is the one expected.
    const void* address = RaiseAddress(true);
    SetUp();
    // The other program's mapping, with MacroCount 75 where the block has it.
    const kl::win::HANDLE other = kl::win::CreateFileMappingA(kl::win::INVALID_HANDLE_VALUE, nullptr,
                                                              kl::win::PAGE_READWRITE, 0, row.size, "Keyloom");
    ASSERT_NE(other, nullptr);
    std::vector<std::uint8_t>& bytes = W().Mappings["Keyloom"]->Bytes;
    // The guard keeps the write inside a mapping too short to reach MacroCount. Setting the first
    // byte suffices, as the other three are zero and x86 stores the low byte first.
    if (bytes.size() >= offsetof(kl::TSharedBlock, MacroCount) + 4) bytes[offsetof(kl::TSharedBlock, MacroCount)] = 75;

    auto p = Load(row.loads);
    if (row.loads) {
      EXPECT_TRUE(p->SharedMem->Existed());
      EXPECT_EQ(p->Block->MacroCount, 75);
      EXPECT_TRUE(W().MessageBoxes.empty());
      continue;
    }
    ASSERT_EQ(W().MessageBoxes.size(), 1u) << "the box of a view that cannot be mapped";
    EXPECT_EQ(W().MessageBoxes[0].Text,
              "Exception Exception in module Keyloom32.dll at " + Hex(address) + ".\nTfilemapping map view error.");
    EXPECT_EQ(p->Block, nullptr) << "no view of the block was kept";
    EXPECT_TRUE(W().IniReads.empty()) << "the compatibility start-up must not run";
    EXPECT_EQ(W().Mappings["Keyloom"]->Bytes.size(), row.size) << "nothing grew or rewrote the other mapping";
    // The other program took a handle and no view, so 1 is its share alone; a load that kept its
    // handle would make it 2.
    EXPECT_EQ(W().Mappings["Keyloom"]->Holders, 1) << "the failed load let its handle go";
    kl::win::CloseHandle(other);
    EXPECT_EQ(W().Mappings.count("Keyloom"), 0u) << "so the mapping ends with its maker's handle";
    auto later = Load();
    EXPECT_FALSE(later->SharedMem->Existed()) << "and the next load creates the block whole";
  }
}

// An AppContainer, or a process below medium integrity, fails the load
// without the box; every other process shows it, a token that cannot be
// read included.
TEST_F(StartupTest, ASandboxedProcessFailsTheLoadWithoutTheBox) {
  constexpr kl::win::DWORD kUntrusted = 0x0000, kLow = 0x1000, kMedium = 0x2000, kMediumPlus = 0x2100,
                           kHigh = 0x3000, kSystem = 0x4000;
  struct Row {
    const char* what;
    bool appContainer;
    kl::win::DWORD integrity;
    bool noAppContainerClass;  // a Windows before 8
    bool tokenFails;
    // Expected only from medium integrity up and outside an AppContainer; the failed-token row
    // expects it although its integrity is low, because that value cannot be read.
    bool box;
  };
  const Row rows[] = {
      {"medium integrity", false, kMedium, false, false, true},
      {"medium plus", false, kMediumPlus, false, false, true},
      {"high (elevated)", false, kHigh, false, false, true},
      {"system", false, kSystem, false, false, true},
      {"low integrity", false, kLow, false, false, false},
      {"untrusted", false, kUntrusted, false, false, false},
      {"an AppContainer (at low integrity, as Windows runs them)", true, kLow, false, false, false},
      {"an AppContainer at medium integrity", true, kMedium, false, false, false},
      {"low integrity on a Windows without AppContainers", false, kLow, true, false, false},
      {"medium on a Windows without AppContainers", false, kMedium, true, false, true},
      {"a token that cannot be opened", false, kLow, false, true, true},
  };
  enum Failure { NameTaken, TooSmall };
  // The box depends on the token and not on what went wrong, so every row is run both for a
  // mapping that cannot be created and for one too short to view.
  for (Failure failure : {NameTaken, TooSmall}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << (failure == NameTaken ? "the name taken: " : "the block too small: ")
                                      << row.what);
      SetUp();
      W().TokenAppContainer = row.appContainer;
      W().TokenIntegrity = row.integrity;
      W().NoTokenIsAppContainer = row.noAppContainerClass;
      W().FailOpenToken = row.tokenFails;
      if (failure == NameTaken) {
        W().FailMappingName = "Keyloom";
      } else {
        // The handle is not kept: the mapping has to last through the load, and the next reset
        // clears it.
        ASSERT_NE(kl::win::CreateFileMappingA(kl::win::INVALID_HANDLE_VALUE, nullptr, kl::win::PAGE_READWRITE, 0,
                                              4096, "Keyloom"),
                  nullptr);
      }
      auto p = Load(false);
      EXPECT_EQ(W().MessageBoxes.size(), row.box ? 1u : 0u);
      EXPECT_EQ(p->SharedMem, nullptr) << "the shutdown steps ran all the same";
      EXPECT_EQ(p->Block, nullptr);
      EXPECT_TRUE(W().IniReads.empty());
      EXPECT_EQ(W().OpenTokens, 0) << "the token is closed again";
    }
  }
}

TEST_F(StartupTest, ASandboxedProcessThatHasTheBlockLoadsAsAnyOther) {
  W().TokenAppContainer = true;
  W().TokenIntegrity = 0x1000;
  auto p = Load();
  EXPECT_NE(p->Block, nullptr);
  EXPECT_EQ(W().TokenQueries, 0) << "the token is read only when start-up fails";
}

TEST_F(StartupTest, ShutdownRunsOnceAndLeavesTheBlockMapped) {
  auto p = Load();
  kl::TSharedBlock* block = p->Block;
  // A mark that shows whether the bytes outlive the shutdown; a block created anew would read 0
  // here.
  block->DecimalChar = ',';
  const int before = W().MappingCalls;
  kl::ProcessDetach(*p);
  EXPECT_EQ(p->SharedMem, nullptr);
  EXPECT_EQ(p->Block, block) << "Block keeps pointing at the view";
  EXPECT_EQ(W().MappingCalls, before) << "shutdown unmaps and closes nothing";
  ASSERT_EQ(W().Mappings.count("Keyloom"), 1u);
  EXPECT_EQ(W().Mappings["Keyloom"]->Holders, 2) << "handle and view stay until the process ends";
  EXPECT_EQ(block->DecimalChar, ',');

  kl::ProcessDetach(*p);  // a second detach finds no step left
  EXPECT_EQ(p->ShutdownCount, 0);
  EXPECT_EQ(W().MappingCalls, before);

  auto later = Load();
  EXPECT_TRUE(later->SharedMem->Existed()) << "the unloaded process still holds the block";
  EXPECT_EQ(later->Block->DecimalChar, ',');
}

}  // namespace
