// The readable form of macro texts, as the list of sequences shows them.
#include <gtest/gtest.h>

#include "controller/config/macro_text.h"

namespace klctl {
namespace {

TEST(MacroText, ReadsBackAsWrittenAndEncodesToTheSameBytes) {
  struct TRow {
    std::string Written;
    std::string Readable;
  };
  const TRow rows[] = {
      {"Best regards, A. N. Other", "Best regards, A. N. Other"},
      {"Dear team,{key 13}", "Dear team,{enter}"},
      {"12 Any Street{enter}Sometown", "12 Any Street{enter}Sometown"},
      {"{wait 5}x{wait 0}", "{wait 5}x{wait 0}"},
      {"{delay 3}a{wait 2}", "{delay 3}a{wait 2}"},
      {"{delay 0}", "{delay 0}"},
      {"{key 0x41}{KEY 200}{Tab}", "{key 65}{key 200}{tab}"},
      {"a{{b}", "a{{b}"},
      {"\\\\ \\x7f\\x1b\\xe9", "\\\\ \\x7f\\x1b\xE9"},
  };
  for (const TRow& row : rows) {
    std::string error;
    std::optional<std::string> bytes = EncodeMacroText(row.Written, error);
    ASSERT_TRUE(bytes) << row.Written << ": " << error;
    std::string readable = ReadableMacroText(*bytes);
    EXPECT_EQ(readable, row.Readable) << row.Written;
    EXPECT_EQ(EncodeMacroText(readable, error), bytes) << row.Written;
  }
}

// What the Sequences window plays for a macro: runs of characters, key
// presses and pauses, as the library plays the same bytes.
TEST(MacroText, StepsAsTheLibraryPlaysThem) {
  auto shown = [](const std::vector<TMacroStep>& steps) {
    std::string out;
    for (const TMacroStep& s : steps)
      out += s.Key ? "[key " + std::to_string(s.Key) + "]" : s.Text.empty() ? "[" + std::to_string(s.WaitMs) + " ms]" : s.Text;
    return out;
  };
  struct TRow {
    std::string Written;
    std::string Steps;
  };
  const TRow rows[] = {
      {"Dear team,{enter}", "Dear team,[key 13]"},
      {"{wait 5}ab{tab}c", "[500 ms]ab[key 9]c"},
      {"{delay 2}ab", "[200 ms]a[200 ms]b"},
      {"", ""},
  };
  for (const TRow& row : rows) {
    std::string error;
    std::optional<std::string> bytes = EncodeMacroText(row.Written, error);
    ASSERT_TRUE(bytes) << row.Written << ": " << error;
    EXPECT_EQ(shown(MacroSteps(*bytes)), row.Steps) << row.Written;
  }
  EXPECT_EQ(shown(MacroSteps("a\x02")), "a") << "a control byte without its operand plays nothing";
}

}  // namespace
}  // namespace klctl
