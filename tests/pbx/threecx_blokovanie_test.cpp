// Blocking 3CX extensions through our outbound rule, against the simulator's
// rule store: creating, extending, shrinking and deleting the rule, the
// lookups of users and peers, a rule in a state we did not leave it in,
// and blocks and unblocks from two threads.

#include <thread>

#include <gtest/gtest.h>

#include "pbx/threecx.h"
#include "pbx/threecx_pomocky.h"
#include "pomocky.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using Blokovanie3CX = test::ThreeCXTest;

const std::string kMeno = kMenoBlokovaciehoPravidla;

json Pravidlo(int id, const std::string& meno, int priorita, json rozsahy = json::array(),
              json trasy = json::array({{{"TrunkId", 1}, {"TrunkName", "SIP"}}}), bool tiesnove = false) {
  return {{"Id", id},
          {"Name", meno},
          {"Prefix", ""},
          {"Priority", priorita},
          {"DNRanges", rozsahy},
          {"Routes", trasy},
          {"EmergencyRule", tiesnove},
          {"NumberLengthRanges", ""}};
}

// An emergency rule on top, then two ordinary rules.
json ZakladnePravidla() {
  return json::array({Pravidlo(1, "Emergency", 0, json::array(), json::array({{{"TrunkId", 1}}}), true),
                      Pravidlo(2, "Mobile", 1), Pravidlo(3, "Default", 2)});
}

class Blokovanie : public Blokovanie3CX {
protected:
  void SetUp() override {
    Blokovanie3CX::SetUp();
    sim.Nastav({{"pouzivatelia",
                 {{{"Id", 11}, {"Number", "201"}, {"Enabled", true}},
                  {{"Id", 12}, {"Number", "202"}},
                  {{"Id", 13}, {"Number", "203"}, {"Enabled", false}},
                  {{"Id", 14}, {"Number", "20'4"}, {"Enabled", true}},
                  {{"Id", 15}, {"Number", "205"}, {"Enabled", nullptr}}}},
                {"peers",
                 {{{"Id", 21}, {"Number", "301"}, {"Type", "Extension"}},
                  {{"Id", 22}, {"Number", "800"}, {"Type", "Queue"}},
                  {{"Id", 23}, {"Number", "3'0"}, {"Type", "Extension"}}}},
                {"pravidla", ZakladnePravidla()}});
    k = Kolektor();
    ASSERT_TRUE(k);
  }
  // Our rule as the simulator holds it; null when there is none.
  json Nase() {
    for (auto& p : sim.Pravidla()) {
      if (p["Name"] == kMeno) return p;
    }
    return nullptr;
  }
  std::vector<std::string> Poradie() {
    std::vector<std::string> v;
    for (auto& p : sim.Pravidla()) v.push_back(p["Name"]);
    return v;
  }

  std::shared_ptr<ThreeCXCollector> k;
};

