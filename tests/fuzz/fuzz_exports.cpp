// The exported functions called in any order with any strings and settings
// records, over a shared block that starts as any 11520 bytes and that other
// programs write into between the calls. After every call the whole block is
// compared with what the call may write, byte for byte.
//
// Every argument lives in a heap block of exactly its size (a string and its
// NUL; a length byte and its characters; the 11 bytes of a settings record;
// the 16 bytes of an identification buffer), so that any read or write past
// one is a sanitizer report.
//
// Input: the length of the calls (2 bytes, little-endian), a fill byte for
// the block, CompatFlags (4 bytes), the program's path (a 2-byte length,
// little-endian, taken modulo 261, and its characters), the calls, then the
// block's first bytes; the block's bytes
// that the input leaves are the fill byte. One call: a byte whose value mod 10
// picks it, then its arguments; a byte of 200 or more passes the call a null
// address where it takes one, and reads no argument for it:
//   0 SetIniFilePath       a length byte n (255: the null address), n characters
//   1 SetTranslationTable  a 2-byte length n (little-endian, at most 2047), n characters
//   2 SetSomeGlobals       11 bytes
//   3 ClearMacros
//   4 AddMacro             a length byte n, n characters; a length byte m, m
//                          characters (null: the key, the text or both, by the
//                          byte's tens digit mod 3)
//   5 SetKeyboardHook      a window (4 bytes), a byte: bit 0 the hook cannot be
//                          installed, bits 1-2 the layout (US, AltGr, any: 95 x 2 bytes)
//   6 RemoveKeyboardHook
//   7 GetDllIdentStr
//   8 PrintTargetName
//   9 another program     an offset (2 bytes) and a byte written into the block
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/compose.h"
#include "engine/keystrokes.h"
#include "engine/macros.h"
#include "frame/exports.h"
#include "platform/sim/sim.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference.h"

using namespace kl;

