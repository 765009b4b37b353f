// The call routes against the real server on 127.0.0.1 and a real store:
// the list with every parameter, paging and totals, grouping, masking and
// hidden extensions, the legs of one call, the bulk actions and the export.
#include "web/hovory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <thread>

#include "billing/fakturacia.h"
#include "billing/predaj.h"
#include "core/extnames.h"
#include "core/log.h"
#include "hovor.h"
#include "klient.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "security/sukromie.h"
#include "store/store.h"
#include "web/heslo.h"

namespace brevlin {
namespace {

using test::Hovor;
using test::Posli;
using test::ZachytenyLog;
using test::Ziadost;
using json = nlohmann::json;

// The month of March 2026:
//   a1 100 out, a2 101 out (discreet: its number is masked), a3 102 out (hidden),
//   L1: b1 100, b2 103 (answered), b3 without an extension, all incoming,
//   c1 103 internal, d1 100 out private, e1 100 out deleted,
//   L2: f1 101 and f2 103 outgoing on T-Com, L3: g1 102 (hidden) and g2 100 incoming.
std::vector<Call> Marec() {
  const std::string mobil = "Mobil O2";
  const std::string volajuci = "0911000111";
  std::vector<Call> v = {
      Hovor({.uid = "a1",
             .ext = "100",
             .start = "2026-03-10T09:00:00+01:00",
             .cost = 0.5,
             .dst_name = mobil,
             .trunk = "O2",
             .dst = "0903111222"}),
      Hovor({.uid = "a2",
             .ext = "101",
             .start = "2026-03-10T10:00:00+01:00",
             .cost = 0.2,
             .dst_name = "Mobil T",
             .trunk = "T-Com",
             .dst = "0903333444"}),
      Hovor({.uid = "a3",
             .ext = "102",
             .start = "2026-03-10T11:00:00+01:00",
             .cost = 0.5,
             .dst_name = mobil,
             .trunk = "O2",
             .dst = "0903555666"}),
      Hovor({.uid = "b1",
             .start = "2026-03-11T08:00:00+01:00",
             .billsec = 0,
             .trunk = "O2",
             .direction = "in",
             .status = "NO ANSWER",
             .src = volajuci,
             .dst = "100",
             .linked_id = "L1"}),
      Hovor({.uid = "b2",
             .start = "2026-03-11T08:00:05+01:00",
             .billsec = 120,
             .trunk = "O2",
             .direction = "in",
             .src = volajuci,
             .dst = "103",
             .linked_id = "L1"}),
      Hovor({.uid = "b3",
             .start = "2026-03-11T08:00:01+01:00",
             .billsec = 0,
             .trunk = "O2",
             .direction = "in",
             .status = "NO ANSWER",
             .src = volajuci,
             .dst = "",
             .linked_id = "L1"}),
      Hovor({.uid = "c1",
             .ext = "103",
             .start = "2026-03-12T12:00:00+01:00",
             .trunk = "O2",
             .direction = "internal",
             .dst = "100"}),
      Hovor({.uid = "d1",
             .ext = "100",
             .start = "2026-03-12T13:00:00+01:00",
             .cost = 0.5,
             .dst_name = mobil,
             .trunk = "O2",
             .sukromny = true,
             .dst = "0244556677"}),
      Hovor({.uid = "e1",
             .ext = "100",
             .start = "2026-03-13T09:00:00+01:00",
             .cost = 0.5,
             .dst_name = mobil,
             .trunk = "O2",
             .dst = "0903111222"}),
  };
  Call f1 = Hovor({.uid = "f1",
                   .ext = "101",
                   .start = "2026-03-14T09:00:00+01:00",
                   .cost = 0.5,
                   .dst_name = mobil,
                   .trunk = "T-Com",
                   .dst = "0905123456",
                   .linked_id = "L2"});
  Call f2 = f1;
  f2.UniqueID = "f2";
  f2.Ext = "103";
  f2.Src = "103";
  f2.Start = test::Kedy("2026-03-14T09:01:00+01:00");
  v.insert(v.end(), {f1, f2});
  v.push_back(Hovor({.uid = "g1",
                     .start = "2026-03-15T10:00:00+01:00",
                     .trunk = "O2",
                     .direction = "in",
                     .src = volajuci,
                     .dst = "102",
                     .linked_id = "L3"}));
  v.push_back(Hovor({.uid = "g2",
                     .start = "2026-03-15T10:00:30+01:00",
                     .trunk = "O2",
                     .direction = "in",
                     .src = volajuci,
                     .dst = "100",
                     .linked_id = "L3"}));
  return v;
}

const char* const kMeno = "spravca";
const char* const kHeslo = "Dobre-heslo1";

class HovoryWeb : public ::testing::Test {
protected:
  void SetUp() override {
    test::Zapis(dir / "klapky.csv",
                "klapka;meno;limit;sukromie\n100;Anna;;\n101;Boris;;diskretna\n102;Cyril;;skryta\n103;Dana;;\n");
    test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Obchod\n101;Obchod\n102;Obchod\n103;Sklad\n");
    auto a = NovyKlapkyStore(dir / "klapky.csv", dir / "skupiny.csv");
    ASSERT_FALSE(a.chyba) << a.chyba->text();
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    auto v = Marec();
    auto r = store->InsertCalls(v);
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    ASSERT_EQ(r.hodnota.vlozenych, static_cast<std::int64_t>(v.size()));
    CallFilter zmaz;
    zmaz.From = test::Kedy("2026-03-01T00:00:00+01:00");
    zmaz.To = test::Kedy("2026-04-01T00:00:00+02:00");
    zmaz.IDs = {Id("e1")};
    ASSERT_EQ(store->ZmazHovory(zmaz, "niekto").value_or(-1), 1);

    WebObjekty o;
    o.cfgPath = dir / "config.json";
    o.cfg.Listen = "127.0.0.1:0";
    o.cfg.Language = "en";
    o.cfg.DataDir = dir / "data";
    o.cfg.AdminUser = kMeno;
    o.cfg.AdminPass = ZahashujHeslo(kHeslo, 1000).value_or("");
    o.cfg.Sukromie.MaskovatCislic = 3;
    o.store = store.get();
    o.names = a.hodnota;
    o.sukromie = NoveSukromie(o.cfg.Sukromie, a.hodnota);
    predaj = NovePredajNastavenie(PredajConfig{});
    o.predaj = predaj;
    auto w = WebRozhranie::Otvor(o);
    ASSERT_TRUE(w.has_value()) << w.error().text();
    web = std::move(*w);
    vlakno = std::thread([this] { (void)web->Obsluhuj(); });
  }
  void TearDown() override {
    if (web) web->Zastav();
    if (vlakno.joinable()) vlakno.join();
  }

