// The Yeastar collector against the API simulator on 127.0.0.1: the paged
// search of the records and the calls they become, the lookup of an
// extension's id, the lists of trunks and extensions, and the blocking
// switch, also while a fetch waits for the PBX.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cesty_testov.h"
#include "pbx/yeastar.h"
#include "pomocky.h"
#include "verzia.h"
#include "yeastar_pomocky.h"

namespace brevlin::yeastar_test {
namespace {

TEST_F(Yeastar, TheSearchAsksForThePartsQueryAndReadsFullPagesOnly) {
  struct Pripad {
    int zaznamov;
    std::size_t stran;
  };
  for (const Pripad& p : {Pripad{999, 1}, Pripad{1000, 2}, Pripad{1001, 2}, Pripad{0, 1}}) {
    sim.Nastav({{"cdr", Zaznamy(0, p.zaznamov)}});
    sim.Zabudni();
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = k->Fetch(Cas::Lokalny(kZaciatok - 60));
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->size(), static_cast<std::size_t>(p.zaznamov));
    EXPECT_FALSE(k->PoslednyOrezany()) << p.zaznamov;
    auto hladania = sim.Ziadosti("/cdr/search");
    ASSERT_EQ(hladania.size(), p.stran) << p.zaznamov;
    std::string token = hladania[0]["query"]["access_token"];
    EXPECT_EQ(hladania.back()["raw_query"],
              "access_token=" + EscapeDotazu(token) + "&end_time=" + std::to_string(kZaciatok + 3600) +
                  "&order_by=asc&page=" + std::to_string(p.stran) +
                  "&page_size=1000&sort_by=time&start_time=" + std::to_string(kZaciatok - 60));
    EXPECT_EQ(hladania.back()["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
  }
  // The simulator's tokens hold "/" and "+", which travel escaped.
  EXPECT_NE(sim.Ziadosti("/cdr/search").at(0)["raw_query"].get<std::string>().find("%2Fb%2Bc"), std::string::npos);
}

TEST_F(Yeastar, TheSearchWindowIsSentInUnixSecondsAndBoundsTheRecords) {
  // The API takes the window's bounds as Unix seconds or in the PBX's
  // display format; the simulator returns only what lies within them.
  json cdr = Zaznamy(-2, 1);           // before since
  cdr.push_back(Zaznamy(-1, 1)[0]);    // at since
  cdr.push_back(Zaznamy(3600, 1)[0]);  // an hour after now: the end
  cdr.push_back(Zaznamy(3601, 1)[0]);  // after it
  sim.Nastav({{"cdr", cdr}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(kZaciatok - 1));
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 2u);
  EXPECT_EQ((*h)[0].Start.Unix(), kZaciatok - 1);
  EXPECT_EQ((*h)[1].Start.Unix(), kZaciatok + 3600);
  auto q = sim.Ziadosti("/cdr/search").at(0)["query"];
  EXPECT_EQ(q["start_time"], std::to_string(kZaciatok - 1));
  EXPECT_EQ(q["end_time"], std::to_string(kZaciatok + 3600));
}

TEST_F(Yeastar, AFetchStopsAtTheHundredthPage) {
  sim.Nastav({{"generuj", {{"pocet", 100500}, {"od", kZaciatok}, {"maly", true}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(kZaciatok));
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 100000u);
  EXPECT_TRUE(k->PoslednyOrezany());  // the rest follows the newest record
  EXPECT_EQ(sim.Ziadosti("/cdr/search").size(), 100u);
  EXPECT_EQ(h->back().UniqueID, "yeastar:g99999:" + std::to_string(kZaciatok + 99999) + ":0");
}

TEST_F(Yeastar, AnErrorOnAnyPageGivesNoCallsAtAll) {
  struct Pripad {
    json chyba;
    std::string text;
  };
  const Pripad pripady[] = {
      {{{"page", 3}, {"body", {{"errcode", 10003}, {"errmsg", "PARAMETER ERROR"}}}},
       "Yeastar odmietol požiadavku: PARAMETER ERROR (kód 10003)"},
      {{{"page", 3}, {"status", 500}, {"raw", "Internal error"}},
       "ústredňa odpovedala neočakávane (HTTP 500): Internal error"},
      {{{"page", 3}, {"body", {{"errcode", 0}, {"data", {{"id", 1}}}}}},
       "ústredňa odpovedala neočakávane (HTTP 200): {\"data\": {\"id\": 1}, \"errcode\": 0}"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"cdr", Zaznamy(0, 3500)}, {"strana_chyba", p.chyba}});
    sim.Zabudni();
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = k->Fetch(Cas::Lokalny(kZaciatok));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().text(), p.text);
    EXPECT_EQ(sim.Ziadosti("/cdr/search").size(), 3u);
  }
}

TEST_F(Yeastar, TheSampleRecordsBecomeTheirCalls) {
  sim.Nastav({{"cdr", json::parse(test::Precitaj(test::PriecinokTestov() + "/pbx/yeastar_cdr.json"))}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(0));
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 5u);
  struct Ocakavany {
    std::string uniqueID, linkedID, smer, ext, src, dst, trunk, stav;
    std::int64_t duration, billsec;
    Cas start;
  };
  auto lok = [](int rok, int mes, int den, int hod, int min, int sek) {
    return Cas::ZLokalnehoDatumu(Datum{rok, mes, den, hod, min, sek});
  };
  const Ocakavany o[] = {
      {"yeastar:1651057476.362:1651079076:21", "yeastar:1651057476.362", "internal", "2005", "2005", "2002", "",
       "ANSWERED", 24, 21, Cas::Lokalny(1651079076)},
      {"yeastar:2:" + std::to_string(lok(2019, 1, 13, 23, 9, 2).Unix()) + ":3", "yeastar:1547392142.330", "out", "1005",
       "1005", "9283737733", "SPS-6-36", "ANSWERED", 6, 3, lok(2019, 1, 13, 23, 9, 2)},
      {"yeastar:1589959139.2135:" + std::to_string(lok(2020, 5, 20, 10, 18, 59).Unix()) + ":4",
       "yeastar:1589959139.2135", "in", "102", "0905123456", "102", "O2-SIP", "ANSWERED", 10, 4,
       lok(2020, 5, 20, 10, 18, 59)},
      {"yeastar:1589958787.2118:" + std::to_string(lok(2020, 5, 20, 10, 13, 7).Unix()) + ":0",
       "yeastar:1589958787.2118", "out", "106", "106", "16101", "SPS-6-36", "NO ANSWER", 10, 0,
       lok(2020, 5, 20, 10, 13, 7)},
      {"yeastar:1589958682.2101:" + std::to_string(lok(2020, 5, 20, 10, 11, 22).Unix()) + ":0",
       "yeastar:1589958682.2101", "internal", "106", "106", "102", "", "ANSWERED", 10, 0, lok(2020, 5, 20, 10, 11, 22)},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    const Call& c = (*h)[i];
    EXPECT_EQ(c.UniqueID, o[i].uniqueID) << i;
    EXPECT_EQ(c.LinkedID, o[i].linkedID) << i;
    EXPECT_EQ(c.Direction, o[i].smer) << i;
    EXPECT_EQ(c.Ext, o[i].ext) << i;
    EXPECT_EQ(c.Src, o[i].src) << i;
    EXPECT_EQ(c.Dst, o[i].dst) << i;
    EXPECT_EQ(c.Trunk, o[i].trunk) << i;
    EXPECT_EQ(c.Status, o[i].stav) << i;
    EXPECT_EQ(c.Duration, o[i].duration) << i;
    EXPECT_EQ(c.BillSec, o[i].billsec) << i;
    EXPECT_EQ(c.Start.Unix(), o[i].start.Unix()) << i;
  }
}

TEST_F(Yeastar, TheIdLookupSearchesPagesUpToTheFiftieth) {
  json klapky = json::array();
  for (int i = 0; i < 5100; ++i) klapky.push_back({{"id", 1000 + i}, {"number", std::to_string(1000 + i)}});
  klapky[150] = {{"id", 12}, {"number", ""}, {"ext_number", 205}};
  klapky[4999]["number"] = "5999";
  klapky[5050]["number"] = "6050";
  sim.Nastav({{"klapky", klapky}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  struct Pripad {
    const char* ext;
    std::optional<int> id;
    std::size_t stran;
    const char* chyba;
  };
  const Pripad pripady[] = {
      {"205", 12, 2, ""},
      {"5999", 5999, 50, ""},
      {"6050", std::nullopt, 50, "klapka 6050 sa na ústredni nenašla"},
      {"20", std::nullopt, 50, "klapka 20 sa na ústredni nenašla"},
  };
  for (const auto& p : pripady) {
    sim.Zabudni();
    auto s = k->StavKlapky(p.ext);
    auto zoznamy = sim.Ziadosti("/extension/list");
    EXPECT_EQ(zoznamy.size(), p.stran) << p.ext;
    EXPECT_EQ(zoznamy.at(0)["query"]["page_size"], "100");
    if (p.id) {
      ASSERT_TRUE(s) << s.error().text();
      EXPECT_EQ(s->id, *p.id);
      EXPECT_EQ(sim.Ziadosti("/extension/get").at(0)["query"]["id"], std::to_string(*p.id));
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().text(), p.chyba);
    }
  }
}

TEST_F(Yeastar, AnIdThatIsNoWholeNumberIsRefused) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  struct Pripad {
    json id;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {12.5, "klapka 201 má nečíselné id \"12.5\""},
      {"12.5", "klapka 201 má nečíselné id \"12.5\""},
      {"12a", "zoznam klapiek sa nepodarilo prečítať: \"id\" \"12a\" nie je cislo"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"klapky", {{{"id", 3}, {"number", "200"}}, {{"id", p.id}, {"number", "201"}}}}});
    auto s = k->StavKlapky("201");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), p.chyba);
  }
}

