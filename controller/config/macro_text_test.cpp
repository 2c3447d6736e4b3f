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

}  // namespace
}  // namespace klctl