  std::int64_t Id(const std::string& uid) {
    return store->Pouzi([&](Spojenie& db) -> std::int64_t {
      auto p = db.Priprav("SELECT id FROM calls WHERE unique_id = ?");
      if (!p || !p->Naviaz(1, uid) || !p->Krok().value_or(false)) return -1;
      return p->Cislo(0);
    });
  }
  std::string Stlpec(const std::string& uid, const std::string& stlpec) {
    return store->Pouzi([&](Spojenie& db) -> std::string {
      auto p = db.Priprav("SELECT COALESCE(" + stlpec + ",'') FROM calls WHERE unique_id = ?");
      if (!p || !p->Naviaz(1, uid) || !p->Krok().value_or(false)) return "<ziadny riadok>";
      return p->Text(0);
    });
  }

  test::Odozva Ziadaj(const std::string& ciel, const std::string& metoda = "GET",
                      std::optional<std::string> telo = std::nullopt, bool prihlasit = true) {
    Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web->Port()) + ciel;
    z.metoda = metoda;
    z.telo = std::move(telo);
    // Only a hang reaches this: the 140,000-id edit takes over 10 s under
    // the sanitizers on a loaded machine.
    z.limitMs = 120000;
    if (z.telo) z.hlavicky.push_back("Content-Type: application/json");
    if (prihlasit) z.menoHeslo = std::string(kMeno) + ":" + kHeslo;
    return Posli(z);
  }
  json Json(const std::string& ciel) {
    auto o = Ziadaj(ciel);
    EXPECT_EQ(o.status, 200) << ciel << ": " << o.telo;
    EXPECT_EQ(o.Hlavicka("content-type"), "application/json; charset=utf-8") << ciel;
    return json::parse(o.telo, nullptr, false);
  }
  static std::vector<std::string> Idcka(const json& zoznam) {
    std::vector<std::string> v;
    if (zoznam.is_array()) {
      for (const auto& c : zoznam) v.push_back(c.value("unique_id", ""));
    }
    return v;
  }
  test::Odozva Akcia(const std::string& dotaz, const json& telo) {
    return Ziadaj("/api/hovory/akcia" + dotaz, "POST", telo.dump());
  }