TEST_F(Blokovanie, TheFirstBlockCreatesTheRuleAndMovesItBelowTheEmergencyRule) {
  auto s = k->StavKlapky(" 201 ");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, 11);
  EXPECT_FALSE(s->zablokovana);
  sim.Zabudni();
  log.Vezmi();

  ASSERT_TRUE(k->NastavBlokovanie(11, true));
  auto vytvorenie = sim.Ziadosti("POST", "/OutboundRules");
  ASSERT_EQ(vytvorenie.size(), 3u);  // the rule and two moves
  EXPECT_EQ(vytvorenie[0]["path"], "/xapi/v1/OutboundRules");
  EXPECT_EQ(vytvorenie[0]["body"],
            R"x({"DNRanges":[{"From":"201","To":"201"}],"Name":"Brevlin - automaticke blokovanie (nemazat rucne)",)x"
            R"x("NumberLengthRanges":"","Prefix":"0,+","Routes":[]})x");
  EXPECT_EQ(vytvorenie[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(vytvorenie[0]["headers"]["accept"], "application/json");
  for (int i : {1, 2}) {
    EXPECT_EQ(vytvorenie[i]["path"], "/xapi/v1/OutboundRules/Pbx.MoveUpDown");
    EXPECT_EQ(vytvorenie[i]["body"], R"({"id":4,"up":true})");
  }
  EXPECT_EQ(Poradie(), (std::vector<std::string>{"Emergency", kMeno, "Mobile", "Default"}));
  EXPECT_EQ(log.Vezmi(), (std::vector<std::string>{"3CX: blokovacie pravidlo \"" + kMeno +
                                                   "\" vytvorene pre klapku 201 a posunute na vrch"}));
  auto po = k->StavKlapky("201");
  ASSERT_TRUE(po);
  EXPECT_EQ(po->id, 11);
  EXPECT_TRUE(po->zablokovana);
}

TEST_F(Blokovanie, ConfiguredPrefixesGoIntoANewRuleTrimmed) {
  Config c = Nastavenie();
  c.ThreeCX.BlokPredvolby = "  00,+,9 ";
  auto kp = Kolektor(c);
  ASSERT_TRUE(kp);
  ASSERT_TRUE(kp->NastavBlokovanie(12, true));
  EXPECT_EQ(Nase()["Prefix"], "00,+,9");
}

TEST_F(Blokovanie, BlocksAndUnblocksChangeTheRuleDownToItsDeletion) {
  ASSERT_TRUE(k->NastavBlokovanie(11, true));
  sim.Zabudni();
  log.Vezmi();
  const std::string pravidlo = "/xapi/v1/OutboundRules(4)";

  ASSERT_TRUE(k->NastavBlokovanie(12, true));
  auto patch = sim.Ziadosti("PATCH", "/OutboundRules");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0]["path"], pravidlo);
  EXPECT_EQ(patch[0]["body"], R"({"DNRanges":[{"From":"201","To":"201"},{"From":"202","To":"202"}]})");

  ASSERT_TRUE(k->NastavBlokovanie(12, true));
  EXPECT_EQ(sim.Ziadosti("PATCH", "").size(), 1u);

  ASSERT_TRUE(k->NastavBlokovanie(11, false));
  patch = sim.Ziadosti("PATCH", "");
  ASSERT_EQ(patch.size(), 2u);
  EXPECT_EQ(patch[1]["body"], R"({"DNRanges":[{"From":"202","To":"202"}]})");

  ASSERT_TRUE(k->NastavBlokovanie(11, false));  // no longer in it
  ASSERT_TRUE(k->NastavBlokovanie(12, false));
  auto zmazanie = sim.Ziadosti("DELETE", "");
  ASSERT_EQ(zmazanie.size(), 1u);
  EXPECT_EQ(zmazanie[0]["path"], pravidlo);
  EXPECT_TRUE(Nase().is_null());
  EXPECT_EQ(Poradie(), (std::vector<std::string>{"Emergency", "Mobile", "Default"}));

  ASSERT_TRUE(k->NastavBlokovanie(12, false));  // no rule at all
  EXPECT_EQ(sim.Ziadosti("DELETE", "").size(), 1u);
  EXPECT_EQ(sim.Ziadosti("PATCH", "").size(), 2u);
  EXPECT_EQ(log.Vezmi(),
            (std::vector<std::string>{
                "3CX: klapka 202 pridana do blokovacieho pravidla (id 4), klapiek v nom 2",
                "3CX: klapka 202 uz je v blokovacom pravidle (id 4) - nic sa nemeni",
                "3CX: klapka 201 vybrata z blokovacieho pravidla (id 4), ostava klapiek 1",
                "3CX: klapka 201 nie je v blokovacom pravidle Brevlinu (pravidlo id 4) - v ustredni nie je co "
                "odblokovat",
                "3CX: blokovacie pravidlo (id 4) zmazane - klapka 202 bola posledna",
                "3CX: klapka 202 nie je v blokovacom pravidle Brevlinu (pravidlo chyba) - v ustredni nie je co "
                "odblokovat",
            }));
}

