// The exported functions over one shared block and one process: how each
// string is cut and terminated, that settings arrive byte for byte, and what
// installing and removing the hook does to the process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/hook.h"
#include "engine/macro_table.h"
#include "engine/shared_block.h"
#include "frame/exports.h"
#include "platform/sim/sim.h"

namespace {

using kl::TProcess;
using kl::TSharedBlock;
using kl::sim::W;
using kl::sim::Window;

// The handle SetUp gives both to process_.Instance and to the simulated module list. It lies above
// 0x1000, which the module lookup test adds under the same file name, so a hook that took its
// module from process_.Instance would show this value instead.
const auto kInstance = reinterpret_cast<kl::win::HINSTANCE>(0x20000000);

// Fixture whose block starts as 0xEE in each byte, so an untouched byte can be told from one set
// to 0. Tests that loop over rows call SetUp again for each row. That renews the block and the
// simulated Windows, but of process_ it assigns just Block and Instance, so HookHandle and the
// compose fields carry over from row to row.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kl::sim::Reset();
    // The assignment frees the block of an earlier SetUp, so process_.Block has to be pointed at
    // the new one below. A reference into the old block does not survive a second SetUp.
    block_ = std::make_unique<TSharedBlock>();
    std::memset(block_.get(), 0xEE, sizeof(TSharedBlock));  // anything the call leaves alone
    process_.Block = block_.get();
    process_.Instance = kInstance;
    W().Modules[kInstance] = "C:\\Program Files\\Keyloom\\Keyloom32.dll";
    W().KeyLayout = kl::sim::UsLayout();
  }
  TSharedBlock& Block() { return *block_; }

  std::unique_ptr<TSharedBlock> block_;
  TProcess process_;
};

TEST_F(ExportsTest, SetIniFilePathStoresPathAndNulOrNothingThatDoesNotFit) {
  struct Row {
    const char* what;
    bool null;
    std::size_t length;  // of a path of 'p's
    std::size_t stored;  // the length byte: the path's characters and the NUL
  };
  // The edge is at 126 characters: the length byte, 126 characters and the NUL take 128 bytes. One
  // character more would need 129, and the expected result is then the same as for an empty path:
  // length byte 1 and a NUL.
  const Row rows[] = {
      {"null address", true, 0, 1},
      {"empty path", false, 0, 1},
      {"short path", false, 10, 11},
      {"126 characters: the longest that keeps its NUL", false, 126, 127},
      {"127 characters: the empty path, not a cut one", false, 127, 1},
      {"300 characters: the empty path", false, 300, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Without a fresh block the 'p's of the 126-character row would still lie in the field when
    // the 127-character row looks for 0xEE behind its NUL.
    SetUp();
    const std::string path(row.length, 'p');
    kl::SetIniFilePath(Block(), row.null ? nullptr : path.c_str());
    const std::uint8_t* ini = Block().IniPath;
    ASSERT_EQ(ini[0], row.stored) << "length byte";
    // The length byte counts the NUL, so the text is one shorter than stored. For a path that did
    // not fit, stored is 1 and both sides are empty strings.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ini + 1), row.stored - 1), path.substr(0, row.stored - 1));
    // Characters start at index 1, so the index of the NUL equals the length byte: 10 characters
    // fill 1 to 10 and the NUL is at 11, the value stored in ini[0].
    EXPECT_EQ(ini[row.stored], 0) << "the NUL is stored and counted";
    for (std::size_t i = row.stored + 1; i < sizeof Block().IniPath; ++i)
      ASSERT_EQ(ini[i], 0xEE) << "byte " << i << " of IniPath lies behind what is stored";
    EXPECT_EQ(Block().TranslationTable[0], 0xEE) << "nothing is written past the field";
  }
}

TEST_F(ExportsTest, APathThatDoesNotFitReplacesThePreviousOneWithNone) {
  kl::SetIniFilePath(Block(), "C:\\KEYLOOM\\KEYLOOM.INI");
  // 3 + 130 + 12 = 145 characters, well over the 126 that fit. The first call left a length byte
  // of 23, so the 1 expected below shows that a refused path does not leave the earlier one in
  // force.
  const std::string tooLong = "C:\\" + std::string(130, 'd') + "\\KEYLOOM.INI";
  kl::SetIniFilePath(Block(), tooLong.c_str());
  EXPECT_EQ(Block().IniPath[0], 1);
  EXPECT_EQ(Block().IniPath[1], 0);
}

// Null arguments: the empty value, or nothing done, and nothing written
// beyond what the call writes with its empty argument.
TEST_F(ExportsTest, NullArgumentsAreTheEmptyValue) {
  // The table: empty; what followed its first character stays where no search reaches.
  kl::SetTranslationTable(Block(), "aeX");
  kl::SetTranslationTable(Block(), nullptr);
  EXPECT_EQ(std::memcmp(Block().TranslationTable, "\0eX", 3), 0);
  EXPECT_EQ(Block().TranslationTable[3], 0);

  // The options: every field 0; what lies between them untouched.
  kl::SetSomeGlobals(Block(), nullptr);
  EXPECT_EQ(Block().AllowReversed, 0);
  EXPECT_EQ(Block().IgnoreCase, 0);
  EXPECT_EQ(Block().BeepFlags, 0u);
  EXPECT_EQ(Block().SimpleBeep, 0);
  EXPECT_EQ(Block().DecimalReplace, 0);
  EXPECT_EQ(Block().DecimalChar, 0);
  EXPECT_EQ(Block().Unused1, 0xEE);
  EXPECT_EQ(Block().LowLevelTerminals, 0xEE);
  EXPECT_EQ(Block().WideIniPath, 0xEE);
    EXPECT_EQ(Block().Unused7, 0xEE);

  // A macro without its key or its text is no macro.
  kl::ClearMacros(Block());
  const std::uint8_t key[] = {2, 'x', 'y'}, text[] = {2, 'h', 'i'};
  kl::AddMacro(Block(), nullptr, text);
  kl::AddMacro(Block(), key, nullptr);
  kl::AddMacro(Block(), nullptr, nullptr);
  EXPECT_EQ(Block().MacroCount, 0);
  EXPECT_EQ(Block().Macros[0].Key[0], 0xEE) << "no slot was written";
  kl::AddMacro(Block(), key, text);
  EXPECT_EQ(Block().MacroCount, 1) << "the table takes the next macro as before";

  // The identification: nothing written, nothing read.
  kl::GetDllIdentStr(nullptr);
}

TEST_F(ExportsTest, SetTranslationTableKeepsAtMost1023AndANul) {
  // 1023 characters fit exactly, with the NUL at index 1023. Of 1024 the last one is dropped, of
  // 2000 the last 977. Unlike a path that is too long, a table is cut and not emptied.
  for (std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{2000}}) {
    SCOPED_TRACE(length);
    SetUp();
    const std::string table(length, 't');
    kl::SetTranslationTable(Block(), table.c_str());
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(Block().TranslationTable)), 1023u);
    EXPECT_EQ(Block().TranslationTable[1023], 0);
    // MacroCount stands for the bytes behind the table. The cast is needed because the field is
    // signed while the fill pattern, read as 32 bits, is above the signed range.
    EXPECT_EQ(Block().MacroCount, static_cast<std::int32_t>(0xEEEEEEEE)) << "nothing is written past the field";
  }
}

