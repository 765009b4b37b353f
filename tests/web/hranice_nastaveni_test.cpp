// The bounds of the settings routes against the real server on 127.0.0.1:
// bodies that would grow config.json past what the program reads again are
// refused with 400 naming the field, the file stays byte for byte and still
// loads; a write that would pass 4 MiB is refused whatever the route; the
// audit row and log line of a long change are cut with a note.
#include "web/hranice_nastaveni.h"

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "billing/predaj.h"
#include "core/drzitel_zberu.h"
#include "core/extnames.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "security/fraud.h"
#include "security/fraud_pomocky.h"
#include "security/sukromie.h"
#include "store/audit.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

// Every settings route on one server without a password, in English, over a
// config.json with some settings of each section and a store with the fraud
// tables.
class HraniceWeb : public ::testing::Test {
protected:
  void SetUp() override {
    cfg = defaultConfig();
    cfg.Language = "en";
    cfg.DataDir = store.priecinok() + "/data";
    cfg.PBXType = "smdr";
    cfg.Sukromie = {3, false, {"116111"}};
    cfg.Bezpecnost.Email = "bezpecnost@firma.sk";
    cfg.Predaj.Zapnute = true;
    cfg.Predaj.Predvolene.Sposob = "prirazka";
    cfg.Predaj.Predvolene.Percent = 10;
    cfgPath = store.priecinok() + "/config.json";
    ASSERT_TRUE(ulozConfig(cfgPath, cfg).has_value());
    Spusti();
  }
  void Spusti() {
    web.Zastav();
    WebObjekty o;
    o.cfgPath = cfgPath;
    o.cfg = cfg;
    o.store = &*store;
    o.sukromie = NoveSukromie(cfg.Sukromie, nullptr);
    o.predaj = NovePredajNastavenie(cfg.Predaj);
    o.drzitel = std::make_shared<DrzitelZberu>(nullptr, NovyStrazcaPodvodov(*store, cfg, nullptr, nullptr));
    web.Spusti(o);
  }
  test::Odozva Post(const std::string& cesta, const json& telo) const { return web.Ziadaj(cesta, "POST", telo.dump()); }

  test::FraudStore store;
  Config cfg;
  std::string cfgPath;
  test::ZivyWeb web;
};

json Texty(std::size_t n, const std::string& text) { return json(std::vector<std::string>(n, text)); }
// n distinct entries "<zaciatok>0", "<zaciatok>1", …
json Rozne(std::size_t n, const std::string& zaciatok) {
  json v = json::array();
  for (std::size_t i = 0; i < n; ++i) v.push_back(zaciatok + std::to_string(i));
  return v;
}
json Mapa(std::size_t n, const std::string& zaciatok, const json& hodnota) {
  json m = json::object();
  for (std::size_t i = 0; i < n; ++i) m[zaciatok + std::to_string(i)] = hodnota;
  return m;
}
json Jeden(const std::string& kluc, const json& hodnota) { return json{{kluc, hodnota}}; }
json Sprievodca(json telo) {
  telo["pbx_type"] = "smdr";
  return telo;
}

std::string Znakov(const std::string& pole, int n) {
  return "The field “" + pole + "” may hold at most " + std::to_string(n) + " characters.";
}
std::string Poloziek(const std::string& pole, int n) {
  return "The field “" + pole + "” may hold at most " + std::to_string(n) + " entries.";
}

struct PripadHranice {
  const char* nazov;
  std::string cesta;
  json telo;
  std::string text;  // the refusal's text (the wizard's inside its JSON answer)
};

