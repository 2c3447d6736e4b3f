// The bundled settings file, default.ini, which every user gets as the first
// keyloom.ini: it reads without error, its comments name every option, and
// each example of the macro language in them is a macro the reader takes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "settings.h"

namespace klctl {
namespace {

std::string Bundled() {
  std::ifstream file(KEYLOOM_DEFAULT_INI, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TSettingsContext Context() {
  return {[](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with(".txt")) return "e'\xE9";  // the bundled tables
            return std::nullopt;
          },
          SystemCodePage(1252), "C:\\Keyloom\\"};
}

TEST(DefaultIni, ReadsWithTheBundledMacros) {
  TSettingsResult result = ParseSettings("C:\\Keyloom\\default.ini", Bundled(), Context());
  ASSERT_TRUE(result.Settings) << result.Error.Text();
  std::vector<std::string> keys;
  for (const TMacro& macro : result.Settings->Macros) keys.push_back(macro.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"sg", "dt", "ad"}));
}

TEST(DefaultIni, ExplainsEveryOption) {
  const std::string text = Bundled();
  for (const char* option : {"AllowReversed", "IgnoreCase", "BeepOnUnresolved", "BeepOnCancel", "SimpleBeep",
                             "DecimalReplace", "DecimalChar", "CompatibilityFile", "CodePage", "Widths",
                             "ComposeHint", "PauseInFullScreen", "Language"}) {
    // The option itself, set or commented out, after a comment that says what it does.
    std::regex line("(^|\\n); [^\\n]+\\n;?" + std::string(option) + "=");
    EXPECT_TRUE(std::regex_search(text, line)) << option;
  }
}

TEST(DefaultIni, EveryMacroExampleIsAMacro) {
  const std::string text = Bundled();
  // Examples in the comments: a key of two letters, =, a text, at a line's end.
  std::regex example("  ([a-z]{2}=[^\\n]+)\\n");
  std::string tokens;
  int examples = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), example), end; it != end; ++it) {
    const std::string macro = (*it)[1];
    TSettingsResult result = ParseSettings("C:\\Keyloom\\example.ini", "[macros]\n" + macro + "\n", Context());
    EXPECT_TRUE(result.Settings) << macro << ": " << result.Error.Text();
    tokens += macro;
    ++examples;
  }
  for (const char* token : {"{enter}", "{key ", "{wait ", "{delay ", "{{", "\\x", "\\\\"})
    EXPECT_NE(tokens.find(token), std::string::npos) << "no example of " << token;
  EXPECT_GE(examples, 8);
}

}  // namespace
}  // namespace klctl