TEST_F(ExportsTest, ShorterTableLeavesTheOlderCharactersBehindItsNul) {
  kl::SetTranslationTable(Block(), "aeXoeYueZ");
  kl::SetTranslationTable(Block(), "ssB");
  // The ten bytes are "ssB", its NUL where the 'o' was, the old "eYueZ" and the old NUL. Index 10
  // still holds the fill, so the first call wrote no padding behind its own NUL.
  EXPECT_EQ(std::memcmp(Block().TranslationTable, "ssB\0eYueZ\0", 10), 0);
  EXPECT_EQ(Block().TranslationTable[10], 0xEE);
}

// The record is placed so that its offset 10 is the last readable byte: a read
// of offset 11 or beyond faults.
class GuardedRecord {
 public:
  GuardedRecord() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null. It is turned into null here so that
    // the other members can test base_ alone.
    base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    // The second page loses all access, so the first byte behind the readable page faults when
    // touched.
    if (base_) mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedRecord() {
    if (base_) munmap(base_, 2 * page_);
  }
  // Ends the record flush with the readable page. With 4096-byte pages it starts at 4085, offset
  // 10 is byte 4095 and offset 11 would be byte 4096, in the closed page. Null tells the test that
  // the mapping failed.
  std::uint8_t* Record() { return base_ ? base_ + page_ - kl::some_globals::Size : nullptr; }

 private:
  std::size_t page_ = 0;
  std::uint8_t* base_ = nullptr;
};

