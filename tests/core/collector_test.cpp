/*
 * Tests small parts of the collection loop: durations as text, errors that carry a pause, closing
 * collectors, the connection status reported as JSON, the reconfiguration signal, and which
 * setting changes need a restart. test::ScenarKolektor is a scripted collector from the test
 * helpers, whose Close fails.
 */
#include "core/collector.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "core/prenastavenie.h"
#include "core/stav_pripojenia.h"
#include "zber_pomocky.h"

using namespace brevlin;
using namespace std::chrono_literals;

// Durations are cut, never rounded. Under a minute they show whole seconds, so 59.9 s gives "59
// s". From a minute up they show whole minutes with no hours, so 119 s gives "1 min" and 3 h gives
// "180 min".
TEST(TrvanieTextom, CutTowardZero) {
  struct Pripad {
    std::chrono::milliseconds d;
    const char* text;
  };
  for (Pripad p : {Pripad{0ms, "0 s"}, Pripad{59900ms, "59 s"}, Pripad{60s, "1 min"}, Pripad{119s, "1 min"},
                   Pripad{300s, "5 min"}, Pripad{3h, "180 min"}}) {
    EXPECT_EQ(trvanieTextom(p.d), p.text) << p.d.count();
  }
}

// Nova keeps the base error's text and makes it the cause. PrestavkaPoChybe finds the pause even
// under two layers of Obal and returns the larger of that pause and the default. For example, 300
// s against 60 s gives 300 s, and 300 s against 600 s gives 600 s.
TEST(ChybaSPrestavkou, KeepsTheTextAndCauseAndOnlyLengthensThePause) {
  Chyba zaklad("prilis vela prihlaseni");
  Chyba s = ChybaSPrestavkou::Nova(zaklad, 300s);
  EXPECT_EQ(s.text(), "prilis vela prihlaseni");
  ASSERT_NE(s.pricina(), nullptr);
  EXPECT_EQ(s.pricina()->text(), "prilis vela prihlaseni");

  Chyba obalena = Chyba::Obal("Yeastar: prihlasenie zlyhalo", Chyba::Obal("API", s));
  EXPECT_EQ(PrestavkaPoChybe(obalena, 60s), 300s);
  EXPECT_EQ(PrestavkaPoChybe(obalena, 600s), 600s);
  // An error with no pause gives the default unchanged.
  EXPECT_EQ(PrestavkaPoChybe(zaklad, 60s), 60s);
}

// Close is called exactly once even when it fails, and a failure does not end the process. A
// collector that does not override Close and a null pointer are both accepted.
TEST(ZatvorKolektor, FailingCloseAndCollectorsWithoutCloseEndNormally) {
  test::ScenarKolektor k({});  // its Close fails
  ZatvorKolektor(&k);
  EXPECT_EQ(k.zatvoreny, 1);
  struct BezClose : Collector {
    Vysledok<std::vector<Call>> Fetch(const Cas&) override { return std::vector<Call>{}; }
    std::string Name() const override { return "bez"; }
  } b;
  ZatvorKolektor(&b);
  ZatvorKolektor(nullptr);
}

TEST(StavPripojenia, InfoFollowsSuccessFailureAndOutage) {
  StavPripojenia s;
  auto i = s.Info();
  // Before any event, ok is false and both texts are empty.
  EXPECT_EQ(i, (nlohmann::json{{"ok", false}, {"chyba", ""}, {"kolektor", ""}}));

  Cas t = Cas::ZLokalnehoDatumu({2026, 1, 10, 8, 0, 0});
  s.Uspech("Yeastar P-Series (API)", t);
  s.Chyba(Chyba("connection refused"));
  // An outage with an empty end time reports vypadok_od and leaves out vypadok_do.
  s.Vypadok(Cas::ZLokalnehoDatumu({2026, 1, 10, 7, 0, 0}), Cas());
  i = s.Info();
  EXPECT_EQ(i["ok"], false);
  EXPECT_EQ(i["chyba"], "connection refused");
  EXPECT_EQ(i["kolektor"], "Yeastar P-Series (API)");
  EXPECT_EQ(i["posledny_import"], "2026-01-10T08:00:00+01:00");
  EXPECT_EQ(i["vypadok_od"], "2026-01-10T07:00:00+01:00");
  EXPECT_FALSE(i.contains("vypadok_do"));

  s.Vypadok(Cas::ZLokalnehoDatumu({2026, 1, 10, 7, 0, 0}), Cas::ZLokalnehoDatumu({2026, 1, 10, 7, 30, 0}));
  // A later success clears the error text and sets ok to true again. The collector name and the
  // import time follow the newest call.
  s.Uspech("Yeastar P-Series (API)", t.PridajSekundy(60));
  i = s.Info();
  EXPECT_EQ(i["ok"], true);
  EXPECT_EQ(i["chyba"], "");
  EXPECT_EQ(i["posledny_import"], "2026-01-10T08:01:00+01:00");
  EXPECT_EQ(i["vypadok_do"], "2026-01-10T07:30:00+01:00");
}

