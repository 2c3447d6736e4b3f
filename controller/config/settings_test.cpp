// The controller's settings reader and macro text language, on strings.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "controller/config/compat_path.h"
#include "controller/config/macro_text.h"
#include "controller/config/settings.h"
#include "controller/config/unicode_table.h"

namespace klctl {
namespace {

// Bytes as the library sees them, readable in a failure message.
std::string Show(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

TEST(MacroText, Encodes) {
  struct TRow {
    std::string Text;
    std::string Bytes;
  };
  const TRow rows[] = {
      {"Best regards", "Best regards"},
      {"", ""},
      {"x{wait 5}y", "x\x01\x05y"},
      // A pause as the first step must not read as the per-step delay.
      {"{wait 5}x", std::string("\x01\x00\x01\x05x", 5)},
      {"{delay 3}ab", "\x01\x03" "ab"},
      {"{delay 3}{wait 2}a", "\x01\x03\x01\x02" "a"},
      {"{delay 0}", std::string("\x01\x00", 2)},
      {"{key 13}", "\x02\x0D"},
      {"{KEY 0x0d}", "\x02\x0D"},
      {"{ key  65 }", "\x02" "A"},
      {"{enter}{tab}{esc}{Left}", "\x02\x0D\x02\x09\x02\x1B\x02\x25"},
      {"a{{b}", "a{b}"},
      {"}", "}"},
      {"\\x41\\\\\\xe9", "A\\\xE9"},
      {"\\x00", std::string(1, '\0')},
      {"{wait 1}" + std::string(123, 'a'), std::string("\x01\x00\x01\x01", 4) + std::string(123, 'a')},
  };
  for (const TRow& row : rows) {
    std::string error;
    std::optional<std::string> bytes = EncodeMacroText(row.Text, error);
    ASSERT_TRUE(bytes) << "macro text \"" << row.Text << "\" refused: " << error;
    EXPECT_EQ(Show(*bytes), Show(row.Bytes)) << "macro text \"" << row.Text << "\"";
  }
}

TEST(MacroText, Refuses) {
  struct TRow {
    std::string Text;
    std::string Error;  // a part of the message
  };
  const TRow rows[] = {
      {"{bogus}", "unknown {bogus}"},
      {"{}", "unknown {}"},
      {"ab{wait 5", "unclosed brace in \"{wait 5\""},
      {"a{delay 3}", "{delay 3} must stand at the very start"},
      {"{delay 1}{delay 2}", "{delay 2} must stand at the very start"},
      {"{wait}", "{wait} needs a number from 0 to 255"},
      {"{wait 256}", "needs a number"},
      {"{wait -1}", "needs a number"},
      {"{key 0x1G}", "needs a number"},
      {"{key 0}", "virtual-key codes run from 1 to 254"},
      {"{enter 3}", "{enter 3} takes no number"},
      {"\\x01", "control byte"},
      {"a\\x02", "control byte"},
      {"\\q", "bad escape"},
      {"\\x4", "bad escape"},
      {"end\\", "bad escape"},
      {std::string(128, 'a'), "128 bytes once encoded, longer than 127"},
      {std::string(63, 'a') + "{key 1}" + std::string(63, 'a'), "128 bytes"},
  };
  for (const TRow& row : rows) {
    std::string error;
    std::optional<std::string> bytes = EncodeMacroText(row.Text, error);
    EXPECT_FALSE(bytes) << "macro text \"" << row.Text << "\" accepted as " << Show(bytes.value_or(""));
    EXPECT_NE(error.find(row.Error), std::string::npos)
        << "macro text \"" << row.Text << "\": expected \"" << row.Error << "\", said \"" << error << "\"";
  }
}

TEST(ResolvePath, TakesRelativePathsFromTheSettingsFolder) {
  struct TRow {
    std::string Settings, Path, Resolved;
  };
  const TRow rows[] = {
      {"C:\\kl\\my.ini", "table.txt", "C:\\kl\\table.txt"},
      {"C:\\kl\\my.ini", "sub\\t.txt", "C:\\kl\\sub\\t.txt"},
      {"C:\\kl\\my.ini", "..\\t.txt", "C:\\kl\\..\\t.txt"},
      {"/tmp/x/my.ini", "t.txt", "/tmp/x/t.txt"},
      {"C:\\kl\\my.ini", "D:\\t.txt", "D:\\t.txt"},
      {"C:\\kl\\my.ini", "\\t.txt", "\\t.txt"},
      {"C:\\kl\\my.ini", "/tmp/t.txt", "/tmp/t.txt"},
      {"my.ini", "t.txt", "t.txt"},
  };
  for (const TRow& row : rows)
    EXPECT_EQ(ResolvePath(row.Settings, row.Path), row.Resolved) << row.Path << " next to " << row.Settings;
}

// A settings file at C:\kl\set.ini among the files of Files.
class SettingsTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Files = {
      {"C:\\kl\\latin1.txt", "a'\xE1" "e'\xE9\r\n"},
      {"C:\\kl\\compat.ini", "[Compatibility]\r\n"},
  };
  TReadFile Reader = [this](const std::string& path) -> std::optional<std::string> {
    auto it = Files.find(path);
    if (it == Files.end()) return std::nullopt;
    return it->second;
  };
  // A file that cannot be read though it is there (held by another program,
  // say).
  std::set<std::string> Unreadable = {"C:\\kl\\locked.ini"};
  TPathExists Exists = [this](const std::string& path) { return Files.count(path) > 0 || Unreadable.count(path) > 0; };
  TSettingsResult Parse(const std::string& text, unsigned page = 1252, const std::string& bundled = "") {
    TSettingsContext context{Reader, SystemCodePage(page), bundled};
    context.Exists = Exists;
    return ParseSettings("C:\\kl\\set.ini", text, context);
  }
};

// A user whose name the ANSI code page cannot spell: the settings lie under
// C:\Users\Łukasz Кейлум 日本\, and every path the reader resolves or reads
// is in UTF-8 there, whatever the settings file's own encoding.
TEST(SettingsPaths, FilesUnderAFolderOfNoCodePageAreNamedInUtf8) {
  const std::string folder = "C:\\Users\\\xC5\x81ukasz \xD0\x9A\xD0\xB5\xD0\xB9\xD0\xBB\xD1\x83\xD0\xBC \xE6\x97\xA5\xE6\x9C\xAC\\Keyloom\\";
  const std::string polish = "\xC5\x81\xC3\xB3" "d\xC5\xBA\\";  // Łódź\, which code page 1250 spells
  std::map<std::string, std::string> files = {
      {folder + "compat.ini", "[Compatibility]\r\n"},
      {folder + "mine.txt", "a'\xE1\r\n"},
      {folder + "uni.txt", "l/ U+0142\n"},
      {folder + polish + "compat.ini", "[Compatibility]\r\n"},
  };
  const TReadFile reader = [&](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  struct TRow {
    const char* What;
    unsigned Page;
    std::string Text;
    std::string Compat;  // the compatibility file's path as the reader gives it
  };
  const TRow rows[] = {
      {"an ASCII file, relative paths", 1252,
       "[options]\nCompatibilityFile=compat.ini\n[table]\nfile=mine.txt\n[unicode]\nfile=uni.txt\n", folder + "compat.ini"},
      {"a UTF-8 file naming the folder itself, on a page that spells none of it", 1252,
       "[options]\nCompatibilityFile=" + folder + "compat.ini\n[table]\nfile=" + folder + "mine.txt\n[unicode]\nfile=uni.txt\n",
       folder + "compat.ini"},
      {"an ANSI file of code page 1250: its bytes are that page's characters", 1250,
       "[options]\nCompatibilityFile=\xA3\xF3\x64\x9F\\compat.ini\n[table]\nfile=mine.txt\n[unicode]\nfile=uni.txt\n",
       folder + polish + "compat.ini"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    TSettingsResult r = ParseSettings(folder + "keyloom.ini", row.Text, {reader, SystemCodePage(row.Page), ""});
    ASSERT_TRUE(r.Settings) << r.Error.Text();
    EXPECT_EQ(r.Settings->CompatibilityFile, row.Compat);
    EXPECT_EQ(r.Settings->TableFile, folder + "mine.txt");
    EXPECT_EQ(r.Settings->UnicodeFile, folder + "uni.txt");
    EXPECT_EQ(r.Settings->Table, "a'\xE1");
  }
  // A byte that the page leaves undefined is no character of a path.
  TSettingsResult r = ParseSettings(folder + "keyloom.ini", "[options]\nCompatibilityFile=a\x81.ini\n",
                                    {reader, SystemCodePage(1252), ""});
  ASSERT_FALSE(r.Settings);
  EXPECT_EQ(r.Error.Text(), folder + "keyloom.ini:2:20: the byte 0x81 is no character of code page 1252 (Windows-1252)");
}

TEST(CompatPath, TheAnsiFormIsExactOrNoneAndTheWideOneAlwaysThere) {
  const std::string lodz = "C:\\\xC5\x81\xC3\xB3" "d\xC5\xBA\\compat.ini";  // C:\Łódź\compat.ini
  struct TRow {
    const char* What;
    std::string Path;
    unsigned Page;
    std::string Ansi;
    std::u16string Wide;
  };
  const TRow rows[] = {
      {"no file", "", 1252, "", u""},
      {"ASCII", "C:\\kl\\compat.ini", 1252, "C:\\kl\\compat.ini", u"C:\\kl\\compat.ini"},
      {"a page that spells it", lodz, 1250, "C:\\\xA3\xF3\x64\x9F\\compat.ini", u"C:\\Łódź\\compat.ini"},
      {"a page that does not: no best fit", lodz, 1252, "", u"C:\\Łódź\\compat.ini"},
      {"126 bytes, the longest IniPath", "C:\\" + std::string(123, 'd'), 1252, "C:\\" + std::string(123, 'd'),
       u"C:\\" + std::u16string(123, u'd')},
      {"127 bytes", "C:\\" + std::string(124, 'd'), 1252, "", u"C:\\" + std::u16string(124, u'd')},
      {"beyond the Basic Multilingual Plane", "C:\\\xF0\x9F\x98\x80.ini", 1252, "", u"C:\\\U0001F600.ini"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    const TCodePage page = SystemCodePage(row.Page);
    const TCompatPath forms = CompatPathForms(row.Path, page);
    EXPECT_EQ(forms.Ansi, row.Ansi);
    EXPECT_TRUE(forms.Wide == row.Wide);
    EXPECT_EQ(CompatPathNote(row.Path, forms, true, page), "") << "the wide path was stored";
    const std::string note = CompatPathNote(row.Path, forms, false, page);
    EXPECT_EQ(note.empty(), row.Path.empty() || !row.Ansi.empty()) << note;
    if (!note.empty()) {
      EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
      EXPECT_EQ(note.rfind("the compatibility file \"" + row.Path + "\" is read by no library", 0), 0u) << note;
    }
  }
}

TEST_F(SettingsTest, ReadsAFullFile) {
  TSettingsResult r = Parse(
      "; my settings\r\n"
      "[Options]\r\n"
      "AllowReversed = 1\r\n"
      "ignorecase=1\r\n"
      "BeepOnUnresolved=0\r\n"
      "BeepOnCancel=1\r\n"
      "SimpleBeep=1\r\n"
      "DecimalReplace=1\r\n"
      "DecimalChar=\\xB7\r\n"
      "CompatibilityFile=compat.ini\r\n"
      "\r\n"
      "[table]\r\n"
      "file=latin1.txt\r\n"
      "[ Window ]\r\n"  // an older keyloom.exe's size, whatever its value: passed over
      "SequencesSize=640x480\r\n"
      "SequencesSize=anything\r\n"
      "# macros\r\n"
      "[macros]\r\n"
      "sg=Best regards, Kim\r\n"
      "dt=Dear team,{key 13}\r\n"
      "\\x3Bx={delay 1}ok{enter}\r\n"
      "q=one\r\n");
  ASSERT_TRUE(r.Settings) << r.Error.Message();
  const TSettings& s = *r.Settings;
  EXPECT_TRUE(s.AllowReversed);
  EXPECT_TRUE(s.IgnoreCase);
  EXPECT_FALSE(s.BeepOnUnresolved);
  EXPECT_TRUE(s.BeepOnCancel);
  EXPECT_TRUE(s.SimpleBeep);
  EXPECT_TRUE(s.DecimalReplace);
  EXPECT_EQ(s.DecimalChar, '\xB7');
  EXPECT_EQ(s.CompatibilityFile, "C:\\kl\\compat.ini");
  EXPECT_EQ(s.Table, "a'\xE1" "e'\xE9") << "the table file's line end is not part of the table";
  ASSERT_EQ(s.Macros.size(), 4u);
  EXPECT_EQ(s.Macros[0].Key, "sg");
  EXPECT_EQ(s.Macros[0].Text, "Best regards, Kim");
  EXPECT_EQ(s.Macros[1].Key, "dt");
  EXPECT_EQ(s.Macros[1].Text, "Dear team,\x02\x0D");
  EXPECT_EQ(s.Macros[2].Key, ";x");
  EXPECT_EQ(s.Macros[2].Text, "\x01\x01ok\x02\x0D");
  EXPECT_EQ(s.Macros[3].Key, "q");

  TSomeGlobals g = ToSomeGlobals(s);
  EXPECT_EQ(g.AllowReversed, 1);
  EXPECT_EQ(g.IgnoreCase, 1);
  EXPECT_EQ(g.BeepFlags, KEYLOOM_BF_BEEP_ON_CANCEL);
  EXPECT_EQ(g.SimpleBeep, 1);
  EXPECT_EQ(g.DecimalReplace, 1);
  EXPECT_EQ(g.DecimalChar, 0xB7);
}

// keyloom.exe's own options: the hint and the pause are on unless switched
// off, the language follows Windows unless one is chosen.
TEST_F(SettingsTest, TrayOptions) {
  struct TRow {
    const char* Text;
    bool Hint, Pause;
    const char* Language;
  };
  const TRow rows[] = {
      {"", true, true, "auto"},
      {"[options]\nComposeHint=0\n", false, true, "auto"},
      {"[options]\nPauseInFullScreen=0\nLanguage=DE\n", true, false, "de"},
      {"[options]\nlanguage=auto\ncomposehint=1\n", true, true, "auto"},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text);
    ASSERT_TRUE(r.Settings) << row.Text << r.Error.Message();
    EXPECT_EQ(r.Settings->ComposeHint, row.Hint) << row.Text;
    EXPECT_EQ(r.Settings->PauseInFullScreen, row.Pause) << row.Text;
    EXPECT_EQ(r.Settings->Language, row.Language) << row.Text;
  }
}

TEST_F(SettingsTest, EmptyFileMeansDefaults) {
  for (const char* text : {"", "\n\n", "; nothing\r\n[options]\r\n[table]\r\n[macros]\r\n"}) {
    TSettingsResult r = Parse(text);
    ASSERT_TRUE(r.Settings) << r.Error.Message();
    TSomeGlobals g = ToSomeGlobals(*r.Settings);
    EXPECT_EQ(g.AllowReversed + g.IgnoreCase + g.BeepFlags + g.SimpleBeep + g.DecimalReplace, 0u);
    EXPECT_EQ(g.DecimalChar, ',');
    EXPECT_EQ(r.Settings->CompatibilityFile, "");
    EXPECT_EQ(r.Settings->Table, "");
    EXPECT_TRUE(r.Settings->Macros.empty());
    EXPECT_EQ(r.Settings->LowLevel, TLowLevelMode::mAuto);
  }
}

TEST_F(SettingsTest, LowLevel) {
  for (auto [text, mode] : {std::pair{"auto", TLowLevelMode::mAuto}, std::pair{"Off", TLowLevelMode::mOff},
                            std::pair{"ALL", TLowLevelMode::mAll}}) {
    TSettingsResult r = Parse(std::string("[options]\nLowLevel=") + text + "\n");
    ASSERT_TRUE(r.Settings) << r.Error.Message();
    EXPECT_EQ(r.Settings->LowLevel, mode) << text;
  }
  EXPECT_NE(Parse("[options]\nLowLevel=some\n").Error.Message().find(":2: LowLevel takes auto, off or all, not \"some\""),
            std::string::npos);
}

TEST_F(SettingsTest, ComposeKeyAndSequenceTimeout) {
  struct TRow {
    const char* Text;
    kl::TComposeKey Key;
    unsigned Timeout;
  } rows[] = {
      {"", kl::ckCtrl, 0},
      {"[options]\nComposeKey=ctrl\nSequenceTimeout=0\n", kl::ckCtrl, 0},
      {"[options]\nComposeKey=RightAlt\n", kl::ckRightAlt, 0},
      {"[options]\ncomposekey=rightctrl\n", kl::ckRightCtrl, 0},
      {"[options]\nComposeKey=Menu\nSequenceTimeout=5\n", kl::ckMenu, 5},
      {"[options]\nComposeKey=CapsLock\n", kl::ckCapsLock, 0},
      {"[options]\nComposeKey=ScrollLock\n", kl::ckScrollLock, 0},
      {"[options]\nComposeKey=PAUSE\n", kl::ckPause, 0},
      {"[options]\nComposeKey=insert\nSequenceTimeout=3600\n", kl::ckInsert, 3600},
      {"[options]\nComposeKey=DoubleShift\n", kl::ckDoubleShift, 0},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text);
    ASSERT_TRUE(r.Settings) << row.Text << r.Error.Message();
    EXPECT_EQ(r.Settings->ComposeKey, row.Key) << row.Text;
    EXPECT_EQ(r.Settings->SequenceTimeout, row.Timeout) << row.Text;
  }
}

// keyloom-ctl's line on the compose key, and its warning where the session's
// mapping has no extension: never for the Ctrl tap, nor for a value of no key
// (the library's Ctrl tap too).
TEST(ComposeKeyLines, SayTheKeyAndWhenAnOlderLibraryKeepsCtrl) {
  struct TRow {
    kl::TComposeKey Key;
    const char* Line;
    const char* Note;  // without the extension; empty: none
  } rows[] = {
      {kl::ckCtrl, "compose key Ctrl (ComposeKey=ctrl)", ""},
      {kl::ckCapsLock, "compose key Caps Lock (ComposeKey=capslock)",
       "K.dll: an older library without the compose key's page: it keeps the Ctrl tap, not Caps Lock"},
      {kl::ckDoubleShift, "compose key Shift twice (ComposeKey=doubleshift)",
       "K.dll: an older library without the compose key's page: it keeps the Ctrl tap, not Shift twice"},
      {static_cast<kl::TComposeKey>(200), "compose key Ctrl (ComposeKey=ctrl)", ""},
  };
  for (const TRow& row : rows) {
    EXPECT_EQ(ComposeKeyUseLine(row.Key), row.Line);
    EXPECT_EQ(OlderComposeKeyNote(row.Key, false, "K.dll"), row.Note);
    EXPECT_EQ(OlderComposeKeyNote(row.Key, true, "K.dll"), "");
  }
}

TEST_F(SettingsTest, InlineTable) {
  struct TRow {
    std::string Line, Table;
  };
  const TRow rows[] = {
      {"text=a'\\xE1e'\\xE9", "a'\xE1" "e'\xE9"},
      {"Text = \\x20ab\\x20", " ab "},
      {"text=\\\\x", "\\x"},
      {"text=" + std::string(1023, 'z'), std::string(1023, 'z')},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse("[table]\n" + row.Line + "\n");
    ASSERT_TRUE(r.Settings) << row.Line << ": " << r.Error.Message();
    EXPECT_EQ(Show(r.Settings->Table), Show(row.Table)) << row.Line;
  }
}

TEST_F(SettingsTest, RefusesWithFileLineAndReason) {
  Files["C:\\kl\\two.txt"] = "ab\r\ncd\r\n";
  Files["C:\\kl\\long.txt"] = std::string(1024, 'x') + "\n";
  Files["C:\\kl\\bad.txt"] = "l/ U+0142\nab U+D800\n";
  struct TRow {
    std::string Text;
    std::string Message;  // the start of Message()
  };
  std::string many = "[macros]\n";
  for (int i = 0; i < 76; ++i) many += std::string{static_cast<char>('A' + i / 26), static_cast<char>('a' + i % 26)} + "=x\n";
  const TRow rows[] = {
      {"[options]\n[colors]\n", ":2: unknown section [colors]: the sections are [options], [table], [macros] and [unicode]"},
      // An older keyloom.exe's [window] holds its size; a line the user
      // added after it is no longer passed over.
      {"[macros]\nsg=x\n[window]\nSequencesSize=640x480\nqq=y\n", ":5: \"qq=y\" stands in [window]"},
      {"[window]\n; c\n\nsequencessize=1x1\nIgnoreCase=1\n", ":5: \"IgnoreCase=1\" stands in [window]"},
      {"[window]\nSequencesSize=640x480\nbroken\n", ":3: expected name=value, found \"broken\""},
      {"[options\n", ":1: a section header must end with ]"},
      {"AllowReversed=1\n", ":1: \"AllowReversed\" stands before any section"},
      {"[options]\nAllowReversed\n", ":2: expected name=value, found \"AllowReversed\""},
      {"[options]\nAllowReverse=1\n",
       ":2: unknown option \"AllowReverse\": the options are AllowReversed, IgnoreCase, BeepOnUnresolved, "
       "BeepOnCancel, SimpleBeep, DecimalReplace, DecimalChar, CompatibilityFile, CodePage, Widths, ComposeHint, "
       "PauseInFullScreen, Language, LowLevel, ComposeKey and SequenceTimeout; write one of them, or remove the line"},
      {"[options]\nIgnoreCase=yes\n", ":2: option IgnoreCase takes 0 or 1, not \"yes\""},
      {"[options]\nIgnoreCase=\n", ":2: option IgnoreCase takes 0 or 1"},
      {"[options]\nIgnoreCase=1\n\nignorecase=0\n", ":4: option ignorecase is given twice (first on line 2)"},
      {"[options]\nDecimalChar=ab\n", ":2: DecimalChar takes one character"},
      {"[options]\nComposeHint=on\n", ":2: option ComposeHint takes 0 or 1, not \"on\""},
      {"[options]\nLanguage=pt\n", ":2: Language takes auto, en, de, es, fr or pl, not \"pt\""},
      {"[options]\nComposeKey=F12\n", ":2: ComposeKey takes ctrl, rightalt, rightctrl, menu, capslock, scrolllock, "
       "pause, insert or doubleshift, not \"F12\""},
      {"[options]\nSequenceTimeout=2.5\n", ":2: SequenceTimeout takes the seconds a sequence waits for its next key, "
       "0 (no limit) to 3600, not \"2.5\""},
      {"[options]\nSequenceTimeout=3601\n", ":2: SequenceTimeout takes the seconds"},
      {"[options]\nSequenceTimeout=-1\n", ":2: SequenceTimeout takes the seconds"},
      {"[options]\nDecimalChar=\n", ":2: DecimalChar takes one character"},
      {"[options]\nDecimalChar=\\x2\n", ":2: DecimalChar: bad escape"},
      {"[options]\nDecimalChar=\\x0D\n", ":2: DecimalChar \"\\x0D\" cannot be typed: give a printable character"},
      {"[options]\nDecimalChar=\\x7F\n", ":2: DecimalChar \"\\x7F\" cannot be typed"},
      {"[options]\nDecimalChar=\\x81\n", ":2: DecimalChar \"\\x81\" cannot be typed"},
      {"[options]\nCompatibilityFile=none.ini\n",
       ":2: the compatibility file \"C:\\kl\\none.ini\" does not exist yet: create it with a line [Compatibility] and "
       "under it one line PROGRAM.EXE=value for each program (Ctrl, i, i in a program types its line), or leave "
       "CompatibilityFile empty"},
      {"[options]\nCompatibilityFile=locked.ini\n",
       ":2: cannot read the compatibility file \"C:\\kl\\locked.ini\": make it a file you may read, or leave "
       "CompatibilityFile empty"},
      {"[options]\nCompatibilityFile=" + std::string(250, 'd') + "\\c.ini\n", ":2: the compatibility file's path"},
      {"[table]\nfile=none.txt\n", ":2: cannot read the table file \"C:\\kl\\none.txt\""},
      {"[table]\nfile=two.txt\n", ":2: the table file \"C:\\kl\\two.txt\" holds more than one line"},
      {"[table]\nfile=long.txt\n", ":2: the table is 1024 characters, longer than 1023"},
      {"[table]\ntext=" + std::string(1024, 'z') + "\n", ":2: the table is 1024 characters"},
      {"[table]\ntext=ab\\x00cd\n", ":2: the table holds a NUL byte"},
      {"[table]\ntext=\\y\n", ":2: table text: bad escape"},
      {"[table]\nfile=latin1.txt\ntext=ab\n", ":3: the table is given twice (first on line 2)"},
      {"[table]\nname=x\n", ":2: unknown table setting \"name\""},
      {"[macros]\nabc=x\n", ":2: macro key \"abc\" has 3 characters; a key has 1 or 2"},
      {"[macros]\n=x\n", ":2: macro key \"\" has 0 characters"},
      {"[macros]\n\\x41\\x42\\x43=x\n", ":2: macro key \"\\x41\\x42\\x43\" has 3 characters"},
      {"[macros]\nsg=a\nsg=b\n", ":3: macro \"sg\" is given twice (first on line 2)"},
      {"[macros]\nsg={signature}\n", ":2: macro \"sg\": unknown {signature}"},
      {"[macros]\r\nsg=Hi{enter\r\n", ":2: macro \"sg\": unclosed brace"},
      {many, ":77: more than 75 macros"},
      {"[unicode]\nfile=none.txt\n", ":2: cannot read the Unicode table file \"C:\\kl\\none.txt\""},
      {"[unicode]\nfile=bad.txt\n", ":2: C:\\kl\\bad.txt:2: U+D800 cannot be typed"},
      {"[unicode]\nfile=none\nfile=u.txt\n", ":3: the Unicode table is given twice (first on line 2)"},
      {"[unicode]\ntext=x\n", ":2: unknown unicode setting \"text\""},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text);
    std::string expected = "keyloom-ctl: C:\\kl\\set.ini" + row.Message;
    EXPECT_FALSE(r.Settings) << "accepted:\n" << row.Text;
    EXPECT_EQ(r.Error.Message().substr(0, expected.size()), expected) << "settings:\n" << row.Text;
  }
}

TEST_F(SettingsTest, UnicodeTableNamedNoneOrBundled) {
  Files["C:\\kl\\u.txt"] = "# mine\r\nl/ U+0142 \xC5\x82\r\n:) U+1F600\r\n";
  Files["C:\\prog\\unicode-default.txt"] = "-> U+2192\n";
  Files["C:\\prog\\default-1252.txt"] = Files["C:\\other\\default-1252.txt"] = "e'\xE9";
  auto shown = [](const TSettings& s) {
    std::string out = UnicodeLine(s) + ":";
    for (const TUnicodeEntry& e : s.Unicode)
      out += " " + std::string{static_cast<char>(e.First), static_cast<char>(e.Second)} + "=" +
             std::to_string(e.CodePoint);
    return out;
  };
  struct TRow {
    std::string Text, Folder, Unicode, Note;
  };
  const TRow rows[] = {
      {"[unicode]\nfile=u.txt\n", "C:\\prog\\", "unicode table C:\\kl\\u.txt, 2 entries: l/=322 :)=128512", ""},
      {"[unicode]\nFile = NONE\n", "C:\\prog\\", "unicode table none:", ""},
      {"[options]\n", "C:\\prog\\", "unicode table unicode-default.txt (bundled), 1 entry: ->=8594", ""},
      {"[options]\n", "C:\\other\\", "unicode table none:",
       "keyloom-ctl: no Unicode table: cannot read the Unicode table file \"C:\\other\\unicode-default.txt\""},
      {"[options]\n", "", "unicode table none:", ""},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text, 1252, row.Folder);
    ASSERT_TRUE(r.Settings) << row.Text << r.Error.Message();
    EXPECT_EQ(shown(*r.Settings), row.Unicode) << row.Text;
    EXPECT_EQ(r.Settings->UnicodeNote, row.Note) << row.Text;
  }
}

TEST_F(SettingsTest, MissingSettingsFile) {
  TSettingsResult r = LoadSettings("C:\\kl\\none.ini", {Reader, SystemCodePage(1252), "C:\\kl\\"});
  EXPECT_FALSE(r.Settings);
  EXPECT_EQ(r.Error.Message(), "keyloom-ctl: C:\\kl\\none.ini: cannot read the settings file");
}

// The same settings saved by three editors: in Windows-1252, in UTF-8, and in
// UTF-8 with a byte order mark; the table file likewise.
TEST_F(SettingsTest, ReadsAnsiAndUtf8WithOrWithoutItsMark) {
  struct TRow {
    const char* What;
    std::string Settings, TableFile;
  };
  const TRow rows[] = {
      {"Windows-1252", "[options]\nDecimalChar=\xB7\n[table]\nfile=t.txt\n[macros]\ngr=Gr\xFC\xDF" "e\n", "e'\xE9"},
      {"UTF-8", "[options]\nDecimalChar=·\n[table]\nfile=t.txt\n[macros]\ngr=Grüße\n", "e'é\n"},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF[options]\r\nDecimalChar=·\r\n[table]\r\nfile=t.txt\r\n[macros]\r\ngr=Grüße\r\n",
       "\xEF\xBB\xBF" "e'é\r\n"},
  };
  for (const TRow& row : rows) {
    Files["C:\\kl\\t.txt"] = row.TableFile;
    TSettingsResult r = Parse(row.Settings);
    ASSERT_TRUE(r.Settings) << row.What << ": " << r.Error.Message();
    EXPECT_EQ(r.Settings->DecimalChar, '\xB7') << row.What;
    EXPECT_EQ(Show(r.Settings->Table), Show("e'\xE9")) << row.What;
    ASSERT_EQ(r.Settings->Macros.size(), 1u) << row.What;
    EXPECT_EQ(Show(r.Settings->Macros[0].Text), Show("Gr\xFC\xDF" "e")) << row.What;
  }
  // Under Windows-1250 the same UTF-8 letters become that page's bytes.
  Files["C:\\kl\\pl.txt"] = "l/ł" "z.ż";
  TSettingsResult r = Parse("[table]\nfile=pl.txt\n[macros]\npl=Łódź\n", 1250);
  ASSERT_TRUE(r.Settings) << r.Error.Message();
  EXPECT_EQ(Show(r.Settings->Table), Show("l/\xB3" "z.\xBF"));
  EXPECT_EQ(Show(r.Settings->Macros[0].Text), Show("\xA3\xF3" "d\x9F"));
}

