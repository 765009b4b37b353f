// The privacy route against the real server on 127.0.0.1 and a real store,
// and the audit texts of privacy changes.
#include "web/sukromie.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

struct PripadKlapiek {
  const char* nazov;
  std::vector<ExtNameRow> stare;
  std::vector<ExtNameRow> nove;
  std::string popis;
};

TEST(PrivacyAuditText, NamesEveryChangedExtensionLevelAndNothingElse) {
  const std::vector<PripadKlapiek> pripady = {
      {"a new level and a dropped discreet extension",
       {{"101", "Anna", "", 0, ""}, {"102", "Boris", "", 0, "diskretna"}},
       {{"101", "Anna", "", 0, "skryta"}},
       "klapka 101: sukromie \"\" -> \"skryta\"; klapka 102: sukromie \"diskretna\" -> zrusena"},
      {"an extension not stored before", {}, {{"200", "", "", 0, "diskretna"}},
       "klapka 200: sukromie \"\" -> \"diskretna\""},
      {"levels are normalised before they are compared",
       {{"101", "", "", 0, "skryta"}, {"102", "", "", 0, "diskretna"}},
       {{"101", "", "", 0, " Skryta "}, {"102", "", "", 0, "neznama"}},
       "klapka 102: sukromie \"diskretna\" -> \"\""},
      {"names, departments and limits are no privacy change",
       {{"101", "Anna", "A", 5, "diskretna"}},
       {{"101", "Hana", "B", 9, "diskretna"}},
       ""},
      {"a dropped extension without a level says nothing", {{"101", "Anna", "", 0, ""}}, {}, ""},
      {"extensions are compared exactly, without trimming",
       {{"101", "", "", 0, "skryta"}},
       {{" 101", "", "", 0, "skryta"}},
       "klapka  101: sukromie \"\" -> \"skryta\"; klapka 101: sukromie \"skryta\" -> zrusena"},
      {"the new rows' order is kept",
       {},
       {{"300", "", "", 0, "skryta"}, {"100", "", "", 0, "diskretna"}},
       "klapka 300: sukromie \"\" -> \"skryta\"; klapka 100: sukromie \"\" -> \"diskretna\""},
  };
  for (const auto& p : pripady) {
    std::map<std::string, ExtNameRow, PoradieKlapiek> stare;
    for (const auto& r : p.stare) stare[r.Ext] = r;
    EXPECT_EQ(popisZmienKlapiek(stare, p.nove), p.popis) << p.nazov;
  }
}

}  // namespace
}  // namespace brevlin
