// The bundled settings file, default.ini, which every user gets as the first
// keyloom.ini: it reads without error, its comments name every option, and
// each example of the macro language in them is a macro the reader takes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "controller/config/settings.h"

namespace klctl {
namespace {

std::string Bundled() {
  std::ifstream file(KEYLOOM_DEFAULT_INI, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::string BundledCompat() {
  std::ifstream file(KEYLOOM_COMPAT_INI, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TSettingsContext Context() {
  return {[](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with(".txt")) return "e'\xE9";  // the bundled tables
            if (path == "C:\\Keyloom\\compat.ini") return BundledCompat();
            return std::nullopt;
          },
          SystemCodePage(1252), "C:\\Keyloom\\"};
}

TEST(DefaultIni, ReadsWithTheBundledMacros) {
  TSettingsResult result = ParseSettings("C:\\Keyloom\\default.ini", Bundled(), Context());
  ASSERT_TRUE(result.Settings) << result.Error.Text();
  EXPECT_EQ(result.Settings->CompatibilityFile, "C:\\Keyloom\\compat.ini");
  std::vector<std::string> keys;
  for (const TMacro& macro : result.Settings->Macros) keys.push_back(macro.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"sg", "dt", "ad"}));
  EXPECT_EQ(result.Settings->ComposeKey, kl::ckCtrl);
  EXPECT_EQ(result.Settings->SequenceTimeout, 5u);
}

TEST(DefaultIni, ExplainsEveryOption) {
  const std::vector<std::string> lines = Lines(Bundled());
  for (const char* option : {"AllowReversed", "IgnoreCase", "BeepOnUnresolved", "BeepOnCancel", "SimpleBeep",
                             "DecimalReplace", "DecimalChar", "CompatibilityFile", "CodePage", "Widths",
                             "ComposeHint", "PauseInFullScreen", "Language", "LowLevel", "ComposeKey",
                             "SequenceTimeout"}) {
    // The option itself, set or commented out, after a comment that says what it does.
    const std::string set = std::string(option) + "=";
    bool explained = false;
    for (std::size_t i = 1; i < lines.size() && !explained; ++i) {
      const std::string_view line = lines[i];
      explained = lines[i - 1].size() > 2 && lines[i - 1].starts_with("; ") &&
                  (line.starts_with(set) || (line.starts_with(";") && line.substr(1).starts_with(set)));
    }
    EXPECT_TRUE(explained) << option;
  }
}

TEST(DefaultIni, EveryMacroExampleIsAMacro) {
  // Examples in the comments: two spaces, a key of two letters, =, a text to the line's end.
  std::string tokens;
  int examples = 0;
  for (const std::string& line : Lines(Bundled())) {
    std::size_t at = 0;
    while (at + 5 < line.size() &&
           !(line[at] == ' ' && line[at + 1] == ' ' && IsLower(line[at + 2]) && IsLower(line[at + 3]) &&
             line[at + 4] == '='))
      ++at;
    if (at + 5 >= line.size()) continue;
    std::string macro = line.substr(at + 2);
    if (!macro.empty() && macro.back() == '\r') macro.pop_back();
    TSettingsResult result = ParseSettings("C:\\Keyloom\\example.ini", "[macros]\n" + macro + "\n", Context());
    EXPECT_TRUE(result.Settings) << macro << ": " << result.Error.Text();
    tokens += macro;
    ++examples;
  }
  for (const char* token : {"{enter}", "{key ", "{wait ", "{delay ", "{{", "\\x", "\\\\"})
    EXPECT_NE(tokens.find(token), std::string::npos) << "no example of " << token;
  EXPECT_GE(examples, 8);
}

// The bundled compatibility file turns Keyloom off (8) in every remote-desktop
// and virtual-machine client, whose keys reach the other side as scan codes,
// and in nothing else; its comment says why.
TEST(DefaultIni, TheCompatibilityFileTurnsKeyloomOffInRemoteClients) {
  const std::vector<std::string> lines = Lines(BundledCompat());
  std::vector<std::string> entries;
  bool inSection = false, explained = false;
  for (const std::string& line : lines) {
    if (line.starts_with(";")) explained = explained || line.find("remote session") != std::string::npos;
    if (line.starts_with("[")) inSection = line == "[Compatibility]";
    if (inSection && !line.empty() && line[0] != ';' && line[0] != '[') entries.push_back(line);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"mstsc.exe=8", "msrdc.exe=8", "wfica32.exe=8", "CDViewer.exe=8",
                                                "vmconnect.exe=8", "VirtualBoxVM.exe=8", "vmware.exe=8"}));
  EXPECT_TRUE(explained) << "the comment says to run Keyloom inside the remote session";
}

}  // namespace
}  // namespace klctl