TEST_F(HraniceWeb, EverySettingsRouteRefusesWhatIsOverItsBoundsByNameAndLeavesTheFile) {
  const std::string dlhe(501, 'a');
  const json metoda = {{"sposob", "prirazka"}, {"percent", 5}};
  const std::vector<PripadHranice> pripady = {
      // The attacks as they were seen: each under 1 MiB, each would have
      // made the file too large to start with.
      {"110,000 help-line prefixes", "/api/sukromie", Jeden("linky_pomoci", Rozne(110000, "")),
       Poloziek("linky_pomoci", 2000)},
      {"25,000 departments", "/api/predaj", Jeden("skupiny", Mapa(25000, "d", {{"sposob", "prirazka"}})),
       Poloziek("skupiny", 500)},
      {"long security e-mail and service contact", "/api/bezpecnost/nastavenie",
       json{{"email", std::string(400000, 'e')}, {"kontakt_servis", std::string(400000, 'k')}}, Znakov("email", 500)},
      // One over each bound.
      {"2,001 prefixes", "/api/sukromie", Jeden("linky_pomoci", Rozne(2001, "9")), Poloziek("linky_pomoci", 2000)},
      {"a prefix of 33 digits", "/api/sukromie", Jeden("linky_pomoci", Texty(1, std::string(33, '1'))),
       Znakov("linky_pomoci", 32)},
      {"a key in another case is the same field", "/api/sukromie", Jeden("Linky_Pomoci", Rozne(2001, "9")),
       Poloziek("Linky_Pomoci", 2000)},
      {"501 departments", "/api/predaj", Jeden("skupiny", Mapa(501, "d", metoda)), Poloziek("skupiny", 500)},
      {"a department name of 101 characters", "/api/predaj", Jeden("skupiny", json{{std::string(101, 'n'), metoda}}),
       Znakov("skupiny", 100)},
      {"a department's sale list of 501 characters", "/api/predaj",
       Jeden("skupiny", json{{"Obchod", {{"sposob", "cennik"}, {"cennik", dlhe}}}}),
       Znakov("skupiny.Obchod.cennik", 500)},
      {"a default sale list of 501 characters", "/api/predaj",
       Jeden("predvolene", {{"sposob", "cennik"}, {"cennik", dlhe}}), Znakov("predvolene.cennik", 500)},
      {"a department method's other text of 1,001 characters", "/api/predaj",
       Jeden("skupiny", json{{"Obchod", {{"sposob", std::string(1001, 's')}}}}), Znakov("skupiny.Obchod.sposob", 1000)},
      {"an e-mail field of 501 characters", "/api/bezpecnost/nastavenie", Jeden("email", dlhe), Znakov("email", 500)},
      {"a service contact of 501 characters", "/api/bezpecnost/nastavenie", Jeden("kontakt_servis", dlhe),
       Znakov("kontakt_servis", 500)},
      {"101 rules", "/api/bezpecnost/nastavenie", Jeden("pravidla", json(std::vector<json>(101, {{"kod", "P1"}}))),
       Poloziek("pravidla", 100)},
      {"201 trunks", "/api/setup/ulozit", Sprievodca(Jeden("trunks", Mapa(201, "t", {{"operator", "O2"}}))),
       Poloziek("trunks", 200)},
      {"a trunk's price list of 501 characters", "/api/setup/ulozit",
       Sprievodca(Jeden("trunks", {{"O2", {{"pricelist", dlhe}}}})), Znakov("trunks.O2.pricelist", 500)},
      {"an SMDR pattern of 4,001 characters", "/api/setup/ulozit",
       Sprievodca(Jeden("smdr", {{"pattern", std::string(4001, 'p')}})), Znakov("smdr.pattern", 4000)},
      {"a mail server name of 1,001 characters", "/api/setup/ulozit",
       Sprievodca(Jeden("smtp", {{"host", std::string(1001, 'h')}})), Znakov("smtp.host", 1000)},
      {"501 3CX trunk names", "/api/setup/ulozit",
       Sprievodca(Jeden("threecx", {{"trunk_names", Mapa(501, "10", "Linka")}})), Poloziek("threecx.trunk_names", 500)},
      {"10,001 extension names", "/api/setup/ulozit",
       Sprievodca(Jeden("klapky", json(std::vector<json>(10001, {{"ext", "101"}, {"name", "Anna"}})))),
       Poloziek("klapky", 10000)},
      {"an extension name of 201 characters", "/api/setup/ulozit",
       Sprievodca(Jeden("klapky", json::array({{{"ext", "101"}, {"name", std::string(201, 'n')}}}))),
       Znakov("klapky.name", 200)},
      {"an alert address of 1,001 characters", "/api/setup/ulozit",
       Sprievodca(Jeden("bezpecnost_email", std::string(1001, 'e'))), Znakov("bezpecnost_email", 1000)},
  };
  const std::string predtym = test::Precitaj(cfgPath);
  const auto pravidlaPredtym = FraudPravidla(*store);
  for (const auto& p : pripady) {
    std::string telo = p.telo.dump();
    ASSERT_LE(telo.size(), 1u << 20) << p.nazov;
    auto o = web.Ziadaj(p.cesta, "POST", telo);
    EXPECT_EQ(o.status, 400) << p.nazov << ": " << o.telo.substr(0, 200);
    if (p.cesta == "/api/setup/ulozit") {
      EXPECT_EQ(json::parse(o.telo, nullptr, false).value("chyba", ""), p.text) << p.nazov;
    } else {
      EXPECT_EQ(o.telo, p.text + "\n") << p.nazov;
    }
    EXPECT_EQ(test::Precitaj(cfgPath), predtym) << p.nazov;
  }
  EXPECT_EQ(nlohmann::ordered_json(FraudPravidla(*store)).dump(), nlohmann::ordered_json(pravidlaPredtym).dump());
  // A start after the refusals reads the file as it was.
  auto n = loadConfig(cfgPath);
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  EXPECT_EQ(n.hodnota.Sukromie.LinkyPomoci, cfg.Sukromie.LinkyPomoci);
  EXPECT_EQ(n.hodnota.Bezpecnost.Email, "bezpecnost@firma.sk");
  EXPECT_TRUE(n.hodnota.Predaj.Skupiny.empty());
}