namespace {

constexpr std::uintptr_t kFocusId = 0x51;

std::unique_ptr<char[]> CString(fuzz::TReader& in, std::size_t n) {
  auto s = std::make_unique<char[]>(n + 1);
  in.Bytes(reinterpret_cast<std::uint8_t*>(s.get()), n);
  s[n] = 0;
  return s;
}

std::unique_ptr<std::uint8_t[]> LengthPrefixed(fuzz::TReader& in) {
  const std::uint8_t n = in.Byte();
  auto s = std::make_unique<std::uint8_t[]>(1 + std::size_t{n});
  s[0] = n;
  in.Bytes(s.get() + 1, n);
  return s;
}

void ExpectBlock(const std::uint8_t* got, const std::uint8_t* want, const char* call) {
  if (std::memcmp(got, want, kBlockSize) == 0) return;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    if (got[i] != want[i]) {
      std::fprintf(stderr, "%s: block byte %zu is 0x%02X, should be 0x%02X\n", call, i, got[i], want[i]);
      KL_CHECK(false, "an export wrote the block other than it should");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Reset();
  sim::World& w = sim::W();
  w.Focus = sim::Window(kFocusId);
  fuzz::TReader in(data, size);

  const std::size_t callBytes = in.Byte() | (std::size_t{in.Byte()} << 8);
  const std::uint8_t fill = in.Byte();
  const auto compat = static_cast<std::int32_t>(in.U32());
  const std::size_t pathLength = (in.Byte() | (std::size_t{in.Byte()} << 8)) % (kExePathMax + 1);
  auto process = std::make_unique<TProcess>();
  in.Bytes(reinterpret_cast<std::uint8_t*>(process->TargetExePath), pathLength);
  process->CompatFlags = compat;
  std::vector<std::uint8_t> calls(std::min(callBytes, in.Left()));
  in.Bytes(calls.data(), calls.size());

  auto blockBytes = std::make_unique<std::uint8_t[]>(kBlockSize);
  const std::size_t given = std::min(in.Left(), kBlockSize);
  in.Bytes(blockBytes.get(), given);
  for (std::size_t i = given; i < kBlockSize; ++i) blockBytes[i] = fill;
  auto expected = std::make_unique<std::uint8_t[]>(kBlockSize);
  std::memcpy(expected.get(), blockBytes.get(), kBlockSize);
  auto& block = *reinterpret_cast<TSharedBlock*>(blockBytes.get());
  auto& want = *reinterpret_cast<TSharedBlock*>(expected.get());
  process->Block = &block;
  w.Modules[reinterpret_cast<win::HMODULE>(0x400000)] = "C:\\KEYLOOM\\KEYLOOM32.DLL";
  process->Instance = reinterpret_cast<win::HINSTANCE>(0x400000);

  fuzz::TReader op(calls.data(), calls.size());
  while (!op.Empty()) {
    const std::uint8_t code = op.Byte();
    const std::uint8_t which = code % 10;
    const bool null = code >= 200;
    const char* name = "";
    switch (which) {
      case 0: {
        name = "SetIniFilePath";
        const std::uint8_t n = op.Byte();
        std::unique_ptr<char[]> path = n == 255 || null ? nullptr : CString(op, n);
        SetIniFilePath(block, path.get());
        // A path that does not fit with its NUL is stored as none.
        const char* p = path && std::strlen(path.get()) < kIniPathMax ? path.get() : "";
        const std::size_t stored = std::strlen(p) + 1;
        want.IniPath[0] = static_cast<std::uint8_t>(stored);
        std::memcpy(want.IniPath + 1, p, stored);
        break;
      }
      case 1: {
        name = "SetTranslationTable";
        const std::size_t n = null ? 0 : (op.Byte() | std::size_t{op.Byte()} << 8) & 0x7FF;
        auto table = CString(op, n);  // what the null table stands for: the empty one
        SetTranslationTable(block, null ? nullptr : table.get());
        const std::size_t kept = std::min(std::strlen(table.get()), kTranslationTableSize - 1);
        std::memcpy(want.TranslationTable, table.get(), kept);
        want.TranslationTable[kept] = 0;
        break;
      }
      case 2: {
        name = "SetSomeGlobals";
        auto settings = std::make_unique<std::uint8_t[]>(some_globals::Size);  // zeros: what null stands for
        if (!null) op.Bytes(settings.get(), some_globals::Size);
        SetSomeGlobals(block, null ? nullptr : settings.get());
        want.AllowReversed = settings[0];
        want.IgnoreCase = settings[1];
        std::memcpy(&want.BeepFlags, settings.get() + 4, 4);
        want.SimpleBeep = settings[8];
        want.DecimalReplace = settings[9];
        want.DecimalChar = settings[10];
        break;
      }
      case 3:
        name = "ClearMacros";
        ClearMacros(block);
        want.MacroCount = 0;
        break;
      case 4: {
        name = "AddMacro";
        const int nulls = null ? 1 + (code / 10) % 3 : 0;  // bit 0: the key, bit 1: the text
        auto key = nulls & 1 ? nullptr : LengthPrefixed(op);
        auto text = nulls & 2 ? nullptr : LengthPrefixed(op);
        const std::int32_t count = block.MacroCount;
        AddMacro(block, key.get(), text.get());
        // No key or no text is no macro; a full table, or a count that another
        // program made negative, takes nothing.
        if (nulls == 0 && count >= 0 && count < static_cast<std::int32_t>(kMacroSlots)) {
          TMacroSlot& slot = want.Macros[count];
          slot.Key[0] = key[0] > 0 ? key[1] : 0;
          slot.Key[1] = key[0] > 1 ? key[2] : 0;
          slot.Key[2] = 0;
          slot.Length = std::min<std::uint8_t>(text[0], kMacroTextMax);
          std::memcpy(slot.Text, text.get() + 1, slot.Length);
          want.MacroCount = count + 1;
        }
        break;
      }
      case 5: {
        name = "SetKeyboardHook";
        const auto window = reinterpret_cast<win::HWND>(static_cast<std::uintptr_t>(op.U32()));
        const std::uint8_t mode = op.Byte();
        w.FailSetHook = (mode & 1) != 0;
        switch ((mode >> 1) & 3) {
          case 0: w.KeyLayout = sim::UsLayout(); break;
          case 1: w.KeyLayout = sim::AltGrLayout(); break;
          default:
            w.KeyLayout.clear();
            for (int c = 32; c <= 126; ++c)
              w.KeyLayout[static_cast<char>(c)] = static_cast<std::int16_t>(op.Byte() | op.Byte() << 8);
            break;
        }
        process->ComposeState = csAwaitSecond;  // something for the call to reset
        process->Composing = true;
        process->ShiftDown = true;
        process->PendingPair[0] = process->PendingPair[1] = 'x';
        const std::size_t hooks = w.Hooks.size();
        const std::int32_t status = SetKeyboardHook(*process, window);
        std::memset(want.KeyCharTable, 0, sizeof want.KeyCharTable);
        for (int c = 32; c <= 126; ++c) {
          auto scan = static_cast<std::uint16_t>(win::VkKeyScanA(static_cast<char>(c)));
          want.KeyCharTable[((scan >> 8) & 1 ? 256 : 0) + (scan & 0xFF)] = static_cast<std::uint8_t>(c);
        }
        // No layout is installed here: the keys' side fills nothing, and the
        // layout recorded is the thread's.
        want.KeyLayout = static_cast<std::uint32_t>(w.ThreadLayout);
        want.NotifyWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
        KL_CHECK(status == (w.FailSetHook ? kHookNotInstalled : 0), "SetKeyboardHook gave the wrong status");
        KL_CHECK(w.Hooks.size() == hooks + (w.FailSetHook ? 0 : 1), "SetKeyboardHook installed other than one hook");
        KL_CHECK(process->ComposeState == csIdle && !process->Composing && !process->ShiftDown &&
                     process->PendingPair[0] == 0 && process->PendingPair[1] == 0 && process->PendingPair[2] == 0,
                 "SetKeyboardHook did not reset the compose state");
        break;
      }
      case 6: {
        name = "RemoveKeyboardHook";
        const std::size_t hooks = w.Hooks.size();
        const win::BOOL removed = RemoveKeyboardHook(*process);
        KL_CHECK((removed != 0) == (w.Hooks.size() + 1 == hooks), "RemoveKeyboardHook's result does not say what it did");
        break;
      }
      case 7: {
        name = "GetDllIdentStr";
        if (null) {
          GetDllIdentStr(nullptr);  // writes nothing: the block compare below still holds
          break;
        }
        auto buffer = std::make_unique<std::uint8_t[]>(kIdentSize);
        GetDllIdentStr(buffer.get());
        KL_CHECK(buffer[0] == 15 && std::memcmp(buffer.get() + 1, "v2.01 for Win95", 15) == 0,
                 "GetDllIdentStr wrote the wrong text");
        break;
      }
      case 8: {
        name = "PrintTargetName";
        const std::size_t posts = w.Posts.size();
        PrintTargetName(*process);
        std::vector<sim::Post> line;
        ref::PrintTargetName(line, w.Focus, compat, process->TargetExePath);
        KL_CHECK(std::vector<sim::Post>(w.Posts.begin() + static_cast<std::ptrdiff_t>(posts), w.Posts.end()) == line,
                 "PrintTargetName typed other than the program's name, = and CompatFlags");
        break;
      }
      default: {
        name = "another program";
        const std::uint16_t offset = static_cast<std::uint16_t>((op.Byte() | op.Byte() << 8) % kBlockSize);
        const std::uint8_t value = op.Byte();
        blockBytes[offset] = value;
        expected[offset] = value;
        break;
      }
    }
    ExpectBlock(blockBytes.get(), expected.get(), name);
    KL_CHECK(process->TargetExePath[kExePathMax] == 0, "the program path lost its NUL");
  }
  return 0;
}
