// The push collectors inside the real collection loop and store across
// reloads: settings that stay keep the PBX's connection, so every line it
// sends is stored once however often the settings are saved; settings that
// change end the connection with a half-close and a last read, and the log
// says whether anything may have been lost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/zber.h"
#include "core/zber_pomocky.h"
#include "pbx/prenos/push_kolektor.h"
#include "pbx/smdr.h"
#include "pbx/threecx_cdr.h"
#include "pomocky.h"
#include "smdr_ustredna.h"
#include "ulozene_hovory.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// One push source: its settings, its line for a number and how that line
// is found in the store.
struct Zdroj {
  const char* nazov;
  std::function<void(Config&, int port)> nastav;
  std::function<std::string(int)> riadok;
  const char* stlpec;
  std::function<std::string(int)> ulozene;
};

const std::vector<Zdroj>& Zdroje() {
  static const std::vector<Zdroj> z = {
      {"SMDR",
       [](Config& c, int port) {
         c.PBXType = "alcatel";
         c.SMDR.Profile = "alcatel-oxo";
         c.SMDR.Host = "127.0.0.1";
         c.SMDR.Port = port;
       },
       [](int i) { return "01/05/2026 09:12:33 201 0903" + std::to_string(1000000 + i) + " 00:01:05 L01\n"; }, "dst",
       [](int i) { return "0903" + std::to_string(1000000 + i); }},
      {"3CX CDR",
       [](Config& c, int port) {
         c.PBXType = "3cx-cdr";
         c.ThreeCXCDR.Rezim = "server";
         c.ThreeCXCDR.Host = "127.0.0.1";
         c.ThreeCXCDR.Port = port;
         c.ThreeCXCDR.Zona = "+02:00";
       },
       [](int i) {
         return "Call " + std::to_string(100000 + i) + ",C,00:00:01,2026/05/01 07:53:11,,,x,Ext.101,102,101,102\r\n";
       },
       "unique_id", [](int i) { return "3cxcdr:Call " + std::to_string(100000 + i); }},
  };
  return z;
}

// The loop over a real store, reading its settings from a file.
struct Slucka {
  Slucka(const Zdroj& zdroj, std::chrono::milliseconds dozvuk) {
    cfg = defaultConfig();
    cfg.ExtMaxLen = 3;
    port = VolnyPort();
    zdroj.nastav(cfg, port);
    cesta = d.cesta() + "/config.json";
    db = d.cesta() + "/brevlin.db";
    EXPECT_TRUE(ulozConfig(cesta, cfg));
    auto s = OpenStore(db);
    EXPECT_TRUE(s) << s.error().text();
    store = std::move(*s);
    ZdrojeZberu z;
    z.cfg = cfg;
    z.cfgPath = cesta;
    z.store = store.get();
    z.sukromie = std::make_shared<SkusobneLinky>(std::vector<std::string>{});
    z.prenastavenie = prenastavenie;
    z.drzitel = drzitel;
    z.cakanieNaUvolnenie = 0ms;
    z.NewCollector = [dozvuk](const Config& c, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
      if (c.PBXType == "3cx-cdr") {
        CasovanieCDR t;
        t.pauzaOd = 20ms;
        t.dozvuk = dozvuk;
        auto k = NewThreeCXCDRCollector(c, t);
        if (!k) return Zlyhanie(k.error());
        return std::shared_ptr<Collector>(std::move(*k));
      }
      CasovanieSMDR t;
      t.pauza = 20ms;
      t.dozvuk = dozvuk;
      auto k = NewSMDRCollector(c, t);
      if (!k) return Zlyhanie(k.error());
      return std::shared_ptr<Collector>(std::move(*k));
    };
    zber = std::make_unique<ZberHovorov>(std::move(z));
  }
  DocasnyPriecinok d;
  Config cfg;
  int port = 0;
  std::string cesta, db;
  std::unique_ptr<Store> store;
  std::shared_ptr<Prenastavenie> prenastavenie = NovePrenastavenie();
  std::shared_ptr<DrzitelZberu> drzitel =
      std::make_shared<DrzitelZberu>(std::make_shared<SkusobnaTarifikacia>(), std::make_shared<PocitajuciStrazca>());
  std::unique_ptr<ZberHovorov> zber;

  // The PBX connections the loop's collector holds open now.
  int Spojeni() const {
    auto k = drzitel->AktualnyKolektor();
    auto* p = dynamic_cast<ZakladPushu*>(k.get());
    return p != nullptr ? p->PocetSpojeni() : 0;
  }
};

// Which of the lines 0..n-1 the store lacks, for a failure's message.
std::string Chybajuce(const Zdroj& zdroj, const std::string& db, int n) {
  std::vector<std::string> ulozene = UlozeneHodnoty(db, zdroj.stlpec);
  std::sort(ulozene.begin(), ulozene.end());
  std::string v;
  int chyba = 0;
  for (int i = 0; i < n; ++i) {
    if (std::binary_search(ulozene.begin(), ulozene.end(), zdroj.ulozene(i))) continue;
    if (++chyba <= 20) v += " " + std::to_string(i);
  }
  return std::to_string(chyba) + " of " + std::to_string(n) + " sent lines missing:" + v;
}

}  // namespace