  test::DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
  std::shared_ptr<PredajNastavenie> predaj;
  std::unique_ptr<WebRozhranie> web;
  std::thread vlakno;
};

const std::string kMarec = "/api/calls?from=2026-03-01&to=2026-03-31";

TEST_F(HovoryWeb, EveryParameterOfTheList) {
  struct Pripad {
    std::string dotaz;
    std::vector<std::string> idcka;  // newest first; a group by its representative
    std::int64_t spolu;
  };
  const std::vector<Pripad> pripady = {
      // Grouped by default: every linked leg merged; hidden and deleted legs left out.
      {"", {"g2", "f2", "d1", "c1", "b2", "a2", "a1"}, 7},
      {"&zoskupit=1", {"g2", "f2", "d1", "c1", "b2", "a2", "a1"}, 7},
      {"&zoskupit=nie", {"g2", "f2", "d1", "c1", "b2", "a2", "a1"}, 7},
      {"&zoskupit=0", {"g2", "f2", "f1", "d1", "c1", "b2", "b3", "b1", "a2", "a1"}, 10},
      {"&ext=100&zoskupit=0", {"g2", "d1", "b1", "a1"}, 4},
      {"&ext=102&zoskupit=0", {}, 0},
      {"&dir=out&zoskupit=0", {"f2", "f1", "d1", "a2", "a1"}, 5},
      {"&dir=internal", {"c1"}, 1},
      {"&dir=OUT", {}, 0},
      {"&trunk=T-Com&zoskupit=0", {"f2", "f1", "a2"}, 3},
      {"&q=0903333", {"a2"}, 1},
      {"&q=Mobil%20T", {"a2"}, 1},
      {"&q=0911000111&zoskupit=0", {"g2", "b2", "b3", "b1"}, 4},
      {"&zmazane=1", {"e1"}, 1},
      {"&zmazane=true", {"g2", "f2", "d1", "c1", "b2", "a2", "a1"}, 7},
      {"&sukromne=1", {"d1"}, 1},
      {"&sukromne=0", {"g2", "f2", "c1", "b2", "a2", "a1"}, 6},
      {"&sukromne=ano", {"g2", "f2", "d1", "c1", "b2", "a2", "a1"}, 7},
      {"&skupina=Obchod&zoskupit=0", {"g2", "f1", "d1", "b1", "a2", "a1"}, 6},
      {"&skupina=Sklad&zoskupit=0", {"f2", "c1", "b2"}, 3},
      // A department that does not exist matches nothing, not even the leg
      // without an extension (b3).
      {"&skupina=Nikto&zoskupit=0", {}, 0},
      {"&skupina=Nikto&q=0911000111&zoskupit=0", {}, 0},
  };
  for (const auto& p : pripady) {
    json j = Json(kMarec + p.dotaz);
    EXPECT_EQ(Idcka(j["calls"]), p.idcka) << p.dotaz;
    EXPECT_EQ(j["total"], p.spolu) << p.dotaz;
    if (p.idcka.empty()) {
      EXPECT_TRUE(j["calls"].is_null()) << p.dotaz;
    }
  }
}

TEST_F(HovoryWeb, ASearchTextOverItsBoundIsRefusedWithTheBoundNamed) {
  const std::string naHranici(200, '9'), dlhe(201, '9');
  std::string dvojbajtove;  // 200 characters in 400 bytes
  for (int i = 0; i < 200; ++i) dvojbajtove += "%C4%8D";
  // SQLite itself refuses a pattern of 50,000 bytes.
  const std::string obrovske(49999, '9');
  const std::string kOdmietnute = "The search text may be at most 200 characters long.\n";
  const std::string cesty[] = {"/api/calls", "/api/export.csv", "/api/summary", "/api/prehlad"};
  struct Pripad {
    std::string q;
    int status;
  } pripady[] = {{naHranici, 200}, {dvojbajtove, 200}, {dlhe, 400}, {obrovske, 400}};
  for (const auto& cesta : cesty) {
    for (const auto& p : pripady) {
      auto o = Ziadaj(cesta + "?from=2026-03-01&to=2026-03-31&q=" + p.q);
      std::string co = cesta + " q of " + std::to_string(p.q.size()) + " bytes";
      EXPECT_EQ(o.status, p.status) << co << ": " << o.telo.substr(0, 200);
      if (p.status == 400) {
        EXPECT_EQ(o.telo, kOdmietnute) << co;
      }
    }
  }
  // A bulk action over the whole query is refused before it changes anything.
  auto o = Akcia("?from=2026-03-01&to=2026-03-31&q=" + dlhe, {{"akcia", "zmazat"}, {"vsetko", true}});
  EXPECT_EQ(o.status, 400);
  EXPECT_EQ(o.telo, kOdmietnute);
  EXPECT_EQ(Json(kMarec)["total"], 7);
}

TEST_F(HovoryWeb, TheRangeOfDaysAndPaging) {
  struct Pripad {
    std::string dotaz;
    std::vector<std::string> idcka;
    std::int64_t spolu;
  };
  const std::vector<Pripad> pripady = {
      {"/api/calls?from=2026-03-11&to=2026-03-11&zoskupit=0", {"b2", "b3", "b1"}, 3},
      {"/api/calls?from=2026-03-11&to=2026-03-12&zoskupit=0", {"d1", "c1", "b2", "b3", "b1"}, 5},
      {"/api/calls?from=2026-03-12&to=2026-03-11", {}, 0},
      {kMarec + "&zoskupit=0&limit=3", {"g2", "f2", "f1"}, 10},
      {kMarec + "&zoskupit=0&limit=3&offset=3", {"d1", "c1", "b2"}, 10},
      {kMarec + "&zoskupit=0&limit=3&offset=9", {"a1"}, 10},
      {kMarec + "&zoskupit=0&limit=3&offset=10", {}, 10},
      {kMarec + "&zoskupit=0&limit=abc&offset=-4", {"g2", "f2", "f1", "d1", "c1", "b2", "b3", "b1", "a2", "a1"}, 10},
      {kMarec + "&limit=2&offset=1", {"f2", "d1"}, 7},
  };
  for (const auto& p : pripady) {
    json j = Json(p.dotaz);
    EXPECT_EQ(Idcka(j["calls"]), p.idcka) << p.dotaz;
    EXPECT_EQ(j["total"], p.spolu) << p.dotaz;
  }
}

// Another program writing to brevlin.db (the sqlite3 shell, a second
// process) while the server answers: the next list counts what it
// committed, and the pages together hold as many rows as the total says.
TEST_F(HovoryWeb, AnotherProgramsWritesAreInTheNextTotalAndPages) {
  sqlite3* iny = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "brevlin.db").c_str(), &iny, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(iny, 5000);
  struct Pripad {
    const char* sql;
    std::int64_t spolu;
  };
  const Pripad pripady[] = {
      {"INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost) VALUES "
       "('s1', '100', '100', '0903999888', 'out', '2026-03-15T09:00:00Z', 65, 60, 'ANSWERED', 0)",
       11},
      {"UPDATE calls SET deleted_at = '2026-03-20T10:00:00Z' WHERE unique_id = 'a1'", 10},
      {"UPDATE calls SET deleted_at = NULL WHERE unique_id = 'e1'", 11},
      {"UPDATE calls SET start_time = '2026-04-15T09:00:00Z' WHERE unique_id = 's1'", 10},
      {"DELETE FROM calls WHERE unique_id = 'c1'", 9},
  };
  for (const Pripad& p : pripady) {
    ASSERT_EQ(sqlite3_exec(iny, p.sql, nullptr, nullptr, nullptr), SQLITE_OK) << p.sql << sqlite3_errmsg(iny);
    EXPECT_EQ(Json(kMarec + "&zoskupit=0")["total"], p.spolu) << p.sql;
    std::size_t riadkov = 0;
    for (int od = 0; od < 15; od += 3) {
      json j = Json(kMarec + "&zoskupit=0&limit=3&offset=" + std::to_string(od));
      EXPECT_EQ(j["total"], p.spolu) << p.sql << ", offset " << od;
      riadkov += Idcka(j["calls"]).size();
    }
    EXPECT_EQ(static_cast<std::int64_t>(riadkov), p.spolu) << p.sql;
  }
  sqlite3_close(iny);
}

