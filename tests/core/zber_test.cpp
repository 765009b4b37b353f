#include "core/zber.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <condition_variable>

#include <gtest/gtest.h>

#include "base/cesty.h"
#include "core/cesty.h"
#include "pomocky.h"
#include "zber_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

Cas Lok(int r, int m, int d, int h, int mi, int s = 0) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, s}); }

// A loop over the real store with scripted collectors: `kolektory` are
// handed out one per NewCollector call; an error in `chybyTvorby` is given
// instead while any are left.
class Zber : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
    cfg = defaultConfig();
    cfg.PBXType = "smdr";
    cfg.PollSec = 30;
    ASSERT_TRUE(ulozConfig(dir / "config.json", cfg));
  }

  // The tests keep their own references to the collectors, so by default
  // the loop does not wait for other users before it closes one.
  std::unique_ptr<ZberHovorov> Novy(std::chrono::milliseconds cakanie = 0ms) {
    ZdrojeZberu z;
    z.cakanieNaUvolnenie = cakanie;
    z.cfg = cfg;
    z.cfgPath = dir / "config.json";
    z.store = store.get();
    z.stav = stav;
    z.cenniky = cenniky;
    z.sukromie = std::make_shared<SkusobneLinky>(std::vector<std::string>{"116"});
    z.prenastavenie = prenastavenie;
    z.drzitel = drzitel;
    z.NewCollector = [this](const Config& c, std::stop_token stop) -> Vysledok<std::shared_ptr<Collector>> {
      konfiguracieKolektora.push_back(c.PBXType);
      if (tvorba) return tvorba(stop);
      if (!chybyTvorby.empty()) {
        Chyba ch = chybyTvorby.front();
        chybyTvorby.erase(chybyTvorby.begin());
        return Zlyhanie(ch);
      }
      if (kolektory.empty()) return Zlyhanie("ziadny dalsi kolektor");
      auto k = kolektory.front();
      kolektory.erase(kolektory.begin());
      return k;
    };
    z.NewTrunkRating = [this](const Config& c) -> Vysledok<std::shared_ptr<const Tarifikacia>> {
      if (MenoSuboru(c.Pricelist) == "zly.csv") return Zlyhanie("cennik linky Orange sa nepodarilo nacitat");
      return std::shared_ptr<const Tarifikacia>(std::make_shared<SkusobnaTarifikacia>("Novy operator"));
    };
    z.NovyStrazcaPodvodov = [this](Store&, const Config&, std::shared_ptr<ExtNameStore>,
                                   std::shared_ptr<const Tarifikacia>) {
      auto s = std::make_shared<PocitajuciStrazca>();
      strazcovia.push_back(s);
      return std::shared_ptr<Strazca>(s);
    };
    z.prvyCyklus = prvyCyklus;
    z.hodiny = [this] { return teraz; };
    return std::make_unique<ZberHovorov>(std::move(z));
  }

  DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
  Config cfg;
  std::shared_ptr<StavPripojenia> stav = std::make_shared<StavPripojenia>();
  std::shared_ptr<StavCennikov> cenniky = std::make_shared<StavCennikov>();
  std::shared_ptr<Prenastavenie> prenastavenie = NovePrenastavenie();
  std::shared_ptr<PocitajuciStrazca> prvyStrazca = std::make_shared<PocitajuciStrazca>();
  std::shared_ptr<DrzitelZberu> drzitel =
      std::make_shared<DrzitelZberu>(std::make_shared<SkusobnaTarifikacia>(), prvyStrazca);
  std::vector<std::shared_ptr<PocitajuciStrazca>> strazcovia;
  std::vector<std::shared_ptr<Collector>> kolektory;
  std::vector<Chyba> chybyTvorby;
  // When set, makes every collector in place of the lists above.
  std::function<Vysledok<std::shared_ptr<Collector>>(std::stop_token)> tvorba;
  std::vector<std::string> konfiguracieKolektora;
  std::shared_ptr<Udalost> prvyCyklus = std::make_shared<Udalost>();
  Cas teraz = Lok(2026, 5, 20, 10, 0);
  ZachytenyLog log;
};