TEST_F(Blokovanie, OnlyARangeOfTheExtensionAloneCountsAsBlocked) {
  json rozsahy = {{{"From", "201"}, {"To", ""}}, {{"From", "200"}, {"To", "209"}}, {{"From", "205"}, {"To", "205"}}};
  json p = ZakladnePravidla();
  p.push_back(Pravidlo(9, kMeno, 3, rozsahy, json::array()));
  sim.Nastav({{"pravidla", p}});
  for (auto [ext, blok] : {std::pair{"201", true}, std::pair{"202", false}, std::pair{"205", true}}) {
    auto s = k->StavKlapky(ext);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->zablokovana, blok) << ext;
  }
  // Taking 201 out keeps the range that merely spans it.
  ASSERT_TRUE(k->NastavBlokovanie(11, false));
  EXPECT_EQ(Nase()["DNRanges"], json({{{"From", "200"}, {"To", "209"}}, {{"From", "205"}, {"To", "205"}}}));
}

TEST_F(Blokovanie, ARuleOfOurNameThatRoutesToATrunkIsReportedNeverUsed) {
  struct Pripad {
    json trasy;
    bool blokuje;
  };
  const Pripad pripady[] = {
      {json::array({{{"TrunkId", 5}}}), false},
      {json::array({{{"TrunkId", nullptr}, {"TrunkName", "SIP O2"}}}), false},
      {json::array({{{"TrunkId", nullptr}}, {{"TrunkId", 2}}}), false},
      {json::array({{{"TrunkId", 0}, {"TrunkName", "  "}}}), true},
      {json::array({{{"TrunkId", nullptr}}}), true},
      {json::array(), true},
  };
  const std::string chyba = "pravidlo \"" + kMeno +
                            "\" na 3CX nemá trasu Block calls (id 9) - klapky by volali ďalej; opravte alebo zmažte "
                            "pravidlo v Admin → Voice & Chat → Outbound Rules";
  for (const Pripad& p : pripady) {
    json v = ZakladnePravidla();
    v.push_back(Pravidlo(9, kMeno, 3, json::array({{{"From", "202"}, {"To", "202"}}}), p.trasy));
    sim.Nastav({{"pravidla", v}});
    sim.Zabudni();
    auto s = k->StavKlapky("201");
    auto b = k->NastavBlokovanie(11, true);
    if (p.blokuje) {
      ASSERT_TRUE(s) << p.trasy;
      EXPECT_FALSE(s->zablokovana);
      EXPECT_TRUE(b) << p.trasy;
    } else {
      ASSERT_FALSE(s) << p.trasy;
      EXPECT_EQ(s.error().text(), chyba);
      ASSERT_FALSE(b) << p.trasy;
      EXPECT_EQ(b.error().text(), chyba);
      EXPECT_TRUE(sim.Ziadosti("PATCH", "").empty());
    }
  }
}

TEST_F(Blokovanie, UsersPeersAndDisabledExtensionsAreFoundAsThePBXKnowsThem) {
  // A peer-only extension is blocked by number, and the log says so.
  auto s = k->StavKlapky("301");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, 21);
  EXPECT_FALSE(s->zablokovana);
  EXPECT_EQ(log.Vezmi(), (std::vector<std::string>{
                             "Bezpecnost: klapka 301 nie je v oddeleni API klienta (vidno ju len cez /Peers) - blokuje "
                             "sa podla cisla, stav Enabled sa neda precitat"}));
  sim.Zabudni();
  ASSERT_TRUE(k->NastavBlokovanie(21, true));
  auto peers = sim.Ziadosti("GET", "/Peers");
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0]["target"], "/xapi/v1/Peers?$select=Id,Number&$filter=Id%20eq%2021");
  EXPECT_EQ(Nase()["DNRanges"], json({{{"From", "301"}, {"To", "301"}}}));

  // A disabled user counts as blocked without a look at the rules.
  sim.Zabudni();
  auto d = k->StavKlapky("203");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id, 13);
  EXPECT_TRUE(d->zablokovana);
  EXPECT_TRUE(sim.Ziadosti("GET", "/OutboundRules").empty());
  // "Enabled" null or missing is not disabled.
  for (auto [ext, id] : {std::pair{"205", 15}, std::pair{"202", 12}}) {
    auto e = k->StavKlapky(ext);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, id);
    EXPECT_FALSE(e->zablokovana) << ext;
  }

  const std::pair<const char*, const char*> chyby[] = {
      {"800", "klapka 800 v 3CX neexistuje"},  // a queue is no extension
      {"999", "klapka 999 v 3CX neexistuje"},
      {"   ", "prázdne číslo klapky"},
  };
  for (auto [ext, text] : chyby) {
    auto e = k->StavKlapky(ext);
    ASSERT_FALSE(e) << ext;
    EXPECT_EQ(e.error().text(), text);
  }
  auto n = k->NastavBlokovanie(999, true);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(), "klapka s id 999 v 3CX neexistuje");
}