TEST_F(SettingsTest, RefusesWhatTheCodePageCannotHold) {
  Files["C:\\kl\\pl.txt"] = "a'á\nl/ł\n";
  Files["C:\\kl\\bad.txt"] = "\xEF\xBB\xBF" "e'\xE9";
  struct TRow {
    std::string Text;
    unsigned Page;
    std::string Message;
  };
  const TRow rows[] = {
      {"[macros]\ngr=Grüße, Łukasz\n", 1252,
       "keyloom-ctl: C:\\kl\\set.ini:2:11: the character 'Ł' (U+0141) has no byte in code page 1252 (Windows-1252)"},
      {"\xEF\xBB\xBF[table]\ntext=  e'é ı\n", 1252,
       "keyloom-ctl: C:\\kl\\set.ini:2:12: the character 'ı' (U+0131) has no byte in code page 1252"},
      {"[macros]\nda=Blåbær\n", 1250,
       "keyloom-ctl: C:\\kl\\set.ini:2:6: the character 'å' (U+00E5) has no byte in code page 1250"},
      {"[table]\nfile=pl.txt\n", 1252,
       "keyloom-ctl: C:\\kl\\pl.txt:2:3: the character 'ł' (U+0142) has no byte in code page 1252 (Windows-1252)"},
      {"[table]\nfile=bad.txt\n", 1252,
       "keyloom-ctl: C:\\kl\\bad.txt:1:3: a byte that is no UTF-8, in a file that starts with a UTF-8 byte order mark"},
      {"\xEF\xBB\xBF[macros]\nx=\xE9\n", 1252, "keyloom-ctl: C:\\kl\\set.ini:2:3: a byte that is no UTF-8"},
      {"[options]\nCodePage=1250\n[table]\ntext=l/\xB3\n", 1252,
       "keyloom-ctl: C:\\kl\\set.ini:2: the settings are for code page 1250 (Windows-1250), but the system's ANSI code "
       "page is 1252 (Windows-1252): their tables would type other characters"},
      {"[options]\nCodePage=latin1\n", 1252,
       "keyloom-ctl: C:\\kl\\set.ini:2: CodePage takes the number of an ANSI code page"},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text, row.Page);
    EXPECT_FALSE(r.Settings) << "accepted:\n" << row.Text;
    EXPECT_EQ(r.Error.Message().substr(0, row.Message.size()), row.Message) << "settings:\n" << row.Text;
  }
  TSettingsResult r = Parse("[options]\nCodePage=1250\n[table]\ntext=l/\xB3\n", 1250);
  ASSERT_TRUE(r.Settings) << "the system's own page: " << r.Error.Message();
  EXPECT_EQ(r.Settings->CodePage, 1250u);
}

