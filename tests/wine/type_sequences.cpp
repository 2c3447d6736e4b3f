// keyloom-type-sequences.exe: types every sequence of a Unicode table into an
// editor's text control, as a keyboard does, and compares what each typed
// with the table's own line.
//
//   keyloom-type-sequences.exe PROGRAM CLASS TABLE
//
// TABLE is a Unicode table file (UTF-8; one entry a line: the keys, a space,
// U+ and the code point's hex digits, anything after). Each entry is typed
// as a tap of Ctrl alone and its keys, with Shift where a US keyboard needs
// it (a table of the test's own: Wine's VkKeyScanW finds no key for ( and )
// on Xvfb's keymap, which gives them keys of their own). The entries go in batches: the control is emptied, a batch
// typed, and the text awaited until it holds as many UTF-16 units as the
// batch's characters and stays so (up to 20 s); then each entry's character
// is compared with its place in the text. The program is ended without
// saving. A line for each entry that typed another character, a count at the
// end; exit code 0 when every entry typed its character, 1 when one did not,
// 2 when the program could not be driven.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/editor.h"
#include "tests/wine/key_input.h"

namespace {

constexpr DWORD kLimit = 20000;  // longest wait for a window or for a batch's text, ms
constexpr DWORD kSettle = 300;   // how long a batch's text must stay as long as expected
constexpr std::size_t kBatch = 60;

struct TEntry {
  std::string Keys;
  std::uint32_t CodePoint = 0;
  int Line = 0;
};

bool ReadTable(const char* path, std::vector<TEntry>& entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("FAIL cannot read %s\n", path);
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const auto at = line.find(" U+");
    if (at == std::string::npos || at < 2 || at > 4) {
      std::printf("FAIL line %d is no entry: %s\n", number, line.c_str());
      return false;
    }
    entries.push_back({line.substr(0, at), static_cast<std::uint32_t>(std::strtoul(line.c_str() + at + 3, nullptr, 16)),
                       number});
  }
  return true;
}

std::wstring Utf16(std::uint32_t cp) {
  if (cp < 0x10000) return std::wstring(1, static_cast<wchar_t>(cp));
  cp -= 0x10000;
  return {static_cast<wchar_t>(0xD800 + (cp >> 10)), static_cast<wchar_t>(0xDC00 + (cp & 0x3FF))};
}

void Send(WORD code, bool up) {
  InjectKey(code, up);
  Sleep(2);
}

// The key of a printable ASCII character on a US keyboard, and whether it
// takes Shift; false for none.
bool UsKey(char c, WORD& key, bool& shift) {
  static const char kPlain[] = "`-=[]\\;',./", kShifted[] = "~_+{}|:\"<>?";
  static const WORD kKeys[] = {VK_OEM_3, VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_4, VK_OEM_6, VK_OEM_5,
                               VK_OEM_1, VK_OEM_7,     VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2};
  static const char kDigitsShifted[] = ")!@#$%^&*(";
  shift = false;
  if (c >= 'a' && c <= 'z') return key = static_cast<WORD>(c - 'a' + 'A'), true;
  if (c >= 'A' && c <= 'Z') return key = static_cast<WORD>(c), shift = true, true;
  if (c >= '0' && c <= '9') return key = static_cast<WORD>(c), true;
  for (int i = 0; i < 10; ++i)
    if (c == kDigitsShifted[i]) return key = static_cast<WORD>('0' + i), shift = true, true;
  for (int i = 0; i < 11; ++i) {
    if (c == kPlain[i]) return key = kKeys[i], true;
    if (c == kShifted[i]) return key = kKeys[i], shift = true, true;
  }
  return false;
}

// False when a US keyboard has no key for a character.
bool TypeEntry(const TEntry& e) {
  Send(VK_CONTROL, false);
  Send(VK_CONTROL, true);
  for (char c : e.Keys) {
    WORD key = 0;
    bool shift = false;
    if (!UsKey(c, key, shift)) return false;
    if (shift) Send(VK_SHIFT, false);
    Send(key, false);
    Send(key, true);
    if (shift) Send(VK_SHIFT, true);
  }
  return true;
}

std::string Hex(const std::wstring& units) {
  std::string out;
  char text[8];
  for (wchar_t u : units) {
    std::snprintf(text, sizeof text, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
    out += text;
  }
  return out.empty() ? "nothing" : out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: keyloom-type-sequences.exe PROGRAM CLASS TABLE\n");
    return 2;
  }
  std::vector<TEntry> entries;
  if (!ReadTable(argv[3], entries)) return 2;
  TEditor editor;
  if (!StartEditor(argv[1], argv[2], kLimit, editor) || !FocusEditor(editor)) {
    EndEditor(editor);
    return 2;
  }
  int wrong = 0, typed = 0;
  for (std::size_t first = 0; first < entries.size(); first += kBatch) {
    const std::size_t end = first + kBatch < entries.size() ? first + kBatch : entries.size();
    SendMessageW(editor.Text, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    std::wstring expected;
    for (std::size_t i = first; i < end; ++i) {
      if (!TypeEntry(entries[i])) {
        std::printf("FAIL line %d: the layout has no key for one of %s\n", entries[i].Line, entries[i].Keys.c_str());
        EndEditor(editor);
        return 2;
      }
      expected += Utf16(entries[i].CodePoint);
    }
    std::wstring got;
    const DWORD start = GetTickCount();
    DWORD same = start;
    while (GetTickCount() - start < kLimit) {
      const std::wstring now = EditorText(editor);
      if (now != got) same = GetTickCount();
      got = now;
      if (got.size() >= expected.size() && GetTickCount() - same >= kSettle) break;
      Sleep(20);
    }
    // Each entry's place in the text, as far as the characters before it
    // took as many units as theirs.
    std::size_t at = 0;
    for (std::size_t i = first; i < end; ++i) {
      const std::wstring own = Utf16(entries[i].CodePoint);
      const std::wstring there = got.substr(at < got.size() ? at : got.size(), own.size());
      ++typed;
      if (there != own) {
        ++wrong;
        std::printf("FAIL line %d: Ctrl, %s typed %s where the table has U+%04X\n", entries[i].Line,
                    entries[i].Keys.c_str(), Hex(there).c_str(), static_cast<unsigned>(entries[i].CodePoint));
      }
      at += own.size();
    }
    if (got != expected) {
      std::printf("batch of lines %d to %d: the text is %s\n", entries[first].Line, entries[end - 1].Line,
                  Hex(got).c_str());
      ++wrong;
      break;  // a lost or extra character shifts the rest: the lines above say where it began
    }
    std::fflush(stdout);
  }
  std::printf("%d entries typed, %d wrong\n", typed, wrong);
  EndEditor(editor);
  return wrong == 0 ? 0 : 1;
}
