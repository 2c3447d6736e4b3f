#include "controller/tray/about.h"

#include "controller/tray/catalog.h"
#include "controller/tray/compose_key_name.h"

namespace klctl {
namespace {

}  // namespace

std::string ServedPrograms(TWidths choice, const TWidthFacts& widths) {
  const int own = widths.OwnWidth, other = 96 - own;
  const TWidthPlan plan = PlanWidths(choice, widths);
  const std::string ownLibrary = LibraryFileName(own), otherLibrary = LibraryFileName(other);
  const std::string helper = HelperFileName(other);
  const std::string ownBits = std::to_string(own), otherBits = std::to_string(other);
  if (plan.Refused)
    return Format(Tr("Keyloom works in no program: %s-bit programs were chosen, and %s or %s is missing from "
                     "the program's folder."),
                  {otherBits, helper, otherLibrary});
  if (plan.HookHere && plan.StartHelper) {
    const std::string lib32 = own == 32 ? ownLibrary : otherLibrary, lib64 = own == 64 ? ownLibrary : otherLibrary;
    return Format(Tr("Keyloom works in 32-bit and 64-bit programs: %s serves the 32-bit ones and %s the 64-bit "
                     "ones."),
                  {lib32, lib64});
  }
  if (plan.StartHelper)
    return Format(Tr("Keyloom works in %s-bit programs only, as the settings choose (Widths=): %s serves them, "
                     "through %s."),
                  {otherBits, otherLibrary, helper});
  if (choice != TWidths::wBoth)
    return Format(Tr("Keyloom works in %s-bit programs only, as the settings choose (Widths=): %s serves them."),
                  {ownBits, ownLibrary});
  if (!widths.SystemRunsOther)
    return Format(Tr("Keyloom works in %s-bit programs, the only ones this Windows runs: %s serves them."),
                  {ownBits, ownLibrary});
  return Format(Tr("Keyloom works in %s-bit programs only: %s or %s is missing from the program's folder, so "
                   "%s-bit programs are not served."),
                {ownBits, helper, otherLibrary, otherBits});
}

namespace {

// Where the characters come from, in a sentence or two.
std::string Tables(const TSettings& settings, unsigned codePage) {
  const std::string page = Format(Tr("code page %1$s (%2$s)"), {std::to_string(codePage), ScriptOf(codePage)});
  std::string text;
  if (settings.TableBundled)
    text = Format(Tr("The characters come from Keyloom's own table for %s."), {page});
  else if (!settings.TableFile.empty())
    text = Format(Tr("The characters come from the table %1$s, for %2$s."), {settings.TableFile, page});
  else if (!settings.Table.empty())
    text = Format(Tr("The characters come from the table written in the settings file, for %s."), {page});
  else
    text = Tr("No table of characters is in use: the settings give none.");
  text += ' ';
  const std::string entries = std::to_string(settings.UnicodeEntries);
  if (settings.UnicodeFile.empty())
    text += Tr("No Unicode table is in use, so only the characters of the code page can be typed.");
  else if (settings.UnicodeBundled)
    text += Format(Tr("Characters the code page lacks come from Keyloom's own Unicode table (%s sequences)."),
                   {entries});
  else
    text += Format(Tr("Characters the code page lacks come from the Unicode table %1$s (%2$s sequences)."),
                   {settings.UnicodeFile, entries});
  return text;
}

}  // namespace

std::string ScriptOf(unsigned codePage) {
  switch (codePage) {
    case 874: return Tr("Thai");
    case 1250: return Tr("Central European");
    case 1251: return Tr("Cyrillic");
    case 1252: return Tr("Western European");
    case 1253: return Tr("Greek");
    case 1254: return Tr("Turkish");
    case 1255: return Tr("Hebrew");
    case 1256: return Tr("Arabic");
    case 1257: return Tr("Baltic");
    case 1258: return Tr("Vietnamese");
    default: return "Windows-" + std::to_string(codePage);
  }
}

std::string ComposeKeyLine(const TSettings& settings) {
  if (settings.ComposeKey == kl::ckCtrl) return {};
  return Format(Tr("Compose key: %s"), {ComposeKeyName(settings.ComposeKey)});
}

TAbout AboutOf(const TAboutFacts& facts) {
  TAbout about;
  about.Heading = "Keyloom " + facts.Version;
  about.Body = Tr("Tap Ctrl alone, then type the keys of a sequence: Ctrl, e, ' types \xC3\xA9; Ctrl, -, > types "
                  "\xE2\x86\x92; Ctrl, (, 1, ) types \xE2\x91\xA0. Ctrl, 0, x, a code point in hex and Space type any "
                  "character. While you type, a hint beside the cursor shows what each next key gives. Ctrl, h, h "
                  "lists every sequence; Ctrl, m, m your macros.");
  if (facts.Settings != nullptr && facts.Settings->ComposeKey != kl::ckCtrl)
    about.Body += " " + Format(Tr("The compose key is %s (ComposeKey= in the settings): it takes the place of Ctrl "
                                  "in these gestures."),
                               {ComposeKeyName(facts.Settings->ComposeKey)});
  if (facts.Settings != nullptr && facts.Settings->SequenceTimeout != 0)
    about.Body += " " + Format(Tr("A sequence ends when its next key comes more than %s seconds after the one "
                                  "before (SequenceTimeout= in the settings)."),
                               {std::to_string(facts.Settings->SequenceTimeout)});
  about.Body += "\n\n" + ServedPrograms(facts.Choice, facts.Widths);
  about.Body += "\n\n" + (facts.Settings != nullptr
                              ? Tables(*facts.Settings, facts.CodePage)
                              : std::string(Tr("The settings could not be read: Keyloom is off until they are "
                                               "mended.")));
  about.Body += "\n\n" + Format(Tr("The settings are in %s."), {facts.SettingsPath});
  about.Details = facts.Ident;
  if (!facts.OlderNote.empty()) about.Details += "\n" + facts.OlderNote;
  return about;
}

}  // namespace klctl