TEST(PushReload, UnchangedSettingsKeepTheConnectionAndEverySentLineIsStoredOnce) {
  constexpr int kPrenastaveni = 10;
  for (const Zdroj& zdroj : Zdroje()) {
    SCOPED_TRACE(zdroj.nazov);
    ZachytenyLog log;
    Slucka s(zdroj, 1000ms);
    std::jthread slucka([&](std::stop_token stop) { s.zber->Bez(stop); });

    // The PBX sends once the collector holds its connection: lines its TCP
    // stack took count as sent only when they went to this collector.
    auto c = SpojenieUstredne::Pripoj(s.port);
    ASSERT_TRUE(c) << log.Text();
    ASSERT_TRUE(test::CakajNa([&] { return s.Spojeni() == 1; }, "the collector to take the PBX's connection"))
        << log.Text();
    // It sends at its own pace and records what its TCP stack took.
    std::atomic<bool> dost{false};
    std::atomic<int> odoslanych{0};
    std::atomic<bool> zlyhalo{false};
    std::thread pbx([&] {
      for (int i = 0; !dost; ++i) {
        if (!c->Posli(zdroj.riadok(i))) {
          zlyhalo = true;
          return;
        }
        odoslanych = i + 1;
        std::this_thread::sleep_for(2ms);
      }
    });
    for (int r = 1; r <= kPrenastaveni; ++r) {
      // Each save comes while lines arrive.
      int pred = odoslanych;
      ASSERT_TRUE(test::CakajNa([&] { return odoslanych >= pred + 20 || zlyhalo; }));
      s.prenastavenie->Oznam();
      ASSERT_TRUE(test::CakajNa([&] { return log.Pocet("spojenie s ustrednou ostava") >= r; })) << log.Text();
    }
    dost = true;
    pbx.join();
    ASSERT_FALSE(zlyhalo);
    const int n = odoslanych;
    ASSERT_TRUE(test::CakajNa([&] { return UlozeneHodnoty(s.db, zdroj.stlpec).size() >= static_cast<std::size_t>(n); },
                              "every sent line in the store"))
        << Chybajuce(zdroj, s.db, n) << "\n"
        << log.Text();
    slucka.request_stop();
    slucka.join();

    std::vector<std::string> cakane;
    for (int i = 0; i < n; ++i) cakane.push_back(zdroj.ulozene(i));
    std::sort(cakane.begin(), cakane.end());
    EXPECT_EQ(UlozeneHodnoty(s.db, zdroj.stlpec), cakane);
    EXPECT_EQ(log.Pocet("Nastavenie sa zmenilo - spojenie s ustrednou ostava, jeho nastavenie je rovnake (" +
                        s.cfg.PBXType + ")"),
              kPrenastaveni);
    EXPECT_EQ(log.Pocet("pripajam sa na ustredna znova"), 0);
    EXPECT_EQ(log.Pocet("Kolektor: "), 1);
  }
}

TEST(PushReload, ChangedSettingsHalfCloseReadWhatThePBXSendsUntilItClosesAndSaySo) {
  struct Pripad {
    const char* nazov;
    bool ustrednaZavrie;  // the PBX answers our end with one more record and its own end
    const char* hlasenie;
  };
  for (const Zdroj& zdroj : Zdroje()) {
    for (const Pripad& p : {Pripad{"closes", true,
                                   "ukoncene, ustredna ho zavrela po nasom konci - vsetko, co "
                                   "poslala, je prijate"},
                            Pripad{"stays", false,
                                   "ukoncene, ustredna ho sama nezavrela - zaznam, ktory poslala "
                                   "tesne pred zatvorenim alebo posle hned po nom, sa mohol stratit"}}) {
      SCOPED_TRACE(std::string(zdroj.nazov) + " " + p.nazov);
      ZachytenyLog log;
      Slucka s(zdroj, 300ms);
      s.zber->Cyklus();
      auto c = SpojenieUstredne::Pripoj(s.port);
      ASSERT_TRUE(c);
      const std::string port = std::to_string(c->MiestnyPort());
      ASSERT_TRUE(c->Posli(zdroj.riadok(0) + zdroj.riadok(1)));
      ASSERT_TRUE(test::CakajNa([&] {
        s.zber->Cyklus();
        return UlozeneHodnoty(s.db, zdroj.stlpec).size() == 2;
      }));
      // Our end closed for sending is the PBX's end of stream; its own
      // sending still works, and what it sends then is read.
      std::atomic<bool> videlKoniec{false};
      std::thread pbx([&] {
        if (!c->CakajNaZatvorenie()) return;
        videlKoniec = true;
        if (!p.ustrednaZavrie) return;
        c->Posli(zdroj.riadok(2));
        c->Zavri();
      });
      s.cfg.SMDR.SurovyLog = s.cfg.ThreeCXCDR.SurovyLog = s.d.cesta() + "/surove.log";
      ASSERT_TRUE(ulozConfig(s.cesta, s.cfg));
      s.prenastavenie->Oznam();
      ASSERT_TRUE(s.zber->Cakaj(0ms));
      pbx.join();
      EXPECT_TRUE(videlKoniec);
      std::vector<std::string> cakane = {zdroj.ulozene(0), zdroj.ulozene(1)};
      if (p.ustrednaZavrie) cakane.push_back(zdroj.ulozene(2));
      EXPECT_EQ(UlozeneHodnoty(s.db, zdroj.stlpec), cakane);
      EXPECT_EQ(log.Pocet(std::string("spojenie s 127.0.0.1:") + port + " " + p.hlasenie), 1) << log.Text();
      EXPECT_EQ(log.Pocet("pripajam sa na ustredna znova (" + s.cfg.PBXType + ")"), 1);
      s.zber->Zastav();
    }
  }
}