TEST_F(Zber, ConnectionErrorsPauseAtLeastThePollAndAreLoggedOnceUntilTheyChange) {
  cfg.PollSec = 60;
  Chyba mnoho("prilis vela prihlaseni");
  Chyba obalena =
      Chyba::Obal("prihlasenie do Yeastar zlyhalo: prilis vela prihlaseni", ChybaSPrestavkou::Nova(mnoho, 5min));
  for (int i = 0; i < 10; ++i) chybyTvorby.push_back(obalena);
  chybyTvorby.push_back(Chyba("dial tcp 10.0.0.5:3306: connection refused"));
  auto k =
      std::make_shared<ScenarKolektor>(std::vector<Davka>{{{}, Chyba("i/o timeout")},
                                                          {{}, Chyba("i/o timeout")},
                                                          {{Hovor({.uid = "t:1", .ext = "201", .start = teraz})}, {}}});
  kolektory.push_back(k);
  auto zber = Novy();

  // Ten cycles with the same wrapped error: five minutes each, one line.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(zber->Cyklus(), 5min);
  EXPECT_FALSE(prvyCyklus->Nastala());  // no report over a PBX that is down
  EXPECT_EQ(stav->Info()["ok"], false);
  EXPECT_EQ(stav->Info()["chyba"], "prihlasenie do Yeastar zlyhalo: prilis vela prihlaseni");
  // A different error: the poll, a second line.
  EXPECT_EQ(zber->Cyklus(), 60s);
  // Connected, then two failed imports and a good one.
  EXPECT_EQ(zber->Cyklus(), 60s);
  EXPECT_EQ(zber->Cyklus(), 60s);
  EXPECT_EQ(stav->Info()["chyba"], "i/o timeout");
  EXPECT_EQ(zber->Cyklus(), 60s);
  EXPECT_EQ(k->zatvoreny, 0);  // a failed import keeps the collector

  EXPECT_EQ(log.Riadky(),
            (std::vector<std::string>{
                "Ustredna nie je dostupna: prihlasenie do Yeastar zlyhalo: prilis vela prihlaseni "
                "(skusam dalej o 5 min)",
                "Ustredna nie je dostupna: dial tcp 10.0.0.5:3306: connection refused (skusam dalej o 1 min)",
                "Kolektor: Skusobna ustredna - pripojene",
                "Chyba pri importe CDR: i/o timeout",
                "Spojenie s ustrednou obnovene",
                "Importovanych 1 novych hovorov",
            }));
  auto info = stav->Info();
  EXPECT_EQ(info["ok"], true);
  EXPECT_EQ(info["chyba"], "");
  EXPECT_EQ(info["kolektor"], "Skusobna ustredna");
  EXPECT_EQ(info["posledny_import"], "2026-05-20T10:00:00+02:00");
  // The guard evaluated every cycle, also those without a collector.
  EXPECT_EQ(prvyStrazca->vyhodnoteni, 14);
}

TEST_F(Zber, PollOfZeroOrLessCountsAsAMinuteAndTheGuardErrorIsLogged) {
  for (int poll : {0, -5}) {
    cfg.PollSec = poll;
    kolektory.push_back(std::make_shared<ScenarKolektor>(std::vector<Davka>{}));
    auto zber = Novy();
    EXPECT_EQ(zber->Cyklus(), 60s) << poll;
    drzitel->NastavKolektor(nullptr);
  }
  prvyStrazca->chyba = Chyba("databaza je zamknuta");
  auto zber = Novy();
  chybyTvorby.push_back(Chyba("connection refused"));
  zber->Cyklus();
  EXPECT_EQ(log.Riadky().back(), "Bezpecnost: vyhodnotenie pravidiel zlyhalo: databaza je zamknuta");
}