TEST_F(Blokovanie, APeerLookupFailingWithAnotherStatusIsAnErrorWhateverItsText) {
  sim.Nastav({{"odpovede",
               {{"/Peers", {{"status", 500}, {"raw", "HTTP 404"}, {"typ", "text/plain"}}},
                {"/Users(", {{"status", 503}, {"raw", "HTTP 404"}, {"typ", "text/plain"}}}}}});
  auto s = k->StavKlapky("301");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(),
            "klapku 301 sa nepodarilo nájsť v 3CX: 3CX odmietlo GET /Peers/Pbx.GetPeerByNumber(number='301') (HTTP "
            "500): HTTP 404");
  auto n = k->NastavBlokovanie(21, true);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(),
            "klapku s id 21 sa nepodarilo nájsť v 3CX: 3CX odmietlo GET /Users(21)?$select=Id,Number (HTTP 503): HTTP "
            "404");
  EXPECT_TRUE(sim.Ziadosti("GET", "/Peers?").empty());
}

TEST_F(Blokovanie, AnExtensionWithAQuoteIsSentWithTheQuoteDoubled) {
  auto s = k->StavKlapky("20'4");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, 14);
  auto u = sim.Ziadosti("GET", "/Users");
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(u[0]["target"], "/xapi/v1/Users?$select=Id,Number,Enabled&$filter=Number+eq+%2720%27%274%27");
  sim.Zabudni();
  auto p = k->StavKlapky("3'0");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->id, 23);
  auto g = sim.Ziadosti("GET", "/Peers/");
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0]["target"], "/xapi/v1/Peers/Pbx.GetPeerByNumber(number='3%27%270')");
}

TEST_F(Blokovanie, TheSystemOwnerRefusalAndOtherCreationFailuresAreNamed) {
  sim.Nastav({{"vytvorenie_chyba",
               {{"status", 422}, {"raw", R"({"error":{"code":"","message":"GroupIds:\nWARNINGS.XAPI.REQUIRED"}})"}}}});
  auto b = k->NastavBlokovanie(11, true);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text(),
            "blokovacie pravidlo sa nepodarilo vytvoriť: API klient Brevlinu nemá rolu System Owner (3CX ho berie len "
            "ako správcu oddelenia) - nastavte rolu v Admin Console → Integrations → API; nastaviť ju smie len účet "
            "System Owner: 3CX odmietlo POST /OutboundRules (HTTP 422): "
            R"({"error":{"code":"","message":"GroupIds:\nWARNINGS.XAPI.REQUIRED"}})");
  sim.Nastav({{"vytvorenie_chyba", {{"status", 400}, {"raw", "GroupIds"}}}});
  b = k->NastavBlokovanie(11, true);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text(),
            "blokovacie pravidlo sa nepodarilo vytvoriť: 3CX odmietlo POST /OutboundRules (HTTP 400): GroupIds");
  EXPECT_TRUE(Nase().is_null());
}