TEST_F(SettingsTest, WithoutATableTheBundledOneOfTheSystemsCodePage) {
  Files["C:\\prog\\default-1250.txt"] = "l/\xB3";
  Files["C:\\prog\\default-1252.txt"] = "e'\xE9";
  struct TRow {
    std::string Text;
    unsigned Page;
    std::string Table, Line;
  };
  const TRow rows[] = {
      {"[options]\n", 1250, "l/\xB3", "table default-1250.txt (bundled), code page 1250 (Windows-1250)"},
      {"[table]\n[macros]\nsg=x\n", 1252, "e'\xE9", "table default-1252.txt (bundled), code page 1252 (Windows-1252)"},
      {"[table]\ntext=a'\xE1\n", 1252, "a'\xE1", "table from the settings file, code page 1252 (Windows-1252)"},
      {"[table]\ntext=\n", 874, "", "table none, code page 874 (Windows-874)"},
      {"[table]\nfile=latin1.txt\n", 1252, "a'\xE1" "e'\xE9",
       "table C:\\kl\\latin1.txt, code page 1252 (Windows-1252)"},
  };
  for (const TRow& row : rows) {
    TSettingsResult r = Parse(row.Text, row.Page, "C:\\prog\\");
    ASSERT_TRUE(r.Settings) << row.Text << r.Error.Message();
    EXPECT_EQ(Show(r.Settings->Table), Show(row.Table)) << row.Text;
    EXPECT_EQ(TableLine(*r.Settings, SystemCodePage(row.Page)), row.Line);
  }
  TSettingsResult r = Parse("[options]\n", 1251, "C:\\prog\\");
  EXPECT_EQ(r.Error.Message(),
            "keyloom-ctl: C:\\kl\\set.ini: cannot read the bundled table \"C:\\prog\\default-1251.txt\"");
  r = Parse("[options]\n", 932, "C:\\prog\\");
  EXPECT_EQ(r.Error.Message(),
            "keyloom-ctl: C:\\kl\\set.ini: the system's ANSI code page is 932, for which no table is bundled: name one "
            "in [table] (an empty text= gives none)");
}

}  // namespace
}  // namespace klctl