TEST_F(Zber, TheGuardGetsABlockingCollectorAndLosesAnyOther) {
  auto blokujuci = std::make_shared<BlokujuciKolektor>(std::vector<Davka>{});
  kolektory = {blokujuci, std::make_shared<ScenarKolektor>(std::vector<Davka>{})};
  auto zber = Novy();
  zber->Cyklus();
  EXPECT_EQ(prvyStrazca->Blokovac().get(), static_cast<BlokovacKlapiek*>(blokujuci.get()));
  EXPECT_EQ(drzitel->AktualnyKolektor(), blokujuci);

  prenastavenie->Oznam();
  ASSERT_TRUE(zber->Cakaj(1h));
  EXPECT_EQ(prvyStrazca->Blokovac(), nullptr);  // the replaced guard lets go of it
  EXPECT_EQ(drzitel->AktualnyKolektor(), nullptr);
  EXPECT_EQ(blokujuci->zatvoreny, 1);
  ASSERT_EQ(strazcovia.size(), 1u);
  EXPECT_EQ(drzitel->AktualnyStrazca(), strazcovia[0]);

  zber->Cyklus();
  EXPECT_EQ(strazcovia[0]->nastaveni, 1);
  EXPECT_EQ(strazcovia[0]->Blokovac(), nullptr);
  EXPECT_EQ(strazcovia[0]->vyhodnoteni, 1);
  EXPECT_EQ(prvyStrazca->vyhodnoteni, 1);
}

TEST_F(Zber, AnOutageReportedByThePushCollectorReachesTheConnectionState) {
  auto k = std::make_shared<PushScenar>(std::vector<Davka>{});
  k->vypadok = {Lok(2026, 5, 20, 9, 0), Cas(), true};
  kolektory.push_back(k);
  auto zber = Novy();
  zber->Cyklus();
  auto info = stav->Info();
  EXPECT_EQ(info["vypadok_od"], "2026-05-20T09:00:00+02:00");
  EXPECT_FALSE(info.contains("vypadok_do"));
}

TEST_F(Zber, ThreeSignalsBeforeTheWaitGiveOneReload) {
  auto k = std::make_shared<ScenarKolektor>(std::vector<Davka>{});
  kolektory = {k, std::make_shared<ScenarKolektor>(std::vector<Davka>{}, "Druha ustredna")};
  auto zber = Novy();
  zber->Cyklus();

  Config novy = cfg;
  novy.PBXType = "3cx";
  novy.PollSec = 45;
  ASSERT_TRUE(ulozConfig(dir / "config.json", novy));
  log.Vezmi();
  for (int i = 0; i < 3; ++i) prenastavenie->Oznam();

  auto zaciatok = std::chrono::steady_clock::now();
  EXPECT_TRUE(zber->Cakaj(1h));  // the signal ends the wait at once
  EXPECT_LT(std::chrono::steady_clock::now() - zaciatok, 30s);
  EXPECT_FALSE(zber->Cakaj(20ms));  // the other two were the same signal
  EXPECT_EQ(strazcovia.size(), 1u);
  EXPECT_EQ(k->zatvoreny, 1);
  EXPECT_EQ(zber->Konfiguracia().PBXType, "3cx");
  EXPECT_EQ(log.Vezmi(), std::vector<std::string>{"Nastavenie sa zmenilo - pripajam sa na ustredna znova (3cx)"});
  auto* t = dynamic_cast<const SkusobnaTarifikacia*>(drzitel->AktualnaTarifikacia().get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Rate("", "0903", 60).Operator, "Novy operator");

  // The next cycle connects with the new settings.
  EXPECT_EQ(zber->Cyklus(), 45s);
  EXPECT_EQ(konfiguracieKolektora, (std::vector<std::string>{"smdr", "3cx"}));
  EXPECT_EQ(log.Vezmi(), std::vector<std::string>{"Kolektor: Druha ustredna - pripojene"});
}

TEST_F(Zber, AReloadWithABrokenConfigurationChangesNothing) {
  auto k = std::make_shared<ScenarKolektor>(std::vector<Davka>{});
  kolektory.push_back(k);
  auto zber = Novy();
  zber->Cyklus();
  auto rating = drzitel->AktualnaTarifikacia();
  test::Zapis(dir / "config.json", "{\n  \"pbx_type\": \"3cx\",\n  \"poll_sec\": \n");
  log.Vezmi();
  prenastavenie->Oznam();
  EXPECT_TRUE(zber->Cakaj(1h));
  auto riadky = log.Vezmi();
  ASSERT_EQ(riadky.size(), 1u);
  EXPECT_EQ(riadky[0].rfind("Nove nastavenie sa nepodarilo nacitat: ", 0), 0u) << riadky[0];
  EXPECT_NE(riadky[0].find(" - pokracujem s povodnym"), std::string::npos) << riadky[0];
  EXPECT_EQ(k->zatvoreny, 0);
  EXPECT_EQ(drzitel->AktualnyKolektor(), k);
  EXPECT_EQ(drzitel->AktualnaTarifikacia(), rating);
  EXPECT_EQ(drzitel->AktualnyStrazca(), prvyStrazca);
  EXPECT_TRUE(strazcovia.empty());
  EXPECT_EQ(zber->Konfiguracia().PBXType, "smdr");
  EXPECT_EQ(zber->Cyklus(), 30s);
}