TEST_F(Blokovanie, ARuleStoredInAnotherShapeIsDeletedAgain) {
  const std::string pred = "pravidlo \"" + kMeno + "\" ";
  struct Pripad {
    json inak;
    json zmazanie;
    std::string text;
  };
  const Pripad pripady[] = {
      {{{"DNRanges", {{{"From", "200"}, {"To", "299"}}}}},
       nullptr,
       pred + "sa na 3CX uložilo s klapkami [{200 299}] namiesto [201] (pravidlo Brevlin zmazal)"},
      {{{"DNRanges", {{{"From", "201"}, {"To", "201"}}, {{"From", "202"}, {"To", ""}}}}},
       nullptr,
       pred + "sa na 3CX uložilo s klapkami [{201 201} {202 }] namiesto [201] (pravidlo Brevlin zmazal)"},
      {{{"DNRanges", json::array()}},
       nullptr,
       pred + "sa na 3CX uložilo s klapkami [] namiesto [201] (pravidlo Brevlin zmazal)"},
      {{{"Routes", {{{"TrunkId", 3}}}}},
       nullptr,
       pred + "na 3CX nemá trasu Block calls (id 4) - klapky by volali ďalej; opravte alebo zmažte pravidlo v Admin → "
              "Voice & Chat → Outbound Rules (pravidlo Brevlin zmazal)"},
      {{{"DNRanges", {{{"From", "200"}, {"To", "299"}}}}},
       {{"status", 500}, {"raw", "locked"}},
       pred + "sa na 3CX uložilo s klapkami [{200 299}] namiesto [201]; a nepodarilo sa ho ani zmazať (3CX odmietlo "
              "DELETE /OutboundRules(4) (HTTP 500): locked) - zmažte ho ručne"},
  };
  for (const Pripad& p : pripady) {
    sim.Nastav({{"pravidla", ZakladnePravidla()}, {"ulozit_inak", p.inak}, {"zmazanie_chyba", p.zmazanie}});
    sim.Zabudni();
    auto b = k->NastavBlokovanie(11, true);
    ASSERT_FALSE(b) << p.text;
    EXPECT_EQ(b.error().text(), p.text);
    EXPECT_EQ(sim.Ziadosti("DELETE", "").size(), 1u);
    EXPECT_EQ(Nase().is_null(), p.zmazanie.is_null()) << p.text;
    EXPECT_TRUE(sim.Ziadosti("POST", "/OutboundRules/Pbx.MoveUpDown").empty());
  }
}

TEST_F(Blokovanie, AMoveThatNeverMovesGivesUpAfter200Rounds) {
  sim.Nastav({{"posun_nefunguje", true}});
  auto b = k->NastavBlokovanie(11, true);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text(),
            "blokovacie pravidlo sa nepodarilo dostať na vrch zoznamu ani po 200 posunoch (pravidlo Brevlin zmazal)");
  EXPECT_EQ(sim.Ziadosti("POST", "/OutboundRules/Pbx.MoveUpDown").size(), 200u);
}

TEST_F(Blokovanie, ARuleThatCannotBeMovedToTheTopIsDeletedAgain) {
  // Left at the lowest priority it would block nothing that another rule
  // routes, while the extension would read as blocked.
  const std::string pricina =
      "blokovacie pravidlo sa nepodarilo posunúť navrch: 3CX odmietlo POST /OutboundRules/Pbx.MoveUpDown (HTTP 403): "
      "forbidden";
  struct Pripad {
    json zmazanie;
    std::string text;
  };
  const Pripad pripady[] = {
      {nullptr, pricina + " (pravidlo Brevlin zmazal)"},
      {{{"status", 500}, {"raw", "locked"}},
       pricina +
           "; a nepodarilo sa ho ani zmazať (3CX odmietlo DELETE /OutboundRules(4) (HTTP 500): locked) - zmažte ho "
           "ručne"},
  };
  for (const Pripad& p : pripady) {
    sim.Nastav({{"pravidla", ZakladnePravidla()},
                {"zmazanie_chyba", p.zmazanie},
                {"odpovede", {{"/OutboundRules/Pbx.MoveUpDown", {{"status", 403}, {"raw", "forbidden"}}}}}});
    sim.Zabudni();
    auto b = k->NastavBlokovanie(11, true);
    ASSERT_FALSE(b) << p.text;
    EXPECT_EQ(b.error().text(), p.text);
    EXPECT_EQ(sim.Ziadosti("DELETE", "").size(), 1u);
    EXPECT_EQ(Nase().is_null(), p.zmazanie.is_null()) << p.text;
    if (p.zmazanie.is_null()) {
      auto s = k->StavKlapky("201");
      ASSERT_TRUE(s) << s.error().text();
      EXPECT_FALSE(s->zablokovana);
    }
  }
}