TEST_F(HovoryWeb, TheEndOfADayWhenTheClockChanges) {
  auto v = std::vector<Call>{Hovor({.uid = "jar-dnu",
                                    .ext = "100",
                                    .start = "2026-03-29T23:30:00+02:00",
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "jar-von",
                                    .ext = "100",
                                    .start = "2026-03-30T00:30:00+02:00",
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "jesen-dnu",
                                    .ext = "100",
                                    .start = "2026-10-25T23:30:00+01:00",
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "jesen-von",
                                    .ext = "100",
                                    .start = "2026-10-26T00:30:00+01:00",
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"})};
  ASSERT_FALSE(store->InsertCalls(v).chyba);
  EXPECT_EQ(Idcka(Json("/api/calls?from=2026-03-29&to=2026-03-29")["calls"]), std::vector<std::string>{"jar-dnu"});
  EXPECT_EQ(Idcka(Json("/api/calls?from=2026-10-25&to=2026-10-25")["calls"]), std::vector<std::string>{"jesen-dnu"});
}

TEST_F(HovoryWeb, WithoutParametersThePeriodRunsUntilTomorrow) {
  Cas teraz = Cas::Teraz();
  Cas zaciatok = ZuctovacieObdobiePre(teraz, 0).Od;
  auto v = std::vector<Call>{Hovor({.uid = "pred",
                                    .ext = "100",
                                    .start = FormatujRFC3339(zaciatok.PridajSekundy(-1)),
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "zaciatok",
                                    .ext = "100",
                                    .start = FormatujRFC3339(zaciatok),
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "zajtra",
                                    .ext = "100",
                                    .start = FormatujRFC3339(teraz.PridajSekundy(23 * 3600)),
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"}),
                             Hovor({.uid = "pozajtra",
                                    .ext = "100",
                                    .start = FormatujRFC3339(teraz.PridajSekundy(25 * 3600)),
                                    .cost = 0.5,
                                    .dst_name = "Mobil O2",
                                    .trunk = "O2",
                                    .dst = "0903111222"})};
  // A number of their own keeps the March calls out whatever today is.
  for (auto& c : v) c.Dst = "0999888777";
  ASSERT_FALSE(store->InsertCalls(v).chyba);
  json j = Json("/api/calls?q=0999888777");
  EXPECT_EQ(Idcka(j["calls"]), (std::vector<std::string>{"zajtra", "zaciatok"}));
  EXPECT_EQ(j["total"], 2);
}

TEST_F(HovoryWeb, NamesMaskingAndResale) {
  json j = Json(kMarec + "&zoskupit=0");
  std::map<std::string, json> podlaId;
  for (const auto& c : j["calls"]) podlaId[c["unique_id"]] = c;
  EXPECT_EQ(podlaId["a1"]["dst"], "0903111222");
  EXPECT_EQ(podlaId["a1"]["ext_name"], "Anna");
  EXPECT_EQ(podlaId["a1"]["skupina"], "Obchod");
  EXPECT_EQ(podlaId["a1"]["sukromny"], false);
  EXPECT_FALSE(podlaId["a1"].contains("predaj"));
  // The discreet extension's outside number is masked, in both directions.
  EXPECT_EQ(podlaId["a2"]["dst"], "0903333xxx");
  EXPECT_EQ(podlaId["f1"]["dst"], "0905123xxx");
  EXPECT_EQ(podlaId["f2"]["dst"], "0905123456");
  EXPECT_EQ(podlaId["b3"]["ext_name"], "");
  EXPECT_FALSE(podlaId["b3"].contains("skupina"));
  EXPECT_EQ(podlaId["d1"]["sukromny"], true);
  EXPECT_EQ(j.dump().find("0903333444"), std::string::npos);
  EXPECT_EQ(j.dump().find("0903555666"), std::string::npos);

  // Grouped: one row per call with the answered leg in front.
  json g = Json(kMarec);
  for (const auto& c : g["calls"]) {
    if (c["unique_id"] == "b2") {
      EXPECT_EQ(c["zaznamov"], 3);
      EXPECT_EQ(c["linked_id"], "L1");
      EXPECT_EQ(c["ext_name"], "Dana");
    }
    if (c["unique_id"] == "g2") {
      EXPECT_EQ(c["zaznamov"], 1);  // the hidden leg is not counted in
    }
  }

  // Resale prices follow the live settings.
  PredajConfig pc;
  pc.Zapnute = true;
  pc.Predvolene.Sposob = "prirazka";
  pc.Predvolene.Percent = 10;
  predaj->Nastav(pc);
  json p = Json(kMarec + "&ext=100&dir=out&zoskupit=0");
  ASSERT_EQ(Idcka(p["calls"]), (std::vector<std::string>{"d1", "a1"}));
  EXPECT_DOUBLE_EQ(p["calls"][1]["predaj"].get<double>(), 0.55);
}

TEST_F(HovoryWeb, TheLegsOfOneCall) {
  auto o = Ziadaj("/api/hovor");
  EXPECT_EQ(o.status, 400);
  EXPECT_EQ(o.telo, "Missing parameter: linked\n");
  EXPECT_EQ(Ziadaj("/api/hovor?linked=").status, 400);

  json l1 = Json("/api/hovor?linked=L1");
  // Oldest first, whatever the list's order.
  EXPECT_EQ(Idcka(l1["zaznamy"]), (std::vector<std::string>{"b1", "b3", "b2"}));
  EXPECT_EQ(l1["zaznamy"][2]["ext_name"], "Dana");
  EXPECT_EQ(l1["zaznamy"][2]["skupina"], "Sklad");
  // The hidden extension's leg is left out; the discreet one's number masked.
  EXPECT_EQ(Idcka(Json("/api/hovor?linked=L3")["zaznamy"]), std::vector<std::string>{"g2"});
  json l2 = Json("/api/hovor?linked=L2");
  EXPECT_EQ(Idcka(l2["zaznamy"]), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(l2["zaznamy"][0]["dst"], "0905123xxx");
  json nic = Json("/api/hovor?linked=nikde");
  EXPECT_TRUE(nic.contains("zaznamy"));
  EXPECT_TRUE(nic["zaznamy"].is_null());
}

TEST_F(HovoryWeb, EveryPathNeedsALogin) {
  for (const char* c : {"/api/calls", "/api/hovor?linked=L1", "/api/export.csv"}) {
    auto o = Ziadaj(c, "GET", std::nullopt, false);
    EXPECT_EQ(o.status, 401) << c;
  }
  auto o = Ziadaj("/api/hovory/akcia", "POST", R"({"akcia":"zmazat","vsetko":true})", false);
  EXPECT_EQ(o.status, 401);
  EXPECT_EQ(Stlpec("a1", "deleted_at"), "");
}

TEST_F(HovoryWeb, BadActionBodiesAreRefused) {
  struct Pripad {
    std::string metoda;
    std::optional<std::string> telo;
    int status;
    std::string text;  // the beginning of the answer
  };
  const std::vector<Pripad> pripady = {
      {"GET", std::nullopt, 405, "Method not supported\n"},
      {"POST", R"({"akcia":"zmazat","ids":[]})", 400, "No call is selected.\n"},
      {"POST", R"({"akcia":"zmazat","ids":[], "vsetko":false})", 400, "No call is selected.\n"},
      {"POST", R"({"akcia":"zmazat"})", 400, "No call is selected.\n"},
      {"POST", R"({"akcia":"vymazat","ids":[1]})", 400, "Unknown action.\n"},
      {"POST", R"({"akcia":"ZMAZAT","ids":[1]})", 400, "Unknown action.\n"},
      {"POST", R"({"ids":[1]})", 400, "Unknown action.\n"},
      {"POST", "nie je json", 400, "Malformed request: "},
      {"POST", R"({"akcia":"zmazat","ids":["1"]})", 400, "Malformed request: "},
      {"POST", R"({"akcia":"zmazat","ids":[1.5]})", 400, "Malformed request: "},
      {"POST", R"({"akcia":"zmazat","ids":1})", 400, "Malformed request: "},
      {"POST", R"({"akcia":"zmazat","vsetko":"ano"})", 400, "Malformed request: "},
      {"POST", R"(["zmazat"])", 400, "Malformed request: "},
  };
  for (const auto& p : pripady) {
    auto o = Ziadaj("/api/hovory/akcia?from=2026-03-01&to=2026-03-31", p.metoda, p.telo);
    std::string co = p.metoda + " " + p.telo.value_or("-");
    EXPECT_EQ(o.status, p.status) << co;
    EXPECT_EQ(o.telo.substr(0, p.text.size()), p.text) << co << ": " << o.telo;
  }
  EXPECT_EQ(Ziadaj("/api/hovory/akcia", "GET").Hlavicka("allow"), "POST");
  Ziadost z;
  z.url = "http://127.0.0.1:" + std::to_string(web->Port()) + "/api/hovory/akcia";
  z.metoda = "POST";
  z.telo = R"({"akcia":"zmazat","vsetko":true})";
  z.hlavicky = {"Content-Type: text/plain"};
  z.menoHeslo = std::string(kMeno) + ":" + kHeslo;
  EXPECT_EQ(Posli(z).status, 415);
  // Nothing was changed by any of them.
  EXPECT_EQ(Json(kMarec)["total"], 7);
}

TEST_F(HovoryWeb, BulkActions) {
  ZachytenyLog log;
  const std::string marec = "?from=2026-03-01&to=2026-03-31";
  struct Krok {
    std::string dotaz;
    json telo;
    std::int64_t pocet;
  };
  const std::vector<Krok> kroky = {
      // One leg of L1 chosen: all three legs go.
      {marec, {{"akcia", "zmazat"}, {"ids", {Id("b2")}}}, 3},
      // Already deleted ones are left as they are.
      {marec, {{"akcia", "zmazat"}, {"ids", {Id("b2"), Id("a1"), Id("e1")}}}, 1},
      // The query's conditions apply on top of the chosen ids.
      {marec + "&ext=100", {{"akcia", "zmazat"}, {"ids", {Id("a2"), Id("d1")}}}, 1},
      {"?from=2026-04-01&to=2026-04-30", {{"akcia", "zmazat"}, {"ids", {Id("a2")}}}, 0},
      // Restore everything deleted in the query's range.
      {marec, {{"akcia", "obnovit"}, {"vsetko", true}, {"ids", {Id("a2")}}}, 6},
      // "vsetko" also reaches a hidden extension's calls, and spreads to their links.
      {marec + "&ext=102", {{"akcia", "sukromny"}, {"vsetko", true}}, 3},
      {marec, {{"akcia", "pracovny"}, {"ids", {Id("d1")}}}, 1},
      // A filter that selects nothing succeeds with 0.
      {"?from=2020-01-01&to=2020-01-02", {{"akcia", "sukromny"}, {"vsetko", true}}, 0},
  };
  for (const auto& k : kroky) {
    auto o = Akcia(k.dotaz, k.telo);
    ASSERT_EQ(o.status, 200) << k.telo.dump() << ": " << o.telo;
    json j = json::parse(o.telo, nullptr, false);
    EXPECT_EQ(j, (json{{"ok", true}, {"pocet", k.pocet}})) << k.dotaz << " " << k.telo.dump();
  }
  // Who acted is kept on every changed leg, the linked ones too.
  for (const char* uid : {"a3", "g1", "g2"}) EXPECT_EQ(Stlpec(uid, "private_by"), kMeno) << uid;
  EXPECT_EQ(Stlpec("g2", "private"), "1");
  EXPECT_EQ(Stlpec("g1", "private"), "1");
  EXPECT_EQ(Stlpec("d1", "private_by"), kMeno);
  EXPECT_EQ(Stlpec("d1", "private"), "0");
  EXPECT_EQ(Stlpec("a1", "deleted_at"), "");
  EXPECT_EQ(Stlpec("e1", "deleted_at"), "");
  EXPECT_EQ(Json(kMarec + "&zmazane=1")["total"], 0);
  std::string t = log.Text();
  EXPECT_NE(t.find("Akcia \"zmazat\" nad hovormi: 3 zaznamov, vykonal \"spravca\""), std::string::npos) << t;
  EXPECT_NE(t.find("Akcia \"obnovit\" nad hovormi: 6 zaznamov, vykonal \"spravca\""), std::string::npos) << t;

  // The deletions carried the user until the restore cleared them.
  auto o = Akcia(marec, {{"akcia", "zmazat"}, {"ids", {Id("f1")}}});
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(Stlpec("f2", "deleted_by"), kMeno);
  EXPECT_EQ(Idcka(Json(kMarec + "&zmazane=1&zoskupit=0")["calls"]), (std::vector<std::string>{"f2", "f1"}));
}

TEST_F(HovoryWeb, AnIdListBeyondTheDatabasesLimit) {
  // More ids than SQLite binds in one statement (twice over, as the edit
  // binds its condition twice); only three are real calls.
  json ids = json::array();
  ids.push_back(Id("a1"));
  ids.push_back(Id("b1"));
  for (std::int64_t i = 1000; i < 141000; ++i) ids.push_back(i);
  ids.push_back(Id("a1"));
  auto o = Akcia("?from=2026-03-01&to=2026-03-31", {{"akcia", "sukromny"}, {"ids", ids}});
  ASSERT_EQ(o.status, 200) << o.telo.substr(0, 300);
  EXPECT_EQ(json::parse(o.telo, nullptr, false), (json{{"ok", true}, {"pocet", 4}}));
  EXPECT_EQ(Json(kMarec + "&sukromne=1&zoskupit=0")["total"], 5);
}

TEST_F(HovoryWeb, TheExportIsACsvWithItsNameAndByteOrderMark) {
  auto o = Ziadaj("/api/export.csv?from=2026-03-01&to=2026-03-31&zoskupit=0&limit=2");
  ASSERT_EQ(o.status, 200);
  EXPECT_EQ(o.Hlavicka("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(o.Hlavicka("content-disposition"),
            "attachment; filename=\"" + MenoExportu(NovyPrekladac("en"), Cas::Teraz()) + "\"");
  ASSERT_EQ(o.telo.substr(0, 3), "\xEF\xBB\xBF");
  // The header and every listed leg, whatever the limit says.
  auto riadky = std::count(o.telo.begin(), o.telo.end(), '\n');
  EXPECT_EQ(riadky, 1 + 10);
  EXPECT_NE(o.telo.find("0903111222"), std::string::npos);
  EXPECT_NE(o.telo.find("0903333xxx"), std::string::npos);
  EXPECT_EQ(o.telo.find("0903333444"), std::string::npos);
  // The hidden extension's calls are not in it.
  EXPECT_EQ(o.telo.find("0903555666"), std::string::npos);
  EXPECT_EQ(o.telo.find(";Cyril;"), std::string::npos);
  EXPECT_NE(o.telo.find(";Anna;"), std::string::npos);

  // An offset still applies; grouping by default.
  auto g = Ziadaj("/api/export.csv?from=2026-03-01&to=2026-03-31&offset=5");
  EXPECT_EQ(std::count(g.telo.begin(), g.telo.end(), '\n'), 1 + 2);

  // The resale column follows the live settings.
  PredajConfig pc;
  pc.Zapnute = true;
  pc.Predvolene.Sposob = "prirazka";
  pc.Predvolene.Percent = 10;
  predaj->Nastav(pc);
  auto p = Ziadaj("/api/export.csv?from=2026-03-10&to=2026-03-10&ext=100");
  std::string prvy = p.telo.substr(0, p.telo.find('\n'));
  std::string druhy = p.telo.substr(prvy.size() + 1);
  EXPECT_EQ(std::count(prvy.begin(), prvy.end(), ';'), 15) << prvy;
  EXPECT_NE(druhy.find(";0.5000;"), std::string::npos) << druhy;
  EXPECT_NE(druhy.find(";0.5500\n"), std::string::npos) << druhy;
}

TEST(MenoExportu, TheLocalDateInEightDigits) {
  Cas d = test::Kedy("2026-03-14T23:30:00+01:00");
  EXPECT_EQ(MenoExportu(NovyPrekladac("en"), d), "calls_20260314.csv");
  EXPECT_EQ(MenoExportu(NovyPrekladac("sk"), d), "hovory_20260314.csv");
  // The local date counts, not the UTC one.
  EXPECT_EQ(MenoExportu(NovyPrekladac("en"), test::Kedy("2026-03-14T23:30:00Z")), "calls_20260315.csv");
}

TEST(HovorJson, ItsKeysWithEmptyValuesLeftOut) {
  Call c = test::Hovor({.uid = "ast-1",
                        .ext = "100",
                        .start = "2026-03-01T09:15:00+01:00",
                        .duration = 70,
                        .cost = 0.1,
                        .dst_name = "Mobil",
                        .op = "O2",
                        .trunk = "O2"});
  c.ID = 7;
  c.LinkedID = "L1";
  c.Zaznamov = 2;
  nlohmann::ordered_json j = c;
  EXPECT_EQ(j.dump(),
            R"({"id":7,"unique_id":"ast-1","ext":"100","src":"100","dst":"0903123456","direction":"out",)"
            R"("start":"2026-03-01T09:15:00+01:00","duration":70,"billsec":60,"status":"ANSWERED","cost":0.1,)"
            R"("dst_name":"Mobil","operator":"O2","trunk":"O2","ext_name":"","linked_id":"L1","zaznamov":2,)"
            R"("sukromny":false})");
  c.Zmazany = "2026-03-02T08:00:00Z";
  c.ZmazalKto = "admin";
  c.Sukromny = true;
  c.Predaj = 0.5;
  c.Skupina = "Obchod";
  nlohmann::json k = c;
  EXPECT_EQ(k["zmazany"], "2026-03-02T08:00:00Z");
  EXPECT_EQ(k["zmazal"], "admin");
  EXPECT_EQ(k["sukromny"], true);
  EXPECT_EQ(k["predaj"], 0.5);
  EXPECT_EQ(k["skupina"], "Obchod");
}

}  // namespace
}  // namespace brevlin