TEST_F(Zber, AReloadWhosePriceListsFailKeepsTheRatingAndAppliesTheRest) {
  auto zber = Novy();
  auto rating = drzitel->AktualnaTarifikacia();
  Config novy = cfg;
  novy.Pricelist = "zly.csv";
  novy.PollSec = 90;
  ASSERT_TRUE(ulozConfig(dir / "config.json", novy));
  prenastavenie->Oznam();
  EXPECT_TRUE(zber->Cakaj(1h));
  EXPECT_EQ(drzitel->AktualnaTarifikacia(), rating);
  EXPECT_EQ(zber->Konfiguracia().PollSec, 90);
  EXPECT_EQ(strazcovia.size(), 1u);
  EXPECT_EQ(log.Riadky().front(),
            "Nove cenniky liniek sa nepodarilo nacitat: cennik linky Orange sa nepodarilo nacitat - pokracujem s "
            "povodnymi");
}

// The pages learn of lists that fail at a reload, and of the trunks the
// rating in use prices, once a later reload reads them; the default list's
// error from the start stays, since a reload keeps the default list.
TEST_F(Zber, TheStatusOfThePriceListsFollowsEachReload) {
  cenniky->Predvoleny(Chyba("sk_vzor.csv: Path not found"), {});
  auto zber = Novy();
  Config novy = cfg;
  novy.Pricelist = "zly.csv";
  ASSERT_TRUE(ulozConfig(dir / "config.json", novy));
  prenastavenie->Oznam();
  EXPECT_TRUE(zber->Cakaj(1h));
  EXPECT_EQ(cenniky->Info(), (nlohmann::json{{"predvoleny", "sk_vzor.csv: Path not found"},
                                             {"linky", "cennik linky Orange sa nepodarilo nacitat"},
                                             {"linky_s_cennikom", nlohmann::json::array()}}));

  novy.Pricelist = "dobry.csv";
  novy.Trunks["Orange"].Pricelist = "orange.csv";
  novy.Trunks["O2"].Operator = "O2";
  ASSERT_TRUE(ulozConfig(dir / "config.json", novy));
  prenastavenie->Oznam();
  EXPECT_TRUE(zber->Cakaj(1h));
  EXPECT_EQ(
      cenniky->Info(),
      (nlohmann::json{{"predvoleny", "sk_vzor.csv: Path not found"}, {"linky", ""}, {"linky_s_cennikom", {"Orange"}}}));
}

TEST_F(Zber, InsertErrorAtTheThirdOfFiveKeepsAPushCollectorsCallsForTheNextCycle) {
  std::vector<Call> pat;
  for (int i = 1; i <= 5; ++i) {
    pat.push_back(Hovor({.uid = "smdr:" + std::to_string(i),
                         .ext = "201",
                         .start = Lok(2026, 5, 20, 9, i),
                         .dst = "090312345" + std::to_string(i)}));
  }
  auto k = std::make_shared<PushScenar>(std::vector<Davka>{{pat, {}}});
  kolektory.push_back(k);
  OdmietniHovor(*store, "smdr:3");
  auto zber = Novy();
  zber->Cyklus();
  EXPECT_EQ(PocetHovorov(*store), 2);
  EXPECT_EQ(zber->Nevlozene().size(), 3u);
  EXPECT_EQ(store->GetState("last_import"), "");
  EXPECT_EQ(stav->Info()["ok"], false);

  PrijmiVsetko(*store);
  zber->Cyklus();
  EXPECT_EQ(PocetHovorov(*store), 5);
  EXPECT_TRUE(zber->Nevlozene().empty());
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:05:00+02:00");
  auto riadky = log.Riadky();
  ASSERT_EQ(riadky.size(), 4u);
  EXPECT_EQ(riadky[1].rfind("Chyba pri importe CDR: ", 0), 0u) << riadky[1];
  EXPECT_NE(riadky[1].find("disk je plny"), std::string::npos) << riadky[1];
  EXPECT_EQ(riadky[2], "Spojenie s ustrednou obnovene");
  EXPECT_EQ(riadky[3], "Importovanych 3 novych hovorov");
}