TEST_F(ExportsTest, SetSomeGlobalsCopiesEveryByteUnchangedAndReadsNoFurther) {
  struct Row {
    std::uint8_t allowReversed, ignoreCase;
    std::uint32_t beepFlags;
    std::uint8_t simpleBeep, decimalReplace, decimalChar;
  };
  const Row rows[] = {
      {2, 0xFF, 0xFFFFFFFF, 2, 2, 0xE9},
      {1, 0, 0x80000001, 0, 0x80, ','},
      {0, 2, 0, 0xFF, 0, 0},
  };
  GuardedRecord guarded;
  std::uint8_t* record = guarded.Record();
  ASSERT_NE(record, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "BeepFlags 0x" << std::hex << row.beepFlags);
    SetUp();
    namespace g = kl::some_globals;
    std::memset(record, 0x77, g::Size);  // offsets 2 and 3 are not read
    record[g::AllowReversed] = row.allowReversed;
    record[g::IgnoreCase] = row.ignoreCase;
    std::memcpy(record + g::BeepFlags, &row.beepFlags, 4);
    record[g::SimpleBeep] = row.simpleBeep;
    record[g::DecimalReplace] = row.decimalReplace;
    record[g::DecimalChar] = row.decimalChar;
    kl::SetSomeGlobals(Block(), record);

    EXPECT_EQ(Block().AllowReversed, row.allowReversed);
    EXPECT_EQ(Block().IgnoreCase, row.ignoreCase);
    EXPECT_EQ(Block().BeepFlags, row.beepFlags);
    EXPECT_EQ(Block().SimpleBeep, row.simpleBeep);
    EXPECT_EQ(Block().DecimalReplace, row.decimalReplace);
    EXPECT_EQ(Block().DecimalChar, row.decimalChar);
    EXPECT_EQ(Block().Unused1, 0xEE);
    EXPECT_EQ(Block().LowLevelTerminals, 0xEE);
  EXPECT_EQ(Block().WideIniPath, 0xEE);
    EXPECT_EQ(Block().Unused7, 0xEE);
    for (std::uint8_t b : Block().Unused13) EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(Block().KeyLayout, 0xEEEEEEEEu);
    EXPECT_EQ(Block().NotifyWindow, 0xEEEEEEEEu);
  }
}

// A process in the middle of a sequence, so that the reset shows.
void MidSequence(TProcess& p) {
  p.ShiftDown = true;
  p.Composing = true;
  p.PendingPair[0] = 'a';
  p.PendingPair[1] = 'e';
  p.PendingPair[2] = 'x';
  p.ComposeState = kl::csAwaitRelease;
  p.LastEvent = {kl::win::HC_ACTION, 0x41, 0x80000000u};
}

TEST_F(ExportsTest, SetKeyboardHookRebuildsTableStoresWindowAndResetsStateEvenWhenItFails) {
  struct Row {
    const char* what;
    bool failHook;
    std::int32_t status;
  };
  // Both rows expect the same table, window and reset state. The status, HookHandle and the number
  // of hooks are what differ.
  const Row rows[] = {{"hook installed", false, 0}, {"hook not installed", true, 603}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Runs before the failure flag is set and empties the hook list, which holds the first row's
    // hook when the second row starts.
    SetUp();
    W().FailSetHook = row.failHook;
    MidSequence(process_);
    EXPECT_EQ(kl::SetKeyboardHook(process_, Window(0x1234)), row.status);

    EXPECT_EQ(Block().KeyCharTable['A'], 'a') << "KeyCharTable rebuilt from the layout";
    EXPECT_EQ(Block().KeyCharTable[256 + 'A'], 'A');
    EXPECT_EQ(Block().KeyCharTable[0x07], 0) << "a key that types nothing";
    EXPECT_EQ(Block().NotifyWindow, 0x1234u);
    EXPECT_FALSE(process_.ShiftDown);
    EXPECT_FALSE(process_.Composing);
    // The bitwise OR is 0 only if all three bytes are 0.
    EXPECT_EQ(process_.PendingPair[0] | process_.PendingPair[1] | process_.PendingPair[2], 0)
        << "all three bytes of PendingPair cleared";
    EXPECT_EQ(process_.ComposeState, kl::csIdle) << "expected csIdle";
    EXPECT_EQ(process_.LastEvent.Code, kl::win::HC_ACTION) << "LastEvent is not reset";
    EXPECT_EQ(process_.LastEvent.Key, 0x41);
    EXPECT_EQ(process_.LastEvent.Flags, 0x80000000u);
    // In the second row HookHandle still holds the first row's handle when the call is made.
    // Finding null afterwards shows that a failed install overwrites it.
    EXPECT_EQ(process_.HookHandle == nullptr, row.failHook);
    EXPECT_EQ(W().Hooks.size(), row.failHook ? 0u : 1u);
  }
}

