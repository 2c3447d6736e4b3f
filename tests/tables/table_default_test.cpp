// The bundled default tables, one for each code page: clean under every
// lookup setting, and every entry, typed on a US layout through the compose
// machine, gives its result.
#include <gtest/gtest.h>

#include <string>

#include "engine/compose.h"
#include "engine/key_chars.h"
#include "frame/exports.h"
#include "platform/sim/sim.h"
#include "tools/keyloom-table/charset.h"
#include "tools/keyloom-table/checker.h"
#include "controller/config/whole_file.h"

namespace kl::table {
namespace {

// Windows virtual-key codes of Shift and Ctrl.
constexpr std::uint32_t kShift = 0x10, kCtrl = 0x11;
constexpr std::uint32_t kDownFlags = sim::kTypedDown, kUpFlags = sim::kTypedUp;
// Two different window handles, so what is posted to the focused window can be told apart from
// what goes to the notification window.
constexpr std::uintptr_t kFocus = 0x1001, kNotify = 0x2002;

std::string DefaultTable(unsigned page) {
  std::string path = std::string(KEYLOOM_COMMITTED_TABLES) + "/" + klctl::BundledTableName(page);
  std::string error;
  auto text = klctl::ReadWholeFile(path, &error);
  EXPECT_TRUE(text) << path << ": " << error;
  return text.value_or("");
}

const char* OptionsName(TLookupOptions o) {
  return o.AllowReversed && o.IgnoreCase ? "AllowReversed and IgnoreCase"
         : o.AllowReversed               ? "AllowReversed"
         : o.IgnoreCase                  ? "IgnoreCase"
                                         : "plain lookup";
}

// The fields are AllowReversed, then IgnoreCase; the four rows are all their combinations.
constexpr TLookupOptions kAllSettings[] = {{false, false}, {true, false}, {false, true}, {true, true}};

TEST(TableDefault, IsCleanUnderEverySetting) {
  for (unsigned page : klctl::kBundledCodePages) {
    std::string text = DefaultTable(page);
    // An empty table would meet the size check below with zero entries, so it has to stop the test
    // first.
    ASSERT_FALSE(text.empty()) << page;
    for (TLookupOptions options : kAllSettings) {
      TCheckReport report = CheckTable(text, options, page);
      std::string findings;
      for (const TFinding& f : report.Findings) findings += "  " + f.Message + "\n";
      EXPECT_EQ(report.Problems, 0) << klctl::CodePageName(page) << ", " << OptionsName(options) << ":\n" << findings;
      // Notes are tolerated under the wider settings, where a pair can also be reached reversed or
      // in another case.
      if (!options.AllowReversed && !options.IgnoreCase) {
        EXPECT_EQ(report.Notes, 0) << klctl::CodePageName(page)
                                   << ": no pair but an entry's own may give anything under plain lookup:\n"
                                   << findings;
      }
      // An entry is three bytes, two keys and a result. A line end after 100 entries would make
      // 301 bytes against 300 and fail here.
      EXPECT_EQ(report.Entries * kEntrySize, static_cast<int>(text.size())) << page << ": whole entries, no line end";
    }
  }
}

// One compose gesture on a US layout, as the hook sees it.
class Typing {
 public:
  // Resets the simulated system before setting layout and focus, then fills the shared block as
  // the hook will read it.
  Typing(TLookupOptions options, const std::string& table) {
    sim::Reset();
    sim::W().KeyLayout = sim::UsLayout();
    sim::W().Focus = sim::Window(kFocus);
    // Points into this same object, so a copied Typing would still work on the block of the
    // original. Keep it where it was built.
    process.Block = &block;
    BuildKeyCharTable(block);
    // Passed as a C string, so the table ends at its first NUL.
    SetTranslationTable(block, table.c_str());
    block.AllowReversed = options.AllowReversed;
    block.IgnoreCase = options.IgnoreCase;
    block.NotifyWindow = kNotify;
  }

  // Ctrl tapped alone, then the two keys, each with Shift where the layout needs it.
  void Compose(std::uint8_t first, std::uint8_t second) {
    // No other key comes between press and release: that is the tap which opens the sequence.
    Event(kCtrl, kDownFlags);
    Event(kCtrl, kUpFlags);
    Key(first);
    Key(second);
  }

 private:
  void Event(std::uint32_t vk, std::uint32_t flags) { HandleKeyEvent(process, 0, vk, flags); }

  void Key(std::uint8_t c) {
    // The low byte is the virtual key and bit 0x100 means Shift: 'A' gives 0x141, so Shift goes
    // down and key 0x41 is tapped. A character the layout lacks makes at() throw.
    auto scan = static_cast<std::uint16_t>(sim::UsLayout().at(static_cast<char>(c)));
    bool shift = scan & 0x100;
    if (shift) Event(kShift, kDownFlags);
    Event(scan & 0xFF, kDownFlags);
    Event(scan & 0xFF, kUpFlags);
    // Shift is released after its key, so it does not carry over to the next one.
    if (shift) Event(kShift, kUpFlags);
  }

  TSharedBlock block{};
  TProcess process;
};

TEST(TableDefault, EveryEntryTypedOnAUsLayoutGivesItsResult) {
  for (unsigned number : klctl::kBundledCodePages) {
    std::string text = DefaultTable(number);
    // With less than one entry the loop below would not run and the test would pass without typing
    // anything.
    ASSERT_GE(text.size(), 3u) << number;
    TCodePage page = klctl::SystemCodePage(number);
    for (TLookupOptions options : kAllSettings) {
      // One machine types the whole table, so a gesture must also leave it ready for the next one.
      Typing typing(options, text);
      // Stops before an incomplete last entry: with 7 bytes it visits 0 and 3, since 6 + 2 is not
      // below 7.
      for (std::size_t at = 0; at + 2 < text.size(); at += kEntrySize) {
        auto first = static_cast<std::uint8_t>(text[at]), second = static_cast<std::uint8_t>(text[at + 1]),
             result = static_cast<std::uint8_t>(text[at + 2]);
        // Drops the messages of the previous entry, so those found after Compose belong to this
        // one.
        sim::W().Posts.clear();
        typing.Compose(first, second);
        std::string got;
        for (const sim::Post& p : sim::PostsTo(sim::Window(kFocus)))
          got += (got.empty() ? "" : ", ") +
                 (p.Message == win::WM_CHAR ? "WM_CHAR " + Show(static_cast<std::uint8_t>(p.WParam), page)
                                            : "message " + std::to_string(p.Message));
        // All messages to the focused window are joined into one text, so a missing, extra or
        // different message fails alike.
        EXPECT_EQ(got, "WM_CHAR " + Show(result, page))
            << klctl::CodePageName(number) << ", " << OptionsName(options) << ", entry " << at / kEntrySize + 1
            << ": Ctrl, " << Show(first, page) << ", " << Show(second, page);
      }
    }
  }
}


}  // namespace
}  // namespace kl::table
