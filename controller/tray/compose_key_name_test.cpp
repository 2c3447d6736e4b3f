// The compose key's name in each language, and the Sequences window's
// sentences that name a gesture with it.
#include "controller/tray/compose_key_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "controller/tray/catalog.h"

namespace klctl {
namespace {

TCatalog CatalogOf(const std::string& language) {
  std::ifstream in(std::string(KEYLOOM_CATALOG_DIR) + "/" + language + ".mo", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return ReadCatalog(out.str());
}

// Every key has a name of its own in every language (English without a
// catalog); the Ctrl tap is named as the language writes the key.
TEST(ComposeKeyName, EveryKeyInEveryLanguage) {
  struct TRow {
    kl::TComposeKey Key;
    const char* English;
    const char* German;
    const char* Polish;
  } rows[] = {
      {kl::ckCtrl, "Ctrl", "Strg", "Ctrl"},
      {kl::ckRightAlt, "Right Alt", "Alt rechts", "prawy Alt"},
      {kl::ckRightCtrl, "Right Ctrl", "Strg rechts", "prawy Ctrl"},
      {kl::ckMenu, "Menu", "Men\xC3\xBCtaste", "Menu"},
      {kl::ckCapsLock, "Caps Lock", "Feststelltaste", "Caps Lock"},
      {kl::ckScrollLock, "Scroll Lock", "Rollen", "Scroll Lock"},
      {kl::ckPause, "Pause", "Pause", "Pause"},
      {kl::ckInsert, "Insert", "Einfg", "Insert"},
      {kl::ckDoubleShift, "Shift twice", "zweimal Umschalt", "dwa razy Shift"},
      {static_cast<kl::TComposeKey>(200), "Ctrl", "Strg", "Ctrl"},  // a value of no key: the library's Ctrl tap
  };
  const TCatalog german = CatalogOf("de"), polish = CatalogOf("pl");
  ASSERT_FALSE(german.Strings.empty());
  for (const TRow& row : rows) {
    UseCatalog({});
    EXPECT_EQ(ComposeKeyName(row.Key), row.English);
    UseCatalog(german);
    EXPECT_EQ(ComposeKeyName(row.Key), row.German);
    UseCatalog(polish);
    EXPECT_EQ(ComposeKeyName(row.Key), row.Polish);
  }
  UseCatalog({});
}

// Each kind of row names the chosen key first; a name in small letters at
// the start of a sentence gets a capital.
TEST(ComposeKeyName, TheWindowsSentencesNameTheKey) {
  TSequenceRow character;
  character.Keys = "e '";
  character.Types = "\xC3\xA9";
  TSequenceRow macro;
  macro.Kind = TRowKind::rkMacro;
  macro.Keys = "s g";
  macro.Types = "Best regards";
  TSequenceRow command;
  command.Kind = TRowKind::rkCommand;
  command.Keys = "h h";
  command.What = "opens this list";
  TSequenceRow codePoint;
  codePoint.Kind = TRowKind::rkCommand;
  codePoint.Keys = "0 x";
  ASSERT_TRUE(IsCodePointRule(codePoint));
  struct TRow {
    const char* Language;  // null: English
    kl::TComposeKey Key;
    const TSequenceRow* Row;
    const char* Said;
  } rows[] = {
      {nullptr, kl::ckCtrl, &character, "Ctrl, then e ' types \xC3\xA9"},
      {nullptr, kl::ckCapsLock, &character, "Caps Lock, then e ' types \xC3\xA9"},
      {nullptr, kl::ckDoubleShift, &macro, "Shift twice, then s g plays the macro Best regards"},
      {nullptr, kl::ckPause, &command, "Pause, then h h opens this list"},
      {nullptr, kl::ckInsert, &codePoint, "Insert, then 0 x then one to six hex digits"},
      {"de", kl::ckCtrl, &character, "Strg, dann e ' gibt \xC3\xA9 ein"},
      {"de", kl::ckDoubleShift, &character, "Zweimal Umschalt, dann e ' gibt \xC3\xA9 ein"},
      {"pl", kl::ckRightAlt, &macro, "Prawy Alt, "},
  };
  for (const TRow& row : rows) {
    UseCatalog(row.Language == nullptr ? TCatalog{} : CatalogOf(row.Language));
    const std::string said = SequenceGesture(row.Key, *row.Row);
    EXPECT_EQ(said.rfind(row.Said, 0), 0u) << said;
  }
  UseCatalog({});
  EXPECT_EQ(CodePointLine(kl::ckCtrl), "Any character: Ctrl, 0 x, its code point in hex, Space.");
  EXPECT_EQ(CodePointLine(kl::ckScrollLock), "Any character: Scroll Lock, 0 x, its code point in hex, Space.");
}

}  // namespace
}  // namespace klctl