// Vezmi waits up to the given time for a signal and consumes it. Three Oznam calls before a take
// collapse into one, so the next take finds nothing.
TEST(Prenastavenie, SignalsBeforeTheTakeCountAsOneAndOznamNeverWaits) {
  auto p = NovePrenastavenie();
  EXPECT_FALSE(p->Vezmi(0ms));
  for (int i = 0; i < 3; ++i) p->Oznam();
  EXPECT_TRUE(p->Vezmi(0ms));
  EXPECT_FALSE(p->Vezmi(10ms));
  Oznam(nullptr);  // an absent signal does nothing

  // A signal from another task ends a long wait.
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    p->Oznam();
  });
  // The hour-long wait returns true as soon as the other thread signals, after about 50 ms.
  EXPECT_TRUE(p->Vezmi(1h));
  t.join();

  // So does a stop request, without taking a signal.
  std::stop_source stop;
  std::thread z([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  // A stop request ends the wait with false and leaves no signal consumed.
  EXPECT_FALSE(p->Vezmi(1h, stop.get_token()));
  z.join();
}

// Settings read only at start (language, currency, VAT, billing day, admin login, retention, SMTP
// and the security e-mail) need a restart. The PBX type, polling, the security switch and trunks
// do not.
TEST(PotrebujeRestart, OnlyTheSettingsThatTheStartHolds) {
  const Config z = defaultConfig();
  struct Pripad {
    const char* co;
    std::function<void(Config&)> zmen;
    bool restart;
  };
  const Pripad pripady[] = {
      {"nic", [](Config&) {}, false},
      {"language", [](Config& c) { c.Language = "en"; }, true},
      {"currency", [](Config& c) { c.Currency = "CZK"; }, true},
      {"vat_rate", [](Config& c) { c.VATRate = 0.2; }, true},
      {"vat_rate nan", [](Config& c) { c.VATRate = std::nan(""); }, true},
      {"prices_with_vat", [](Config& c) { c.PricesWithVAT = true; }, true},
      {"billing_start_day", [](Config& c) { c.BillingStartDay = 15; }, true},
      {"admin_user", [](Config& c) { c.AdminUser = "spravca"; }, true},
      {"admin_pass", [](Config& c) { c.AdminPass = "x"; }, true},
      {"retention_months", [](Config& c) { c.RetentionMonths = 24; }, true},
      {"smtp host", [](Config& c) { c.SMTP.Host = "mail.firma.sk"; }, true},
      {"smtp insecure", [](Config& c) { c.SMTP.InsecureTLS = true; }, true},
      {"smtp from", [](Config& c) { c.SMTP.From = "a@b.sk"; }, true},
      {"bezpecnost email", [](Config& c) { c.Bezpecnost.Email = "it@firma.sk"; }, true},
      {"pbx_type", [](Config& c) { c.PBXType = "yeastar"; }, false},
      {"poll_sec", [](Config& c) { c.PollSec = 10; }, false},
      {"bezpecnost vypnute", [](Config& c) { c.Bezpecnost.Vypnute = true; }, false},
      {"trunks", [](Config& c) { c.Trunks["O2"].Operator = "O2"; }, false},
  };
  for (const auto& p : pripady) {
    Config n = z;
    p.zmen(n);
    EXPECT_EQ(PotrebujeRestart(z, n), p.restart) << p.co;
  }
}
