#include "app/udrzba.h"

#include <gtest/gtest.h>

#include "core/zber_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

Cas Lok(int r, int m, int d, int h, int mi) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, 0}); }

class DennaRetencia : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
    for (auto [id, start] : {std::pair{"t:1", Lok(2025, 11, 30, 12, 0)}, std::pair{"t:2", Lok(2026, 1, 5, 8, 0)},
                             std::pair{"t:3", Lok(2026, 1, 16, 23, 0)}, std::pair{"t:4", Lok(2026, 1, 17, 0, 10)},
                             std::pair{"t:5", Lok(2026, 7, 1, 9, 0)}}) {
      ASSERT_TRUE(store->InsertCall(Hovor({.uid = id, .ext = "201", .start = start})));
    }
  }
  DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
  ZachytenyLog log;
};

TEST_F(DennaRetencia, OncePerLocalDayFromTheFirstPass) {
  Config cfg = defaultConfig();
  cfg.RetentionMonths = 6;
  Cas teraz = Lok(2026, 7, 16, 23, 30);
  Udrzba u(cfg, *store, [&] { return teraz; });
  u.Krok();
  EXPECT_EQ(PocetHovorov(*store), 2);
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"Retencia: zmazanych 3 hovorov starsich ako 16.01.2026 (limit 6 mesiacov)"});

  // Later the same day nothing runs, even with older calls present.
  ASSERT_TRUE(store->InsertCall(Hovor({.uid = "t:6", .ext = "201", .start = Lok(2025, 1, 1, 9, 0)})));
  teraz = Lok(2026, 7, 16, 23, 59);
  u.Krok();
  EXPECT_EQ(PocetHovorov(*store), 3);

  // The first pass after midnight does.
  teraz = Lok(2026, 7, 17, 0, 30);
  u.Krok();
  EXPECT_EQ(PocetHovorov(*store), 1);
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"Retencia: zmazanych 2 hovorov starsich ako 17.01.2026 (limit 6 mesiacov)"});
  // A day with nothing to delete logs nothing.
  teraz = Lok(2026, 7, 18, 0, 30);
  u.Krok();
  EXPECT_TRUE(log.Riadky().empty());
}

TEST_F(DennaRetencia, ZeroOrLessDeletesNothing) {
  for (int m : {0, -1}) {
    Config cfg = defaultConfig();
    cfg.RetentionMonths = m;
    Udrzba u(cfg, *store, [] { return Lok(2030, 1, 1, 12, 0); });
    u.Krok();
    EXPECT_EQ(PocetHovorov(*store), 5) << m;
  }
  EXPECT_TRUE(log.Riadky().empty());
}

TEST_F(DennaRetencia, AnErrorIsLoggedAndTriedTheNextDay) {
  Config cfg = defaultConfig();
  cfg.RetentionMonths = 6;
  Cas teraz = Lok(2026, 7, 16, 10, 0);
  Udrzba u(cfg, *store, [&] { return teraz; });
  ASSERT_TRUE(store->Close());
  u.Krok();
  auto riadky = log.Vezmi();
  ASSERT_EQ(riadky.size(), 1u);
  EXPECT_EQ(riadky[0].rfind("Mazanie starych hovorov zlyhalo: ", 0), 0u) << riadky[0];
  teraz = Lok(2026, 7, 16, 11, 0);
  u.Krok();
  EXPECT_TRUE(log.Riadky().empty());
  teraz = Lok(2026, 7, 17, 0, 5);
  u.Krok();
  EXPECT_EQ(log.Riadky().size(), 1u);
}

}  // namespace
