#pragma once
// A running main web server for route tests: a fresh working folder (the
// offered price lists are looked up there) with config.json, the directory
// files and a real store, the server on 127.0.0.1 without a password and
// with a fixed clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "billing/stav_posty.h"
#include "core/stav_cennikov.h"
#include "core/stav_pripojenia.h"

#include <nlohmann/json.hpp>

#include "billing/predaj.h"
#include "core/config.h"
#include "core/extnames.h"
#include "hovor.h"
#include "klient.h"
#include "pomocky.h"
#include "store/store.h"
#include "web/web.h"
#include "zivy_web.h"

namespace brevlin::test {

class WebSoStore : public ::testing::Test {
protected:
  // Before Spusti: the folder is the working folder, cfg holds the test's
  // settings and the directory files may be written.
  WebSoStore() {
    char* p = getcwd(nullptr, 0);
    povodny_ = p ? p : "";
    free(p);
    EXPECT_EQ(chdir(dir.cesta().c_str()), 0);
    cfg.Listen = "127.0.0.1:0";
    cfg.Language = "en";
    cfg.DataDir = dir / "data";
    cfg.ExtNames = dir / "klapky.csv";
    cfg.Groups = dir / "skupiny.csv";
    Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n");
    Zapis(dir / "skupiny.csv", "klapka;skupina\n");
  }
  ~WebSoStore() override {
    Zastav();
    EXPECT_EQ(chdir(povodny_.c_str()), 0);
  }

  void Zastav() { web.Zastav(); }

  // Writes config.json from cfg, opens the store once (inserting the calls)
  // and starts the server; a second call starts it anew with the present
  // cfg and clock over the same store.
  void Spusti(const std::vector<Call>& hovory = {}) {
    Zastav();
    ASSERT_TRUE(ulozConfig(dir / "config.json", cfg).has_value());
    auto a = NovyKlapkyStore(cfg.ExtNames, cfg.Groups);
    ASSERT_FALSE(a.chyba) << a.chyba->text();
    names = a.hodnota;
    if (!store) {
      auto s = OpenStore(dir / "brevlin.db", schema);
      ASSERT_TRUE(s.has_value()) << s.error().text();
      store = std::move(*s);
    }
    if (!hovory.empty()) {
      auto r = store->InsertCalls(hovory);
      ASSERT_FALSE(r.chyba) << r.chyba->text();
      ASSERT_EQ(r.hodnota.vlozenych, static_cast<std::int64_t>(hovory.size()));
    }
    predaj = NovePredajNastavenie(cfg.Predaj);
    WebObjekty o;
    o.cfgPath = dir / "config.json";
    o.cfg = cfg;
    o.store = store.get();
    o.names = names;
    o.predaj = predaj;
    o.stav = stav;
    o.posta = posta;
    o.cennik = cennik;
    o.cenniky = cenniky;
    o.drzitel = drzitel;
    MoznostiWebu m;
    m.teraz = [t = teraz] { return t; };
    web.Spusti(std::move(o), std::move(m));
  }

  Odozva Ziadaj(const std::string& ciel, const std::string& metoda = "GET",
                std::optional<std::string> telo = std::nullopt, std::vector<std::string> hlavicky = {}) {
    Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web.Port()) + ciel;
    z.metoda = metoda;
    z.telo = std::move(telo);
    if (z.telo) z.hlavicky.push_back("Content-Type: application/json");
    for (auto& h : hlavicky) z.hlavicky.push_back(std::move(h));
    return Posli(z);
  }
  nlohmann::json Json(const std::string& ciel, const std::string& metoda = "GET",
                      std::optional<std::string> telo = std::nullopt) {
    auto o = Ziadaj(ciel, metoda, std::move(telo));
    EXPECT_EQ(o.status, 200) << ciel << ": " << o.telo;
    return nlohmann::json::parse(o.telo, nullptr, false);
  }
  // The audit rows' details, oldest first.
  std::vector<std::string> Audit(const std::string& co) {
    std::vector<std::string> v;
    auto a = store->AuditZaznamy(1000);
    EXPECT_TRUE(a.has_value());
    if (!a) return v;
    for (auto it = a->rbegin(); it != a->rend(); ++it) {
      if (it->Co == co) v.push_back(it->Detail);
    }
    return v;
  }

  DocasnyPriecinok dir;
  Config cfg;
  Cas teraz = Kedy("2026-03-10T12:00:00+01:00");
  std::shared_ptr<ExtNameStore> names;
  std::unique_ptr<Store> store;
  std::shared_ptr<PredajNastavenie> predaj;
  // Set before Spusti when a test needs them.
  PripravaSchemy schema;
  std::shared_ptr<StavPripojenia> stav;
  std::shared_ptr<StavPosty> posta;
  std::string cennik;
  std::shared_ptr<StavCennikov> cenniky;
  std::shared_ptr<DrzitelZberu> drzitel;  // the security routes are there only with one
  ZivyWeb web;

private:
  std::string povodny_;
};

}  // namespace brevlin::test
