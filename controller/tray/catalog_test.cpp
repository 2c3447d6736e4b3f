// The catalogs: the build's compiled ones read back, the language chosen,
// and bytes that are no catalog read as none.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "controller/config/language.h"
#include "controller/tray/catalog.h"

namespace klctl {
namespace {

std::string Bytes(const std::string& language) {
  std::ifstream in(std::string(KEYLOOM_CATALOG_DIR) + "/" + language + ".mo", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Catalog, ReadsTheBuildsCatalogs) {
  struct TRow {
    const char* Language;
    const char* Exit;  // the menu's "E&xit"
  };
  const TRow rows[] = {{"de", "&Beenden"}, {"es", "&Salir"}, {"fr", "&Quitter"}, {"pl", "Za&kończ"}};
  for (const TRow& row : rows) {
    const TCatalog catalog = ReadCatalog(Bytes(row.Language));
    EXPECT_GT(catalog.Strings.size(), 20u) << row.Language;
    UseCatalog(catalog);
    EXPECT_STREQ(Tr("E&xit"), row.Exit) << row.Language;
    EXPECT_STREQ(Tr("a text no catalog has"), "a text no catalog has");
  }
  UseCatalog({});
  EXPECT_STREQ(Tr("E&xit"), "E&xit");
}

// Every cut of a real catalog, and the catalog with its words changed, is
// read without reading outside the bytes: as a catalog, or as none.
TEST(Catalog, BadBytesAreNoCatalog) {
  const std::string good = Bytes("de");
  ASSERT_GT(good.size(), 28u);
  for (std::size_t length = 0; length < good.size(); length += 7) ReadCatalog(std::string_view(good).substr(0, length));
  EXPECT_TRUE(ReadCatalog("").Strings.empty());
  EXPECT_TRUE(ReadCatalog(std::string(64, '\xFF')).Strings.empty());
  for (std::size_t at : {8u, 12u, 16u, 20u, 24u}) {
    std::string bad = good;
    bad[at + 3] = '\x7F';  // a count or an offset far past the end
    ReadCatalog(bad);
  }
  std::string swapped = good;  // a table entry's offset past the end
  swapped[good[12] + 4 + 3] = '\x7F';
  EXPECT_TRUE(ReadCatalog(swapped).Strings.empty());
}

TEST(Catalog, Format) {
  struct TRow {
    const char* Text;
    const char* Out;
  };
  const TRow rows[] = {
      {"%s and %s", "one and two"}, {"%2$s before %1$s", "two before one"}, {"100%% of %s", "100% of one"},
      {"%s %s %s", "one two "},     {"ends in %", "ends in %"},            {"%9$s", ""},
  };
  for (const TRow& row : rows) EXPECT_EQ(Format(row.Text, {"one", "two"}), row.Out) << row.Text;
}

TEST(Language, FollowsTheSettingThenWindows) {
  struct TRow {
    const char* Setting;
    const char* Display;
    const char* Chosen;
  };
  const TRow rows[] = {
      {"auto", "de-DE", "de"}, {"auto", "fr-CA", "fr"}, {"auto", "pl", "pl"},  {"auto", "es-419", "es"},
      {"auto", "pt-BR", "en"}, {"auto", "", "en"},      {"fr", "de-DE", "fr"}, {"EN", "pl-PL", "en"},
      {"", "es_ES", "es"},
  };
  for (const TRow& row : rows) EXPECT_EQ(ChooseLanguage(row.Setting, row.Display), row.Chosen) << row.Setting << row.Display;
  EXPECT_TRUE(IsLanguageSetting("Auto"));
  EXPECT_TRUE(IsLanguageSetting("pl"));
  EXPECT_FALSE(IsLanguageSetting("pt"));
  EXPECT_FALSE(IsLanguageSetting(""));
}

}  // namespace
}  // namespace klctl
