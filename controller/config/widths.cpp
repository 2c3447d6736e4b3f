#include "controller/config/widths.h"

namespace klctl {

std::optional<TWidths> ParseWidths(std::string_view text) {
  if (text == "both") return TWidths::wBoth;
  if (text == "32") return TWidths::w32;
  if (text == "64") return TWidths::w64;
  return std::nullopt;
}

std::string LibraryFileName(int width) { return "Keyloom" + std::to_string(width) + ".dll"; }
std::string HelperFileName(int width) { return "keyloom-helper" + std::to_string(width) + ".exe"; }

TWidthPlan PlanWidths(TWidths choice, const TWidthFacts& facts) {
  const int own = facts.OwnWidth, other = 96 - own;
  const std::string ownText = std::to_string(own) + "-bit", otherText = std::to_string(other) + "-bit";
  const bool wantOwn = choice == TWidths::wBoth || (choice == TWidths::w32) == (own == 32);
  const bool wantOther = choice == TWidths::wBoth || !wantOwn;

  TWidthPlan plan;
  plan.HookHere = wantOwn;
  if (!wantOther) {
    plan.Line = ownText + " programs only, as chosen";
    return plan;
  }
  std::string missing;
  if (!facts.SystemRunsOther) missing = "this Windows runs no " + otherText + " programs";
  else if (!facts.HelperFilesFound)
    missing = HelperFileName(other) + " or " + LibraryFileName(other) + " is not in the program's folder";
  if (missing.empty()) {
    plan.StartHelper = true;
    if (!wantOwn) plan.Line = otherText + " programs only, as chosen";
    return plan;
  }
  if (!wantOwn) {
    plan.HookHere = false;
    plan.Refused = true;
    plan.Line = otherText + " programs cannot be served: " + missing;
    return plan;
  }
  plan.Line = ownText + " programs only: " + missing;
  return plan;
}

}  // namespace klctl