TEST_F(Yeastar, BlockingSendsTheExactBodyAndTheStateReadsBack) {
  sim.Nastav({{"klapky", {{{"id", 7}, {"number", "201"}, {"disable_outb_call", 0}, {"caller_id_name", "Jana"}}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto s = k->StavKlapky("201");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, 7);
  EXPECT_FALSE(s->zablokovana);

  for (bool zablokovat : {true, false, true}) {
    sim.Zabudni();
    ASSERT_TRUE(k->NastavBlokovanie(7, zablokovat));
    auto upravy = sim.Ziadosti("/extension/update");
    ASSERT_EQ(upravy.size(), 1u);
    EXPECT_EQ(upravy[0]["body"],
              zablokovat ? R"({"disable_outb_call":1,"id":7})" : R"({"disable_outb_call":0,"id":7})");
    EXPECT_EQ(upravy[0]["headers"]["content-type"], "application/json");
    EXPECT_NE(upravy[0]["query"]["access_token"], "");
    EXPECT_EQ(sim.Klapky()[0]["disable_outb_call"], zablokovat ? 1 : 0);
    EXPECT_EQ(sim.Klapky()[0]["caller_id_name"], "Jana");
    EXPECT_EQ(k->StavKlapky("201")->zablokovana, zablokovat);
  }

  // The PBX decides by "errcode", whatever the status.
  sim.Nastav(
      {{"odpovede", {{"/extension/update", {{"status", 500}, {"body", {{"errcode", 0}, {"errmsg", "SUCCESS"}}}}}}}});
  EXPECT_TRUE(k->NastavBlokovanie(7, false));
}

TEST_F(Yeastar, TheBlockedStateIsOneAsNumberOrText) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  const std::pair<json, bool> pripady[] = {{1, true}, {"1", true}, {0, false}, {"", false}, {nullptr, false}};
  for (const auto& [hodnota, blok] : pripady) {
    json klapka = {{"id", 9}, {"number", "209"}};
    if (!hodnota.is_null()) klapka["disable_outb_call"] = hodnota;
    sim.Nastav({{"klapky", {klapka}}});
    auto s = k->StavKlapky("209");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->zablokovana, blok) << hodnota.dump();
  }
  sim.Nastav({{"odpovede", {{"/extension/get", {{"body", {{"errcode", 0}, {"data", json::array()}}}}}}}});
  auto s = k->StavKlapky("209");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "stav klapky 209 sa nepodarilo prečítať: \"data\" nie je objekt");
}

