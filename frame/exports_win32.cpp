// The exported functions of Keyloom32.dll and Keyloom64.dll, named and
// numbered in Keyloom32.def (the 64-bit build takes the same list). Each hands
// this process's state to the code that does the work.
#include "include/keyloom32.h"

#include "engine/keystrokes.h"
#include "engine/macros.h"
#include "frame/exports.h"
#include "frame/unicode_table.h"

// Checks at compile time that the records callers pass have the byte layout the library reads,
// then forwards each exported call with the state it needs. Settings, tables and macros go into
// blocks shared between processes, so a hook in another program reads what the controller wrote.
// Hook calls and the target name use this process's own state.
static_assert(sizeof(TSomeGlobals) == kl::some_globals::Size);
static_assert(offsetof(TSomeGlobals, AllowReversed) == kl::some_globals::AllowReversed);
static_assert(offsetof(TSomeGlobals, IgnoreCase) == kl::some_globals::IgnoreCase);
// Packed, BeepFlags sits at 4 and DecimalChar at 10, 11 bytes in all; natural alignment would pad
// the record to 12.
static_assert(offsetof(TSomeGlobals, BeepFlags) == kl::some_globals::BeepFlags);
static_assert(offsetof(TSomeGlobals, SimpleBeep) == kl::some_globals::SimpleBeep);
static_assert(offsetof(TSomeGlobals, DecimalReplace) == kl::some_globals::DecimalReplace);
static_assert(offsetof(TSomeGlobals, DecimalChar) == kl::some_globals::DecimalChar);
// The caller's array is read in place through a cast, so a different size would misplace every
// entry after the first.
static_assert(sizeof(TUnicodeEntry) == sizeof(kl::TUnicodeEntry));
static_assert(offsetof(TUnicodeEntry, First) == offsetof(kl::TUnicodeEntry, First));
static_assert(offsetof(TUnicodeEntry, Second) == offsetof(kl::TUnicodeEntry, Second));
static_assert(offsetof(TUnicodeEntry, Third) == offsetof(kl::TUnicodeEntry, Third));
static_assert(offsetof(TUnicodeEntry, Fourth) == offsetof(kl::TUnicodeEntry, Fourth));
static_assert(offsetof(TUnicodeEntry, CodePoint) == offsetof(kl::TUnicodeEntry, CodePoint));
static_assert(KEYLOOM_LONGER_SEQUENCE == kl::kLongerSequenceMark);

namespace {
kl::TProcess& Process() { return kl::ThisProcess(); }
// Needs no null check: ProcessAttach fails the load unless Block was set, and shutdown leaves it
// pointing at the view.
kl::TSharedBlock& Block() { return *kl::ThisProcess().Block; }
}  // namespace

extern "C" {

void KEYLOOM_API PrintTargetName(void) {
  kl::FinishStartup(Process());
  kl::PrintTargetName(Process());
}
void KEYLOOM_API SetIniFilePath(const char* path) { kl::SetIniFilePath(Process(), path); }
void KEYLOOM_API SetTranslationTable(const char* table) { kl::SetTranslationTable(Block(), table); }
void KEYLOOM_API SetSomeGlobals(const TSomeGlobals* settings) {
  kl::SetSomeGlobals(Block(), reinterpret_cast<const std::uint8_t*>(settings));
}
int32_t KEYLOOM_API SetKeyboardHook(void* notifyWindow) {
  return kl::SetKeyboardHook(Process(), static_cast<kl::win::HWND>(notifyWindow));
}
int KEYLOOM_API RemoveKeyboardHook(void) { return kl::RemoveKeyboardHook(Process()); }
void KEYLOOM_API GetDllIdentStr(unsigned char* buffer) { kl::GetDllIdentStr(buffer); }
void KEYLOOM_API ClearMacros(void) { kl::ClearMacros(Block()); }
void KEYLOOM_API AddMacro(const unsigned char* key, const unsigned char* text) { kl::AddMacro(Block(), key, text); }
int32_t KEYLOOM_API SetUnicodeTable(const TUnicodeEntry* entries, int32_t count) {
  kl::FinishStartup(Process());
  return kl::SetUnicodeTable(Process().Unicode, reinterpret_cast<const kl::TUnicodeEntry*>(entries), count,
                             Process().UnicodeExtension);
}

}  // extern "C"