TEST_F(ExportsTest, HookIsAKeyboardHookForAllThreadsInTheLibrarysOwnInstance) {
  // The library lies in a folder that the ANSI code page cannot spell, as
  // under the profile of a user named so: its file name in that page names
  // no module, and the hook takes the instance that the library was loaded as.
  const char* folders[] = {"C:\\Program Files\\Keyloom\\", "C:\\Users\\Łukasz Кейлум 日本\\AppData\\Local\\Programs\\Keyloom\\"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    kl::sim::Reset();
    W().KeyLayout = kl::sim::UsLayout();
    W().Modules[kInstance] = std::string(folder) + "Keyloom32.dll";
    ASSERT_EQ(kl::SetKeyboardHook(process_, Window(1)), 0);
    ASSERT_EQ(W().Hooks.size(), 1u);
    const kl::sim::Hook& hook = W().Hooks[0];
    EXPECT_EQ(hook.Id, kl::win::WH_KEYBOARD);
    EXPECT_EQ(hook.Proc, &kl::KeyboardHookProc);
    EXPECT_EQ(hook.ThreadId, 0u) << "all threads";
    EXPECT_EQ(hook.Module, kInstance);
    EXPECT_EQ(process_.HookHandle, hook.Handle);
  }
}

TEST_F(ExportsTest, SetIniFilePathOfTheExportEmptiesTheWidePath) {
  kl::TUnicodeExtension extension{};
  const std::u16string wide = u"C:\\Łukasz\\compat.ini";
  ASSERT_TRUE(kl::StoreWideIniPath(extension, wide.data(), wide.size()));
  process_.UnicodeExtension = &extension;
  kl::SetIniFilePath(process_, "C:\\Other\\compat.ini");
  EXPECT_EQ(extension.IniPathLength, 0) << "a path given through the export would lose to the wide one";
  EXPECT_STREQ(reinterpret_cast<const char*>(Block().IniPath + 1), "C:\\Other\\compat.ini");
  process_.UnicodeExtension = nullptr;
  kl::SetIniFilePath(process_, "C:\\Third.ini");  // an older library's mapping: no extension to empty
  EXPECT_STREQ(reinterpret_cast<const char*>(Block().IniPath + 1), "C:\\Third.ini");
}

// The process keeps one handle. The second install overwrites the first, and removal then has no
// way to reach the older hook.
TEST_F(ExportsTest, TwoHooksThenOneRemoveTakesOnlyTheNewer) {
  ASSERT_EQ(kl::SetKeyboardHook(process_, Window(1)), 0);
  ASSERT_EQ(kl::SetKeyboardHook(process_, Window(2)), 0);
  ASSERT_EQ(W().Hooks.size(), 2u);
  // Copied before the removal, because erasing an entry changes what the indexes of the list refer
  // to.
  const kl::win::HHOOK older = W().Hooks[0].Handle, newer = W().Hooks[1].Handle;
  EXPECT_EQ(process_.HookHandle, newer);

  // Set after both installs, since SetKeyboardHook would clear this state again.
  MidSequence(process_);
  EXPECT_NE(kl::RemoveKeyboardHook(process_), 0);
  ASSERT_EQ(W().Hooks.size(), 1u);
  EXPECT_EQ(W().Hooks[0].Handle, older) << "the first hook stays installed";
  EXPECT_EQ(process_.HookHandle, newer) << "HookHandle is not cleared";
  EXPECT_EQ(process_.ComposeState, kl::csAwaitRelease) << "removing the hook resets no compose state";
  EXPECT_TRUE(process_.Composing);

  EXPECT_EQ(kl::RemoveKeyboardHook(process_), 0) << "the newer hook is already gone";
  EXPECT_EQ(W().Hooks.size(), 1u);
}

TEST_F(ExportsTest, RemoveBeforeAnyHookReturnsZero) {
  // Puts a hook with handle 0x100 in the list while process_ has installed none, so a removal that
  // took whatever hook it found would be noticed.
  W().Hooks.push_back({kl::win::WH_KEYBOARD, nullptr, nullptr, 0, reinterpret_cast<kl::win::HHOOK>(0x100)});
  EXPECT_EQ(kl::RemoveKeyboardHook(process_), 0);
  EXPECT_EQ(W().Hooks.size(), 1u) << "another process's hook is not touched";
}

TEST_F(ExportsTest, GetDllIdentStrWritesExactly16Bytes) {
  std::uint8_t buffer[32];
  std::memset(buffer, 0xAA, sizeof buffer);
  kl::GetDllIdentStr(buffer);
  EXPECT_EQ(buffer[0], 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer + 1), 15), "v2.01 for Win95");
  // The length byte and 15 characters fill indexes 0 to 15. No NUL follows: index 16 must still
  // hold 0xAA, so a caller has to go by the length byte.
  for (std::size_t i = 16; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << "byte " << i << " was written";
}

}  // namespace