TEST_F(HraniceWeb, WhatAFirmNeedsAtTheBoundsIsSavedAndTheFileLoadsAgain) {
  const std::vector<std::pair<std::string, json>> pripady = {
      {"/api/sukromie", {{"maskovat_cislic", 3}, {"linky_pomoci", Rozne(2000, std::string(27, '1'))}}},
      {"/api/predaj",
       {{"zapnute", true}, {"skupiny", Mapa(500, std::string(97, 'd'), {{"sposob", "prirazka"}, {"percent", 5}})}}},
      {"/api/bezpecnost/nastavenie",
       {{"email", std::string(490, 'e') + "@firma.sk"}, {"kontakt_servis", std::string(500, 'k')}}},
  };
  for (const auto& [cesta, telo] : pripady) {
    auto o = Post(cesta, telo);
    EXPECT_EQ(o.status, 200) << cesta << ": " << o.telo.substr(0, 300);
  }
  auto n = loadConfig(cfgPath);
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  EXPECT_EQ(n.hodnota.Sukromie.LinkyPomoci.size(), 2000u);
  EXPECT_EQ(n.hodnota.Predaj.Skupiny.size(), 500u);
  EXPECT_EQ(n.hodnota.Bezpecnost.KontaktServis.size(), 500u);
  // The wizard's save is not made here, since it switches autostart on the
  // computer; its body at the bounds passes them.
  EXPECT_FALSE(PrveNadHranicou(
      Sprievodca({{"trunks", Mapa(200, std::string(97, 't'), {{"operator", std::string(100, 'o')}})},
                  {"smdr", {{"pattern", std::string(4000, 'p')}}},
                  {"klapky", json(std::vector<json>(10000, {{"ext", "101"}, {"name", std::string(200, 'n')}}))}}),
      HraniceSprievodcu()));
}

