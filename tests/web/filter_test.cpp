// The query parameters of the call routes as a CallFilter, with a fixed
// "now" (the tests run in Europe/Bratislava).
#include "web/filter.h"

#include <gtest/gtest.h>

#include "core/extnames.h"
#include "pomocky.h"

namespace brevlin {
namespace {

using Parametre = std::map<std::string, std::string>;

// A function, not a global: the local zone is read only once main has set it.
Cas Teraz() { return test::Kedy("2026-03-14T10:30:00+01:00"); }

TEST(FilterZHodnot, TheRangeOfDays) {
  struct Pripad {
    Parametre q;
    int zaciatocnyDen;
    const char* od;  // expected From and To as RFC 3339 text
    const char* po;
  };
  const Pripad pripady[] = {
      // No dates: the billing period's start until the same time tomorrow.
      {{}, 0, "2026-03-01T00:00:00+01:00", "2026-03-15T10:30:00+01:00"},
      {{}, 15, "2026-02-15T00:00:00+01:00", "2026-03-15T10:30:00+01:00"},
      {{}, 14, "2026-03-14T00:00:00+01:00", "2026-03-15T10:30:00+01:00"},
      {{{"from", "2026-03-10"}, {"to", "2026-03-12"}}, 0, "2026-03-10T00:00:00+01:00", "2026-03-13T00:00:00+01:00"},
      // The days of the daylight-saving changes are 23 and 25 hours long;
      // the day still ends at the next local midnight.
      {{{"from", "2026-03-29"}, {"to", "2026-03-29"}}, 0, "2026-03-29T00:00:00+01:00", "2026-03-30T00:00:00+02:00"},
      {{{"from", "2026-10-25"}, {"to", "2026-10-25"}}, 0, "2026-10-25T00:00:00+02:00", "2026-10-26T00:00:00+01:00"},
      {{{"from", "2026-03-28"}, {"to", "2026-03-28"}}, 0, "2026-03-28T00:00:00+01:00", "2026-03-29T00:00:00+01:00"},
      // Month and year ends, a leap day.
      {{{"from", "2026-12-31"}, {"to", "2026-12-31"}}, 0, "2026-12-31T00:00:00+01:00", "2027-01-01T00:00:00+01:00"},
      {{{"from", "2028-02-29"}, {"to", "2028-02-29"}}, 0, "2028-02-29T00:00:00+01:00", "2028-03-01T00:00:00+01:00"},
      // A date that does not read is replaced by the default, silently.
      {{{"from", "2026-3-1"}, {"to", "2026-03-12"}}, 0, "2026-03-01T00:00:00+01:00", "2026-03-13T00:00:00+01:00"},
      {{{"from", "2026-02-30"}, {"to", "2027-02-29"}}, 0, "2026-03-01T00:00:00+01:00", "2026-03-15T10:30:00+01:00"},
      {{{"from", "10.03.2026"}, {"to", "2026-03-12T00:00"}},
       0,
       "2026-03-01T00:00:00+01:00",
       "2026-03-15T10:30:00+01:00"},
      {{{"from", "2026-13-01"}, {"to", "+026-03-12"}}, 0, "2026-03-01T00:00:00+01:00", "2026-03-15T10:30:00+01:00"},
      // From after To is kept as it is: the list is empty.
      {{{"from", "2026-03-20"}, {"to", "2026-03-10"}}, 0, "2026-03-20T00:00:00+01:00", "2026-03-11T00:00:00+01:00"},
  };
  for (const auto& p : pripady) {
    Config cfg;
    cfg.BillingStartDay = p.zaciatocnyDen;
    CallFilter f = filterZHodnot(p.q, cfg, nullptr, Teraz());
    std::string popis = (p.q.count("from") ? p.q.at("from") : "-") + " / " + (p.q.count("to") ? p.q.at("to") : "-");
    EXPECT_EQ(CasDB(f.From), CasDB(test::Kedy(p.od))) << popis;
    EXPECT_EQ(CasDB(f.To), CasDB(test::Kedy(p.po))) << popis;
  }
}

TEST(FilterZHodnot, NumbersAndSwitches) {
  struct Pripad {
    Parametre q;
    std::int64_t limit, offset;
    bool zoskupit, zmazane;
    std::string sukromne;
  };
  const Pripad pripady[] = {
      {{}, 0, 0, true, false, ""},
      {{{"limit", "50"}, {"offset", "100"}}, 50, 100, true, false, ""},
      {{{"limit", "+7"}, {"offset", "-5"}}, 7, -5, true, false, ""},
      {{{"limit", "abc"}, {"offset", "5.5"}}, 0, 0, true, false, ""},
      {{{"limit", " 5"}, {"offset", "99999999999999999999"}}, 0, 0, true, false, ""},
      {{{"limit", "5 "}, {"offset", "1e3"}}, 0, 0, true, false, ""},
      {{{"zoskupit", "0"}}, 0, 0, false, false, ""},
      {{{"zoskupit", "1"}}, 0, 0, true, false, ""},
      {{{"zoskupit", "nie"}}, 0, 0, true, false, ""},
      {{{"zoskupit", ""}}, 0, 0, true, false, ""},
      {{{"zoskupit", "00"}}, 0, 0, true, false, ""},
      {{{"zmazane", "1"}}, 0, 0, true, true, ""},
      {{{"zmazane", "true"}}, 0, 0, true, false, ""},
      {{{"zmazane", "0"}}, 0, 0, true, false, ""},
      {{{"sukromne", "1"}}, 0, 0, true, false, "1"},
      {{{"sukromne", "0"}}, 0, 0, true, false, "0"},
      {{{"sukromne", "ano"}}, 0, 0, true, false, "ano"},
  };
  for (const auto& p : pripady) {
    std::string popis;
    for (const auto& [k, v] : p.q) popis += k + "=" + v + "&";
    CallFilter f = filterZHodnot(p.q, Config{}, nullptr, Teraz());
    EXPECT_EQ(f.Limit, p.limit) << popis;
    EXPECT_EQ(f.Offset, p.offset) << popis;
    EXPECT_EQ(f.Zoskupit, p.zoskupit) << popis;
    EXPECT_EQ(f.ZoskupitPrepojene, p.zoskupit) << popis;
    EXPECT_EQ(f.Zmazane, p.zmazane) << popis;
    EXPECT_EQ(f.Sukromne, p.sukromne) << popis;
  }
}

TEST(FilterZHodnot, TextValuesAndTheOtherFields) {
  Parametre q = {{"ext", "101"},   {"dir", "out"}, {"trunk", "SIP O2"}, {"q", "0903%"},
                 {"linked", "L1"}, {"ids", "1,2"}, {"extra", "x"}};
  CallFilter f = filterZHodnot(q, Config{}, nullptr, Teraz());
  EXPECT_EQ(f.Ext, "101");
  EXPECT_EQ(f.Direction, "out");
  EXPECT_EQ(f.Trunk, "SIP O2");
  EXPECT_EQ(f.Search, "0903%");
  // The routes set these themselves; no parameter reaches them.
  EXPECT_EQ(f.LinkedID, "");
  EXPECT_TRUE(f.IDs.empty());
  EXPECT_TRUE(f.BezKlapiek.empty());
  EXPECT_TRUE(f.Klapky.empty());
}

TEST(FilterZHodnot, TheDepartmentComesFromTheDirectory) {
  test::DocasnyPriecinok dir;
  test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;;\n101;Boris;;\n20;Cyril;;\n");
  test::Zapis(dir / "skupiny.csv", "klapka;skupina\n101;Obchod\n100;Obchod\n20;Sklad\n");
  auto a = NovyKlapkyStore(dir / "klapky.csv", dir / "skupiny.csv");
  ASSERT_TRUE(a.hodnota);
  ASSERT_FALSE(a.chyba) << a.chyba->text();

  struct Pripad {
    const char* skupina;
    std::vector<std::string> klapky;
  };
  const Pripad pripady[] = {
      {"Obchod", {"100", "101"}},
      {"Sklad", {"20"}},
      // No such department: one marker that no call carries, so nothing matches.
      {"Nikto", {kZiadnaKlapka}},
      {"obchod", {kZiadnaKlapka}},
      {"", {}},
  };
  for (const auto& p : pripady) {
    CallFilter f = filterZHodnot({{"skupina", p.skupina}}, Config{}, a.hodnota.get(), Teraz());
    EXPECT_EQ(f.Klapky, p.klapky) << p.skupina;
  }
  // Without a directory the department is ignored.
  EXPECT_TRUE(filterZHodnot({{"skupina", "Obchod"}}, Config{}, nullptr, Teraz()).Klapky.empty());
  // The marker keeps its zero byte and everything after it.
  EXPECT_EQ(kZiadnaKlapka.size(), 14u);
  EXPECT_EQ(kZiadnaKlapka[0], '\0');
  EXPECT_EQ(kZiadnaKlapka.substr(1), "ziadna-klapka");
}

}  // namespace
}  // namespace brevlin