TEST_F(Blokovanie, TheRuleIsFoundAmong250RulesOnThreePages) {
  json v = json::array();
  for (int i = 0; i < 250; ++i) {
    if (i == 240) {
      v.push_back(Pravidlo(1000 + i, kMeno, i, json::array({{{"From", "201"}, {"To", "201"}}}), json::array()));
    } else {
      v.push_back(Pravidlo(1000 + i, "Rule " + std::to_string(i), i));
    }
  }
  sim.Nastav({{"pravidla", v}});
  sim.Zabudni();
  auto s = k->StavKlapky("201");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE(s->zablokovana);
  auto g = sim.Ziadosti("GET", "/OutboundRules");
  ASSERT_EQ(g.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g[i]["target"], "/xapi/v1/OutboundRules?$top=100&$skip=" + std::to_string(i * 100));
  }
}

TEST_F(Blokovanie, BlocksAndUnblocksFromTwoThreadsNeverLoseAChange) {
  // Two collectors, as after a reload: the rule's lock is the process's.
  auto k2 = Kolektor();
  ASSERT_TRUE(k2);
  sim.Nastav({{"pravidla", json::array({ZakladnePravidla()[0]})}});
  std::vector<std::string> chyby;
  std::mutex mu;
  auto zapis = [&](const Hotovo& r) {
    if (r) return;
    std::lock_guard z(mu);
    chyby.push_back(r.error().text());
  };
  std::thread a([&] {
    for (int i = 0; i < 50; ++i) {
      zapis(k->NastavBlokovanie(11, false));
      zapis(k->NastavBlokovanie(11, true));
    }
  });
  std::thread b([&] {
    for (int i = 0; i < 50; ++i) {
      zapis(k2->NastavBlokovanie(12, true));
      zapis(k2->NastavBlokovanie(12, false));
    }
  });
  a.join();
  b.join();
  EXPECT_TRUE(chyby.empty()) << chyby.front();
  int nasich = 0;
  for (auto& p : sim.Pravidla()) nasich += p["Name"] == kMeno;
  EXPECT_EQ(nasich, 1);
  EXPECT_EQ(Nase()["DNRanges"], json({{{"From", "201"}, {"To", "201"}}}));
}

TEST_F(Blokovanie, AChangeWaitsABoundedTimeForAnotherButAFetchDoesNotWait) {
  MoznostiThreeCX m = Moznosti();
  m.cakanieNaBlokovanie = 200ms;
  auto k2 = NewThreeCXCollector(Nastavenie(), m);
  ASSERT_TRUE(k2);
  sim.Nastav({{"visi", {"/OutboundRules"}}});
  Hotovo prva;
  std::thread t([&] { prva = k->NastavBlokovanie(11, true); });
  // The first change now holds the lock and waits for the rule list.
  test::CakajNa([&] { return !sim.Ziadosti("GET", "/OutboundRules").empty(); }, "the rule list asked for");
  ASSERT_FALSE(sim.Ziadosti("GET", "/OutboundRules").empty());
  auto druha = (*k2)->StavKlapky("202");
  ASSERT_FALSE(druha);
  EXPECT_EQ(druha.error().text(), "iná zmena blokovania na 3CX ešte prebieha - skúste to o chvíľu znova");
  EXPECT_TRUE((*k2)->Fetch(Cas::ZUnix(test::kZaciatok, 0)));
  sim.Nastav({{"visi", json::array()}});
  t.join();
  EXPECT_TRUE(prva) << prva.error().text();
  EXPECT_EQ(Nase()["DNRanges"], json({{{"From", "201"}, {"To", "201"}}}));
}

}  // namespace
}  // namespace brevlin