TEST_F(HraniceWeb, AWriteThatWouldPassWhatTheProgramReadsIsRefusedAndTheFileStays) {
  // A file written by hand close to the limit, with a trunk map no route
  // would accept: whatever the route adds must not make it unreadable.
  // 300 bytes below the limit.
  cfg.Sukromie.LinkyPomoci.clear();
  cfg.Trunks["velka"].Operator = std::string(kNajviacKonfiguracie - 6000, 'o');
  ASSERT_TRUE(ulozConfig(cfgPath, cfg).has_value());
  const auto velkost = static_cast<long long>(test::Precitaj(cfgPath).size());
  cfg.Trunks["velka"].Operator.append(static_cast<std::size_t>(kNajviacKonfiguracie - 300 - velkost), 'o');
  ASSERT_TRUE(ulozConfig(cfgPath, cfg).has_value());
  ASSERT_EQ(static_cast<long long>(test::Precitaj(cfgPath).size()), kNajviacKonfiguracie - 300);
  ASSERT_FALSE(loadConfig(cfgPath).chyba);
  Spusti();
  const std::string predtym = test::Precitaj(cfgPath);
  // What the request asks for is too much: 400 with the reason, as for any
  // other bound, from every route that writes the settings.
  const std::vector<std::pair<std::string, json>> pripady = {
      {"/api/sukromie", {{"linky_pomoci", Rozne(1000, "1")}}},
      {"/api/predaj", {{"zapnute", true}, {"skupiny", Mapa(10, std::string(90, 'd'), {{"sposob", "prirazka"}})}}},
      {"/api/bezpecnost/nastavenie", {{"kontakt_servis", std::string(500, 'k')}}},
  };
  for (const auto& [cesta, telo] : pripady) {
    auto o = Post(cesta, telo);
    EXPECT_EQ(o.status, 400) << cesta << ": " << o.telo;
    EXPECT_NE(o.telo.find("moze mat najviac 4194304 - zmena sa neulozila"), std::string::npos)
        << cesta << ": " << o.telo;
    EXPECT_EQ(test::Precitaj(cfgPath), predtym) << cesta;
  }
  // Refused before the live settings changed.
  auto stav = json::parse(web.Ziadaj("/api/sukromie").telo, nullptr, false);
  EXPECT_TRUE(stav["linky_pomoci"].is_null()) << stav.dump();
  EXPECT_FALSE(loadConfig(cfgPath).chyba);
}

TEST_F(HraniceWeb, TheAuditRowAndLogLineOfALongChangeAreCutWithANote) {
  test::ZachytenyLog log;
  auto o = Post("/api/sukromie", {{"maskovat_cislic", 3}, {"linky_pomoci", Rozne(2000, std::string(27, '2'))}});
  ASSERT_EQ(o.status, 200) << o.telo;
  // The whole description: the old list, the new 2,000 prefixes of 28 or
  // more digits, the brackets and the arrow.
  std::string cely = "linky_pomoci: [116111] -> [";
  for (std::size_t i = 0; i < 2000; ++i) cely += (i ? " " : "") + std::string(27, '2') + std::to_string(i);
  cely += "]";
  auto audit = store->AuditZaznamy(1);
  ASSERT_TRUE(audit && audit->size() == 1);
  const std::string& detail = (*audit)[0].Detail;
  const std::string poznamka =
      " … (vynechanych dalsich " + std::to_string(cely.size() - kNajviacZnakovAuditu) + " znakov)";
  EXPECT_EQ(detail, cely.substr(0, kNajviacZnakovAuditu) + poznamka);
  bool riadok = false;
  for (const auto& r : log.Riadky()) {
    if (r.rfind("Nastavenie sukromie zmenene (", 0) != 0) continue;
    riadok = true;
    EXPECT_LT(r.size(), kNajviacZnakovAuditu + 200);
    EXPECT_NE(r.find(poznamka + "), z adresy 127.0.0.1"), std::string::npos) << r.substr(0, 100);
  }
  EXPECT_TRUE(riadok);
}

TEST(HraniceNastaveni, TextsAreCountedInCharactersAndAShortChangeIsNotCut) {
  EXPECT_EQ(PocetZnakov(""), 0);
  EXPECT_EQ(PocetZnakov("Košice – Žilina"), 15);
  // Polish letters of two bytes count once each: 32 of them are within the bound.
  std::string znaky;
  for (int i = 0; i < 32; ++i) znaky += "ł";
  EXPECT_FALSE(PrveNadHranicou(Jeden("linky_pomoci", Texty(1, znaky)), HraniceSukromia()));
  EXPECT_TRUE(PrveNadHranicou(Jeden("linky_pomoci", Texty(1, znaky + "ł")), HraniceSukromia()));
  EXPECT_EQ(SkratenyPopisZmeny("maskovat_cislic: 0 -> 3"), "maskovat_cislic: 0 -> 3");
  std::string dlhy;
  for (std::size_t i = 0; i < kNajviacZnakovAuditu + 5; ++i) dlhy += "č";
  // Cut between characters, never inside one.
  EXPECT_EQ(SkratenyPopisZmeny(dlhy), dlhy.substr(0, 2 * kNajviacZnakovAuditu) + " … (vynechanych dalsich 5 znakov)");
}

}  // namespace
}  // namespace brevlin