TEST_F(Zber, AReloadAndTheEndStoreWhatAPushCollectorStillHoldsBeforeClosingIt) {
  auto k = std::make_shared<PushScenar>(std::vector<Davka>{
      {}, {{Hovor({.uid = "smdr:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 1), .dst = "0903123451"})}, {}}});
  auto druhy = std::make_shared<PushScenar>(std::vector<Davka>{
      {},
      {{Hovor(
           {.uid = "smdr:2", .start = Lok(2026, 5, 20, 9, 2), .direction = "in", .src = "0903123452", .dst = "201"})},
       {}}});
  kolektory = {k, druhy};
  auto zber = Novy();
  zber->Cyklus();
  ASSERT_TRUE(ulozConfig(dir / "config.json", cfg));
  prenastavenie->Oznam();
  ASSERT_TRUE(zber->Cakaj(1h));
  EXPECT_EQ(k->zastaveny, 1);
  EXPECT_EQ(k->zatvoreny, 1);
  EXPECT_EQ(PocetHovorov(*store), 1);

  zber->Cyklus();
  zber->Zastav();
  EXPECT_EQ(druhy->zastaveny, 1);
  EXPECT_EQ(druhy->zatvoreny, 1);
  EXPECT_EQ(PocetHovorov(*store), 2);
}

TEST_F(Zber, TheCollectorClosesOnlyAfterItsLastOtherUserLetsGo) {
  struct Sledovany : ScenarKolektor {
    using ScenarKolektor::ScenarKolektor;
    Hotovo Close() override {
      ++*zatvorenia;
      return {};
    }
    std::shared_ptr<std::atomic<int>> zatvorenia = std::make_shared<std::atomic<int>>(0);
  };
  auto k = std::make_shared<Sledovany>(std::vector<Davka>{});
  auto zatvorenia = k->zatvorenia;
  kolektory.push_back(std::move(k));
  auto zber = Novy(30s);
  zber->Cyklus();
  std::atomic<bool> zatvorenyPocasPouzitia{false};
  std::atomic<bool> drzi{false};
  // A web request in the middle of its work with the collector.
  std::thread web([&, kolektor = drzitel->AktualnyKolektor()]() mutable {
    drzi = true;
    std::this_thread::sleep_for(200ms);
    zatvorenyPocasPouzitia = *zatvorenia > 0;
    kolektor.reset();
  });
  test::CakajNa([&] { return drzi.load(); }, "the web request holding the collector");
  prenastavenie->Oznam();
  ASSERT_TRUE(zber->Cakaj(1h));
  web.join();
  EXPECT_FALSE(zatvorenyPocasPouzitia);
  EXPECT_EQ(*zatvorenia, 1);
}

// Hangs in Fetch like a PBX that stopped in the middle of a reply, until it
// is cut short (or, without that, for two minutes).
class VisiaciKolektor : public Collector, public PrerusitelnyZber {
public:
  Vysledok<std::vector<Call>> Fetch(const Cas&) override {
    std::unique_lock z(mu_);
    voFetchi.Oznam();
    if (!cv_.wait_for(z, std::chrono::minutes(2), [&] { return preruseny_; })) return Zlyhanie("i/o timeout");
    return Zlyhanie("citanie z ustredne bolo prerusene");
  }
  std::string Name() const override { return "Visiaca ustredna"; }
  void Prerus() override {
    {
      std::lock_guard z(mu_);
      preruseny_ = true;
    }
    cv_.notify_all();
  }
  bool Preruseny() {
    std::lock_guard z(mu_);
    return preruseny_;
  }
  Udalost voFetchi;

private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool preruseny_ = false;
};

TEST_F(Zber, AStopCutsShortAFetchThatHangsOnTheNetwork) {
  auto visi = std::make_shared<VisiaciKolektor>();
  kolektory.push_back(visi);
  auto zber = Novy();
  {
    std::jthread t([&](std::stop_token s) { zber->Bez(s); });
    ASSERT_TRUE(visi->voFetchi.Cakaj());
  }  // the stop request, then the join
  EXPECT_TRUE(visi->Preruseny());

  // A stop that came while the collector was being made reaches it too.
  auto neskorsi = std::make_shared<VisiaciKolektor>();
  kolektory.push_back(neskorsi);
  auto druhy = Novy();
  druhy->Prerus();
  druhy->Cyklus();
  EXPECT_TRUE(neskorsi->Preruseny());
}

TEST_F(Zber, AStopReachesACollectorWhileItIsBeingMade) {
  Udalost vTvorbe;
  std::atomic<bool> zastavena{false};
  // Like a database that took the connection and then went silent: only the
  // stop ends the wait.
  tvorba = [&](std::stop_token stop) -> Vysledok<std::shared_ptr<Collector>> {
    vTvorbe.Oznam();
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock z(mu);
    zastavena = cv.wait(z, stop, [] { return false; }) || stop.stop_requested();
    return Zlyhanie("pripojenie na FreePBX MySQL zlyhalo: citanie z ustredne bolo prerusene");
  };
  auto zber = Novy();
  {
    std::jthread t([&](std::stop_token s) { zber->Bez(s); });
    ASSERT_TRUE(vTvorbe.Cakaj());
  }  // the stop request, then the join: it ends only once the stop reached the making
  EXPECT_TRUE(zastavena);
  EXPECT_EQ(konfiguracieKolektora.size(), 1u);
}

TEST_F(Zber, TheImportHasCaughtUpOnlyAfterASuccessfulFetchThatWasNotCapped) {
  Call c = Hovor({.uid = "t:1", .ext = "201", .start = teraz});
  chybyTvorby.push_back(Chyba("connection refused"));
  auto k = std::make_shared<ScenarKolektor>(std::vector<Davka>{
      {{}, Chyba("i/o timeout")}, {{c}, {}, true}, {{c}, {}, true}, {{}, {}, false}, {{}, {}, true}});
  kolektory.push_back(k);
  auto zber = Novy();
  std::vector<bool> dohnany;
  for (int i = 0; i < 6; ++i) {
    zber->Cyklus();
    dohnany.push_back(prvyCyklus->Nastala());
  }
  // No collector, a failed import, two capped fetches, then the rest.
  EXPECT_EQ(dohnany, (std::vector<bool>{false, false, false, false, true, true}));
}

TEST_F(Zber, ACappedFetchIsFollowedAtOnceWhileErrorsAndKeptBackCallsKeepThePause) {
  const Cas t1 = Lok(2026, 5, 20, 8, 0);
  const Cas t2 = Lok(2026, 5, 20, 9, 0);
  const Cas t3 = Lok(2026, 5, 20, 9, 30);
  auto k = std::make_shared<ScenarKolektor>(std::vector<Davka>{
      {{}, Chyba("i/o timeout")},
      {{Hovor({.uid = "t:1", .ext = "201", .start = t1, .dst = "0903123451"})}, {}, true},
      {{Hovor({.uid = "t:2", .ext = "201", .start = t2, .dst = "0903123452"})}, {}, true},
      // Every call at the fetch's own start: going on would ask for the same rows.
      {{Hovor({.uid = "t:3", .ext = "201", .start = t2.PridajSekundy(-1), .dst = "0903123453"})}, {}, true},
      {{Hovor({.uid = "t:4", .ext = "201", .start = t3, .dst = "0903123454"})}, {}, true},
      {{Hovor({.uid = "t:5", .ext = "201", .start = t3.PridajSekundy(60), .dst = "0903123455"})}, {}, true},
      {{}, {}, false},
  });
  chybyTvorby.push_back(Chyba("connection refused"));
  kolektory.push_back(k);
  auto zber = Novy();
  struct Krok {
    std::function<void()> pred;
    std::chrono::milliseconds pauza;
    std::size_t fetchov;  // Fetch calls after the cycle
  };
  const std::vector<Krok> kroky = {
      {{}, 30s, 0},                                     // no collector
      {{}, 30s, 1},                                     // a failed fetch
      {{}, 0s, 2},                                      // capped: the rest at once
      {{}, 0s, 3},                                      // capped again
      {{}, 30s, 4},                                     // capped without moving on
      {[&] { OdmietniHovor(*store, "t:4"); }, 30s, 5},  // capped, but the insert failed
      {{}, 30s, 5},                                     // kept back and still refused: no fetch
      {[&] { PrijmiVsetko(*store); }, 0s, 6},           // kept-back stored, then capped again
      {{}, 30s, 7},                                     // everything delivered
  };
  for (std::size_t i = 0; i < kroky.size(); ++i) {
    if (kroky[i].pred) kroky[i].pred();
    EXPECT_EQ(zber->Cyklus(), kroky[i].pauza) << "krok " << i;
    EXPECT_EQ(k->Volani(), kroky[i].fetchov) << "krok " << i;
  }
  EXPECT_EQ(PocetHovorov(*store), 5);
  // Each fetch after a capped one went on just before its newest call.
  ASSERT_EQ(k->od.size(), 7u);
  EXPECT_EQ(k->od[2], t1.PridajSekundy(-1));
  EXPECT_EQ(k->od[3], t2.PridajSekundy(-1));
  EXPECT_EQ(k->od[4], t2.PridajSekundy(-1));
  EXPECT_TRUE(prvyCyklus->Nastala());
}

TEST_F(Zber, APushSourceHasCaughtUpWithItsFirstSuccessfulCycle) {
  kolektory.push_back(std::make_shared<PushScenar>(std::vector<Davka>{{{}, Chyba("spojenie zlyhalo")}}));
  auto zber = Novy();
  zber->Cyklus();
  EXPECT_FALSE(prvyCyklus->Nastala());
  zber->Cyklus();
  EXPECT_TRUE(prvyCyklus->Nastala());
}

TEST_F(Zber, TheTaskSignalsThatTheImportCaughtUpAndStopsOnRequest) {
  kolektory.push_back(std::make_shared<ScenarKolektor>(std::vector<Davka>{}));
  auto zber = Novy();
  {
    std::jthread t([&](std::stop_token s) { zber->Bez(s); });
    ASSERT_TRUE(prvyCyklus->Cakaj());
  }  // the stop request ends the wait of the poll
  EXPECT_EQ(konfiguracieKolektora.size(), 1u);
  EXPECT_EQ(log.Riadky().front(), "Kolektor: Skusobna ustredna - pripojene");
}

}  // namespace

TEST_F(Zber, WhileACappedImportCatchesUpTheConnectionStateSaysHowFarItCame) {
  const Cas t1 = Lok(2026, 3, 2, 8, 0);
  const Cas t2 = Lok(2026, 4, 9, 9, 0);
  auto hovor = [](const char* uid, const Cas& t, const char* dst) {
    return Hovor({.uid = uid, .ext = "201", .start = t, .dst = dst});
  };
  auto k = std::make_shared<ScenarKolektor>(std::vector<Davka>{
      {{hovor("t:1", t1.PridajSekundy(-60), "0903123451"), hovor("t:2", t1, "0903123452")}, {}, true},
      {{hovor("t:3", t2, "0903123453")}, {}, true},
      {{hovor("t:4", teraz, "0903123454")}, {}, false},
  });
  kolektory.push_back(k);
  auto zber = Novy();
  EXPECT_FALSE(stav->Info().contains("dohana"));
  struct Krok {
    std::optional<Cas> den;  // none: caught up
    int hovorov;
  };
  const Krok kroky[] = {{t1, 2}, {t2, 3}, {std::nullopt, 0}};
  for (std::size_t i = 0; i < std::size(kroky); ++i) {
    zber->Cyklus();
    auto j = stav->Info();
    if (!kroky[i].den) {
      EXPECT_FALSE(j.contains("dohana")) << "krok " << i << ": " << j.dump();
      continue;
    }
    ASSERT_TRUE(j.contains("dohana")) << "krok " << i << ": " << j.dump();
    // The window of the first capped fetch, the newest call delivered, the calls stored since.
    EXPECT_EQ(j["dohana"]["od"], FormatujRFC3339(k->od.front())) << "krok " << i;
    EXPECT_EQ(j["dohana"]["den"], FormatujRFC3339(*kroky[i].den)) << "krok " << i;
    EXPECT_EQ(j["dohana"]["hovorov"], kroky[i].hovorov) << "krok " << i;
  }
  EXPECT_EQ(PocetHovorov(*store), 4);
}