TEST_F(Yeastar, TrunksComeFromTheListWithTheirUseMostOutgoingFirst) {
  json linky = {{{"name", "Idle"}}, {{"trunk_id", 3}}, {{"name", "SIP-O2"}}, {{"username", ""}}};
  json cdr = Zaznamy(0, 3);  // out on SIP-O2
  cdr.push_back({{"uid", "i1"},
                 {"timestamp", kZaciatok + 50},
                 {"call_type", "Inbound"},
                 {"src_trunk", "3"},
                 {"call_from_number", "0903111222"},
                 {"call_to_number", "201"}});
  cdr.push_back({{"uid", "x1"},
                 {"timestamp", kZaciatok + 60},
                 {"call_type", "Outbound"},
                 {"dst_trunk", "GSM"},
                 {"call_from_number", "202"},
                 {"call_to_number", "0903111222"}});
  sim.Nastav({{"linky", linky}, {"cdr", cdr}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_TRUE(t) << t.error().text();
  ASSERT_EQ(t->size(), 4u);
  EXPECT_EQ((*t)[0].Name, "SIP-O2");
  EXPECT_EQ((*t)[0].Out, 3);
  EXPECT_EQ((*t)[0].LastSeen.Unix(), kZaciatok + 2);
  EXPECT_EQ((*t)[1].Name, "GSM");
  EXPECT_EQ((*t)[1].Out, 1);
  EXPECT_EQ((*t)[2].Name, "Idle");
  EXPECT_EQ((*t)[3].Name, "3");
  EXPECT_EQ((*t)[3].In, 1);
  EXPECT_EQ(sim.Ziadosti("/trunk/list").at(0)["query"]["page_size"], "200");

  // Without the calls the listed trunks stay at zero.
  sim.Nastav({{"strana_chyba", {{"page", 1}, {"status", 500}, {"raw", "x"}}}});
  t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_TRUE(t) << t.error().text();
  ASSERT_EQ(t->size(), 3u);
  for (const TrunkStat& s : *t) EXPECT_EQ(s.Out + s.In, 0) << s.Name;

  sim.Nastav({{"odpovede", {{"/trunk/list", {{"body", {{"errcode", 0}, {"data", "x"}}}}}}}});
  t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().text(), "zoznam liniek sa nepodarilo prečítať: \"data\" nie je zoznam");
}

TEST_F(Yeastar, ExtensionsAreListedWithTheirNamesAcrossPages) {
  json klapky = json::array();
  for (int i = 0; i < 150; ++i) klapky.push_back({{"id", i}, {"number", std::to_string(300 + i)}});
  klapky[0] = {{"id", 1}, {"number", "201"}, {"caller_id_name", ""}, {"first_name", "Jana"}, {"last_name", "Nova"}};
  klapky[1] = {{"id", 2}, {"ext_number", "202"}, {"last_name", "Kovac"}};
  klapky[2] = {{"id", 3}, {"number", " "}, {"caller_id_name", "Bez cisla"}};
  klapky[3] = {{"id", "x"}, {"number", 204}, {"caller_id_name", " Recepcia "}, {"first_name", "Eva"}};
  sim.Nastav({{"klapky", klapky}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto r = k->ListExtensions();
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 149u);
  EXPECT_EQ((*r)[0], (ExtNameRow{"201", "Jana Nova", "", 0, ""}));
  EXPECT_EQ((*r)[1], (ExtNameRow{"202", "Kovac", "", 0, ""}));
  EXPECT_EQ((*r)[2], (ExtNameRow{"204", "Recepcia", "", 0, ""}));
  EXPECT_EQ(r->back().Ext, "449");
  EXPECT_EQ(sim.Ziadosti("/extension/list").size(), 2u);

  sim.Nastav({{"odpovede", {{"/extension/list", {{"body", {{"errcode", 0}, {"data", {1, 2}}}}}}}}});
  r = k->ListExtensions();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "zoznam klapiek sa nepodarilo prečítať: prvok v \"data\" nie je objekt");
}

TEST_F(Yeastar, AnUnblockRunsBesideAFetchThatWaitsForThePbx) {
  sim.Nastav(
      {{"klapky", {{{"id", 7}, {"number", "201"}, {"disable_outb_call", 1}}}}, {"visi", {"/openapi/v1.0/cdr/search"}}});
  MoznostiYeastar m;
  m.limit = 20s;
  auto k = NewYeastarCollector(Nastavenie(sim.Port()), m);
  ASSERT_TRUE(k);
  std::atomic<bool> hotovo{false};
  Vysledok<std::vector<Call>> vysledok;
  std::thread fetch([&] {
    vysledok = (*k)->Fetch(Cas::Lokalny(kZaciatok));
    hotovo = true;
  });
  // Once the search is at the PBX, the unblock goes through on its own.
  test::CakajNa([&] { return !sim.Ziadosti("/cdr/search").empty(); }, "the search at the PBX");
  ASSERT_EQ(sim.Ziadosti("/cdr/search").size(), 1u);
  auto s = (*k)->StavKlapky("201");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE((*k)->NastavBlokovanie(s->id, false));
  EXPECT_EQ(sim.Klapky()[0]["disable_outb_call"], 0);
  EXPECT_FALSE(hotovo.load());
  // Released, the search gets its answer and the fetch ends normally.
  sim.Nastav({{"visi", json::array()}});
  fetch.join();
  EXPECT_TRUE(vysledok) << vysledok.error().text();
}

}  // namespace
}  // namespace brevlin::yeastar_test
