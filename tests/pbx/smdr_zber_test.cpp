// The SMDR collector inside the real collection loop and store: a reload
// that changes its settings while the PBX sends stores every line that the
// old collector read, once, and the new collector takes over on the same port.
#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/zber.h"
#include "core/zber_pomocky.h"
#include "pbx/smdr.h"
#include "pomocky.h"
#include "smdr_ustredna.h"
#include "ulozene_hovory.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// The outside numbers of the stored calls, in order.
std::vector<std::string> UlozeneCisla(const std::string& db) { return UlozeneHodnoty(db, "dst"); }

std::string Riadok(int i) { return "01/05/2026 09:12:33 201 0903" + std::to_string(1000000 + i) + " 00:01:05 L01\n"; }

}  // namespace

TEST(SMDRCollectionLoop, AReloadWhileLinesArriveStoresEveryLineReadOnce) {
  DocasnyPriecinok d;
  ZachytenyLog log;
  int port = VolnyPort();
  Config cfg = defaultConfig();
  cfg.PBXType = "alcatel";
  cfg.ExtMaxLen = 4;
  cfg.SMDR.Profile = "alcatel-oxo";
  cfg.SMDR.Host = "127.0.0.1";
  cfg.SMDR.Port = port;
  std::string cesta = d.cesta() + "/config.json";
  ASSERT_TRUE(ulozConfig(cesta, cfg));
  std::string db = d.cesta() + "/brevlin.db";
  auto store = OpenStore(db);
  ASSERT_TRUE(store) << store.error().text();

  auto prenastavenie = NovePrenastavenie();
  ZdrojeZberu z;
  z.cfg = cfg;
  z.cfgPath = cesta;
  z.store = store->get();
  z.stav = std::make_shared<StavPripojenia>();
  z.sukromie = std::make_shared<SkusobneLinky>(std::vector<std::string>{});
  z.prenastavenie = prenastavenie;
  z.drzitel =
      std::make_shared<DrzitelZberu>(std::make_shared<SkusobnaTarifikacia>(), std::make_shared<PocitajuciStrazca>());
  z.cakanieNaUvolnenie = 0ms;
  z.NewCollector = [](const Config& c, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    CasovanieSMDR t;
    t.pauza = 20ms;
    auto k = NewSMDRCollector(c, t);
    if (!k) return Zlyhanie(k.error());
    return std::shared_ptr<Collector>(std::move(*k));
  };
  ZberHovorov zber(std::move(z));

  // The stand-in sends without a pause; after its connection is closed it
  // is told where to resume, as a PBX that buffers its records.
  const int prvych = 5000, dalsich = 500;
  std::atomic<int> pokracujOd{-1};
  std::thread pbx([&] {
    {
      auto s = SpojenieUstredne::Pripoj(port);
      if (!s) return;
      for (int i = 0; i < prvych && s->Posli(Riadok(i)); ++i) {}
      s->CakajNaZatvorenie();
    }
    test::CakajNa([&] { return pokracujOd >= 0; }, "where the PBX goes on");
    auto s = SpojenieUstredne::Pripoj(port);
    if (!s) return;
    for (int i = pokracujOd; i < pokracujOd + dalsich && s->Posli(Riadok(i)); ++i) {}
    s->CakajNaZatvorenie();
  });

  auto cykluj = [&](std::size_t kym) {
    test::CakajNa(
        [&] {
          if (UlozeneCisla(db).size() >= kym) return true;
          zber.Cyklus();
          return false;
        },
        std::to_string(kym) + " stored calls");
  };
  cykluj(200);
  // A changed setting: the collector is made anew on the same port.
  cfg.SMDR.SurovyLog = d.cesta() + "/surove.log";
  ASSERT_TRUE(ulozConfig(cesta, cfg));
  prenastavenie->Oznam();
  ASSERT_TRUE(zber.Cakaj(0ms));
  auto pred = UlozeneCisla(db);
  ASSERT_GE(pred.size(), 200u);
  pokracujOd = static_cast<int>(pred.size());
  cykluj(pred.size() + dalsich);
  zber.Zastav();
  pbx.join();

  auto vsetky = UlozeneCisla(db);
  ASSERT_EQ(vsetky.size(), pred.size() + dalsich);
  for (std::size_t i = 0; i < vsetky.size(); ++i) {
    ASSERT_EQ(vsetky[i], "0903" + std::to_string(1000000 + static_cast<int>(i))) << i;
  }
  EXPECT_TRUE(log.Obsahuje("Nastavenie sa zmenilo - pripajam sa na ustredna znova (alcatel)"));
  EXPECT_FALSE(log.Obsahuje("fronta hovorov je plna"));
}

TEST(SMDRCollectionLoop, ABurstPastTheQueueBoundIsStoredWholeLongBeforeThePoll) {
  DocasnyPriecinok d;
  ZachytenyLog log;
  int port = VolnyPort();
  Config cfg = defaultConfig();
  cfg.PBXType = "alcatel";
  cfg.ExtMaxLen = 4;
  cfg.PollSec = 3600;  // only the arrival of the records can start an import in time
  cfg.SMDR.Profile = "alcatel-oxo";
  cfg.SMDR.Host = "127.0.0.1";
  cfg.SMDR.Port = port;
  std::string db = d.cesta() + "/brevlin.db";
  auto store = OpenStore(db);
  ASSERT_TRUE(store) << store.error().text();
  ZdrojeZberu z;
  z.cfg = cfg;
  z.store = store->get();
  z.sukromie = std::make_shared<SkusobneLinky>(std::vector<std::string>{});
  z.drzitel =
      std::make_shared<DrzitelZberu>(std::make_shared<SkusobnaTarifikacia>(), std::make_shared<PocitajuciStrazca>());
  z.cakanieNaUvolnenie = 0ms;
  z.NewCollector = [](const Config& c, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    auto k = NewSMDRCollector(c);
    if (!k) return Zlyhanie(k.error());
    return std::shared_ptr<Collector>(std::move(*k));
  };
  ZberHovorov zber(std::move(z));
  std::jthread slucka([&](std::stop_token stop) { zber.Bez(stop); });

  const int n = static_cast<int>(SMDRCollector::maxFrontaSMDR) + 10000;
  std::string text;
  for (int i = 0; i < n; ++i) text += Riadok(i);
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli(text));
  // Storing 60,000 calls under the sanitizers takes a while on a loaded
  // machine; a poll of an hour cannot be what brings them in.
  test::CakajNa([&] { return UlozeneCisla(db).size() >= static_cast<std::size_t>(n); }, "every call stored", 300s);
  slucka.request_stop();
  slucka.join();
  auto vsetky = UlozeneCisla(db);
  ASSERT_EQ(vsetky.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(vsetky.front(), "09031000000");
  EXPECT_EQ(vsetky.back(), "0903" + std::to_string(1000000 + n - 1));
  EXPECT_FALSE(log.Obsahuje("fronta hovorov je plna"));
}
