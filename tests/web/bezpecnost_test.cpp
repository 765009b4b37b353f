// The security routes against the real server on 127.0.0.1 and a real
// store, in English: the guard's state, saving settings and rules with the
// emergency confirmation, unblocking through a fake PBX blocker, incidents
// confirmed or turned into exceptions, deleting exceptions, every refusal,
// and a reload after which the routes reach the new guard.
#include "web/bezpecnost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/drzitel_zberu.h"
#include "core/extnames.h"
#include "hovor.h"
#include "pomocky.h"
#include "security/fraud.h"
#include "security/incident_pomocky.h"
#include "security/sukromie.h"
#include "store/audit.h"
#include "web/heslo.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::FalosnyBlokovac;
using test::L;

// The admin name and the plain password the test client logs in with; Priprav stores only a hash
// of the password in the config, and every check of who confirmed, unblocked or wrote an audit row
// compares against kMeno.
const char* const kMeno = "spravca";
const char* const kHeslo = "Dobre-heslo1";

// A store with the fraud tables, an extension directory (101 Anna, 102
// Boris), privacy masking the last 3 digits everywhere, a config.json of the
// case's PBX, its guard with a fake blocker in the holder, and the server
// with a password.
class BezpecnostWeb : public ::testing::Test {
protected:
  // Each call builds a fresh world for one case in this order: store, directory, config saved to
  // disk, guard, fake blocker, holder, then the server. The host goes to Yeastar.Host for
  // "yeastar" and to ThreeCX.URL for both "3cx" and "threecx"; any other kind, such as "3cx-cdr"
  // or "freepbx", gets no PBX address.
  void Priprav(const std::string& pbx, const std::string& host = "", const BezpecnostConfig& b = {}) {
    // The running server holds a raw pointer to the current store (o.store below), so it is
    // stopped before the store is replaced and the old one destroyed.
    web.Zastav();
    store = std::make_unique<test::FraudStore>();
    // The directory file must exist before NovyKlapkyStore reads it; klapkyCsv can be changed by a
    // test before calling Priprav.
    test::Zapis(store->priecinok() + "/klapky.csv", klapkyCsv);
    auto a = NovyKlapkyStore(store->priecinok() + "/klapky.csv", "");
    // An ASSERT here leaves only Priprav, not the calling test, so a failed setup still lets the
    // test body run against a half-built fixture.
    ASSERT_FALSE(a.chyba);
    names = a.hodnota;
    // The "en" language is why every expected refusal text in these tests is English.
    cfg = test::KonfiguraciaIncidentu(*store, "en");
    cfg.DataDir = store->priecinok() + "/data";
    cfg.PBXType = pbx;
    if (pbx == "yeastar") cfg.Yeastar.Host = host;
    if (pbx == "3cx" || pbx == "threecx") cfg.ThreeCX.URL = host;
    cfg.Bezpecnost = b;
    cfg.Zostavy.Prijemcovia = {"uctovnik@firma.sk; sef@firma.sk"};
    cfg.AdminUser = kMeno;
    // The config keeps only the hash; if hashing fails the stored value is empty, while the client
    // still sends the plain kHeslo.
    cfg.AdminPass = ZahashujHeslo(kHeslo, 1000).value_or("");
    cfgPath = store->priecinok() + "/config.json";
    // The routes read and rewrite this file, and VSubore reads it back, so it must be written
    // before the server starts.
    ASSERT_TRUE(ulozConfig(cfgPath, cfg).has_value());
    strazca = NovyStrazcaPodvodov(**store, cfg, names, nullptr);
    blokovac = std::make_shared<FalosnyBlokovac>();
    // The fake blocker records each call in volania and fails unblocking with chybaOdblokovania
    // when that is set; tests swap or clear it per case.
    strazca->NastavBlokovac(blokovac);
    // Routes reach the guard only through this holder, which is what lets the reload test put a
    // second guard in its place.
    drzitel = std::make_shared<DrzitelZberu>(nullptr, strazca);
    WebObjekty o;
    o.cfgPath = cfgPath;
    o.cfg = cfg;
    o.store = &**store;
    o.names = names;
    // Built from sukromieWebu, so a test that changes sukromieWebu before Priprav changes how
    // numbers are masked in the web's answers.
    o.sukromie = NoveSukromie(sukromieWebu, names);
    o.drzitel = drzitel;
    // Basic credentials for every request; tests reset this to send none and expect 401.
    web.prihlasenie = std::string(kMeno) + ":" + kHeslo;
    web.Spusti(o);
  }

  test::Odozva Post(const std::string& cesta, const json& telo) const { return web.Ziadaj(cesta, "POST", telo.dump()); }
  // Parsing with exceptions off yields a discarded value instead of throwing, so a bad body fails
  // the field checks rather than aborting the test.
  json Stav() const {
    auto o = web.Ziadaj("/api/bezpecnost");
    EXPECT_EQ(o.status, 200) << o.telo;
    return json::parse(o.telo, nullptr, false);
  }
  // Reads the file again, so checks see what the route wrote to disk, not the fixture's in-memory
  // cfg; a load error is ignored and the default section is returned.
  BezpecnostConfig VSubore() const { return loadConfig(cfgPath).hodnota.Bezpecnost; }
  std::vector<AuditZaznam> Audit() const { return (*store)->AuditZaznamy(100).value_or(std::vector<AuditZaznam>{}); }
  // Writes an incident straight into the store, bypassing the guard: it starts at od, and both its
  // creation and last call are at do_, with a fixed sum of 12.5 and 3 calls. On failure the EXPECT
  // fails and 0 is returned.
  std::int64_t Incident(const std::string& pravidlo, const std::string& klapky, const std::string& popis, const Cas& od,
                        const Cas& do_) {
    FraudIncident i;
    i.Pravidlo = pravidlo;
    i.Vznik = do_;
    i.Zaciatok = od;
    i.Posledny = do_;
    i.Suma = 12.5;
    i.Hovorov = 3;
    i.Klapky = klapky;
    i.Popis = popis;
    auto id = ZalozIncident(**store, i);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  // Writes a block record for rule P5 tied to incident 1, blocked at 10:00 on 1 March; with
  // odblokovany it is unblocked by "niekto" an hour later, so it no longer counts as active.
  std::int64_t Blok(const std::string& ext, int extID, const std::string& druh, bool odblokovany = false) {
    FraudBlokovanie b;
    b.Ext = ext;
    b.ExtID = extID;
    b.Pravidlo = "P5";
    b.IncidentID = 1;
    b.Druh = druh;
    b.Zablokovane = L(2026, 3, 1, 10);
    auto id = ZapisBlokovanie(**store, b);
    EXPECT_TRUE(id.has_value());
    if (odblokovany) {
      EXPECT_TRUE(OdblokujBlokovanie(**store, *id, "niekto", L(2026, 3, 1, 11)).has_value());
    }
    return id.value_or(0);
  }

  // What Priprav gives the directory and the live privacy settings.
  std::string klapkyCsv = "klapka;meno\n101;Anna\n102;Boris\n";
  // With 3 as the first value the shown numbers lose their last three digits, e.g. 00881234567
  // appears as 00881234xxx. With the second value false, as one test sets it, only extensions
  // marked in the directory are masked.
  SukromieConfig sukromieWebu{3, true, {}};
  std::unique_ptr<test::FraudStore> store;
  std::shared_ptr<ExtNameStore> names;
  Config cfg;
  std::string cfgPath;
  std::shared_ptr<StrazcaPodvodov> strazca;
  std::shared_ptr<FalosnyBlokovac> blokovac;
  std::shared_ptr<DrzitelZberu> drzitel;
  test::ZivyWeb web;
};

// Turns the built-in rules into JSON for a save body, setting blocking only on P5 and only when
// asked. The round trip through ordered_json's text gives a plain json value. Tests rely on the
// order: index 1 is P2, index 3 is P4, index 4 is P5.
json Pravidla(bool blokovat) {
  json v = json::array();
  for (auto p : PredvolenePravidla()) {
    p.Blokovat = blokovat && p.Kod == "P5";
    nlohmann::ordered_json j = p;
    v.push_back(json::parse(j.dump()));
  }
  return v;
}

// Refusal texts end in "\n" as the routes send them; the state route gives the same reason without
// it, which is why the state test appends one.
const char* const kNedostupne =
    "Automatic blocking is only available with a Yeastar P-Series PBX or a 3CX connected via the Configuration API "
    "(XAPI, AI Edition).\n";
const char* const kNedostupneCdr =
    "The 3CX CDR socket delivers call records only – extensions cannot be blocked through it. For automatic "
    "blocking, connect 3CX via the Configuration API (XAPI).\n";
const char* const kPovinne =
    "Blocking cannot be enabled without confirming that emergency numbers are configured on the PBX.\n";

// One save case: the PBX kind and host for Priprav, the guard section before, the body to post,
// the expected status and body, then the state after.
struct PripadNastavenia {
  const char* nazov;
  std::string pbx, host;
  BezpecnostConfig predtym;
  json telo;
  int status;
  std::string odpoved;
  // After: P2's stored threshold, the file's confirmation host, audit rows.
  double prahP2;
  std::string tiesnoveHost;
  std::size_t auditov;
};

TEST_F(BezpecnostWeb, SavingSettingsAndRulesChecksBlockingAndTheEmergencyConfirmation) {
  BezpecnostConfig potvrdenaStara;
  potvrdenaStara.TiesnovePotvrdene = "2026-03-01T10:00:00+01:00";
  potvrdenaStara.TiesnoveIP = "10.0.0.2";
  potvrdenaStara.TiesnoveHost = "10.0.0.8";
  json p2 = Pravidla(false);
  // P2's threshold sent as 250; in the first case it must stay 100 because "predvolene" makes the
  // route keep the built-in rules, while the second case stores 250.
  p2[1]["prah_cena"] = 250;
  json sCudzim = p2;
  // An extra rule with a code the route does not know; the case expects it skipped, not refused.
  sCudzim.push_back({{"kod", "P9"}, {"zapnute", true}, {"prah_cena", 1}});
  const std::vector<PripadNastavenia> pripady = {
      {"built-in rules whatever the list holds",
       "freepbx",
       "",
       {},
       {{"predvolene", true}, {"pravidla", p2}, {"email", "  bezpecnost@firma.sk "}, {"kontakt_servis", " servis "}},
       200,
       "{\"ok\":true}\n",
       100,
       "",
       0},
      {"an unknown code is skipped", "freepbx", "", {}, {{"pravidla", sCudzim}}, 200, "{\"ok\":true}\n", 250, "", 0},
      {"blocking refused for FreePBX",
       "freepbx",
       "",
       {},
       {{"pravidla", Pravidla(true)}, {"tiesnove_potvrdene", true}},
       400,
       kNedostupne,
       100,
       "",
       0},
      {"blocking refused for the CDR socket with its own text",
       "3cx-cdr",
       "",
       {},
       {{"pravidla", Pravidla(true)}, {"tiesnove_potvrdene", true}},
       400,
       kNedostupneCdr,
       100,
       "",
       0},
      {"blocking refused for 3CX without its address",
       "3cx",
       "",
       {},
       {{"pravidla", Pravidla(true)}, {"tiesnove_potvrdene", true}},
       400,
       kNedostupne,
       100,
       "",
       0},
      {"blocking refused without the confirmation",
       "yeastar",
       "10.0.0.9",
       {},
       {{"pravidla", Pravidla(true)}},
       400,
       kPovinne,
       100,
       "",
       0},
      {"a confirmation for another PBX address does not hold",
       "yeastar",
       "10.0.0.9",
       potvrdenaStara,
       {{"pravidla", Pravidla(true)}},
       400,
       kPovinne,
       100,
       "10.0.0.8",
       0},
      {"the confirmation is stored for the PBX address with one audit row",
       "threecx",
       "https://pbx.firma.sk",
       potvrdenaStara,
       {{"pravidla", Pravidla(true)}, {"tiesnove_potvrdene", true}},
       200,
       "{\"ok\":true}\n",
       100,
       "https://pbx.firma.sk",
       1},
      {"without a blocking rule the confirmation flag is ignored",
       "yeastar",
       "10.0.0.9",
       potvrdenaStara,
       {{"pravidla", Pravidla(false)}, {"tiesnove_potvrdene", true}},
       200,
       "{\"ok\":true}\n",
       100,
       "10.0.0.8",
       0},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    // Priprav rebuilds store, file, guard and server for each case, so no case sees another's
    // rules, audit rows or confirmation.
    Priprav(p.pbx, p.host, p.predtym);
    auto o = Post("/api/bezpecnost/nastavenie", p.telo);
    EXPECT_EQ(o.status, p.status);
    EXPECT_EQ(o.telo, p.odpoved);
    auto pravidla = FraudPravidla(**store);
    EXPECT_EQ(pravidla[1].PrahCena, p.prahP2);
    // P5 ends up blocking only when the save succeeded and the body asked for it; every refused
    // case must leave it off.
    EXPECT_EQ(pravidla[4].Blokovat, p.status == 200 && p.telo["pravidla"][4]["blokovat"] == true);
    BezpecnostConfig f = VSubore();
    EXPECT_EQ(f.TiesnoveHost, p.tiesnoveHost);
    auto audit = Audit();
    ASSERT_EQ(audit.size(), p.auditov);
    // On a refusal the guard must still hold the section it had before, checked through its email.
    if (p.status != 200) {
      EXPECT_EQ(strazca->Bezpecnost().Email, p.predtym.Email);
      continue;
    }
    // The guard that evaluates has what the file has.
    EXPECT_EQ(strazca->Bezpecnost().Email, f.Email);
    EXPECT_EQ(strazca->Bezpecnost().TiesnoveHost, f.TiesnoveHost);
    if (p.auditov == 1) {
      EXPECT_EQ(audit[0].Co, "bezpecnost");
      EXPECT_EQ(audit[0].Detail, "tiesnove_potvrdene: ustredna https://pbx.firma.sk (blokovanie klapiek)");
      EXPECT_EQ(audit[0].Kto, kMeno);
      EXPECT_EQ(audit[0].IP, "127.0.0.1");
      EXPECT_EQ(f.TiesnoveIP, "127.0.0.1");
      EXPECT_TRUE(ParsujRFC3339(f.TiesnovePotvrdene).has_value()) << f.TiesnovePotvrdene;
      EXPECT_EQ(Stav()["blokovanie"]["potvrdene"], true);
      // A second save with the flag is no new confirmation.
      std::string prvePotvrdenie = f.TiesnovePotvrdene;
      // Posting the same body again must keep the first timestamp and add no audit row, so a
      // confirmation is recorded once per PBX address.
      EXPECT_EQ(Post("/api/bezpecnost/nastavenie", p.telo).status, 200);
      EXPECT_EQ(VSubore().TiesnovePotvrdene, prvePotvrdenie);
      EXPECT_EQ(Audit().size(), 1u);
    }
  }
  // The first case's texts were trimmed.
  Priprav("freepbx");
  ASSERT_EQ(Post("/api/bezpecnost/nastavenie", pripady[0].telo).status, 200);
  EXPECT_EQ(VSubore().Email, "bezpecnost@firma.sk");
  EXPECT_EQ(VSubore().KontaktServis, "servis");
  EXPECT_EQ(strazca->Bezpecnost().KontaktServis, "servis");
}

TEST_F(BezpecnostWeb, RuleValuesOutOfRangeAreRefusedByNameAndNothingIsStored) {
  struct Pripad {
    const char* nazov;
    json pravidla;
    std::string odpoved;
  };
  // A valid P1 change placed before a bad P4 in the last case, to show the whole save is refused,
  // not only the bad rule.
  const json p1Platne = {{"kod", "P1"}, {"prah_cena", 77}};
  const std::vector<Pripad> pripady = {
      {"the night rule that could never hit", json::array({{{"kod", "P4"}, {"od_hod", 99}, {"do_hod", -7}}}),
       "The field “P4.od_hod” must be an hour from 0 to 23.\n"},
      {"an end hour of 24", json::array({{{"kod", "P4"}, {"do_hod", 24}}}),
       "The field “P4.do_hod” must be an hour from 0 to 23.\n"},
      {"a negative start hour", json::array({{{"kod", "P4"}, {"od_hod", -1}}}),
       "The field “P4.od_hod” must be an hour from 0 to 23.\n"},
      {"a negative cost threshold", json::array({{{"kod", "P2"}, {"prah_cena", -0.01}}}),
       "The field “P2.prah_cena” must not be negative.\n"},
      {"a negative call count", json::array({{{"kod", "P5"}, {"prah_poctu", -1}}}),
       "The field “P5.prah_poctu” must not be negative.\n"},
      {"negative seconds", json::array({{{"kod", "P6"}, {"sekundy", -5}}}),
       "The field “P6.sekundy” must not be negative.\n"},
      {"a valid rule before the refused one is not stored either",
       json::array({p1Platne, {{"kod", "P4"}, {"do_hod", 30}}}),
       "The field “P4.do_hod” must be an hour from 0 to 23.\n"},
  };
  Priprav("freepbx");
  // Snapshots of the stored rules and the file taken once; every refused case must leave both byte
  // for byte as they were.
  const std::string pravidla = nlohmann::ordered_json(FraudPravidla(**store)).dump();
  const std::string subor = test::Precitaj(cfgPath);
  for (const auto& p : pripady) {
    // Each body also carries a new email; since it is refused, the guard's email must stay empty.
    auto o = Post("/api/bezpecnost/nastavenie", {{"pravidla", p.pravidla}, {"email", "iny@firma.sk"}});
    EXPECT_EQ(o.status, 400) << p.nazov;
    EXPECT_EQ(o.telo, p.odpoved) << p.nazov;
    EXPECT_EQ(nlohmann::ordered_json(FraudPravidla(**store)).dump(), pravidla) << p.nazov;
    EXPECT_EQ(test::Precitaj(cfgPath), subor) << p.nazov;
    EXPECT_EQ(strazca->Bezpecnost().Email, "") << p.nazov;
  }
  // The ends of the day and zero thresholds are values like any other.
  json hranice = json::array({{{"kod", "P4"}, {"od_hod", 0}, {"do_hod", 23}, {"prah_cena", 0}, {"sekundy", 0}}});
  ASSERT_EQ(Post("/api/bezpecnost/nastavenie", {{"pravidla", hranice}}).status, 200);
  EXPECT_EQ(FraudPravidla(**store)[3].OdHod, 0);
  EXPECT_EQ(FraudPravidla(**store)[3].DoHod, 23);
}

TEST_F(BezpecnostWeb, KeysLeftOutOfASaveKeepTheirStoredValues) {
  BezpecnostConfig b;
  b.Vypnute = true;
  b.Email = "bezpecnost@firma.sk";
  b.KontaktServis = "Servis 0900 123 456";
  b.TiesnovePotvrdene = "2026-03-01T10:00:00+01:00";
  b.TiesnoveHost = "10.0.0.9";
  // The stored confirmation matches the Yeastar host, so saves that leave P5 blocking on pass the
  // emergency check.
  Priprav("yeastar", "10.0.0.9", b);
  FraudPravidlo p5 = PredvolenePravidla()[4];
  p5.Blokovat = true;
  p5.PrahPoctu = 30;
  p5.Sekundy = 12;
  // P5 is stored directly with blocking on, a count of 30 and 12 seconds, so the steps can show
  // which keys a save leaves alone.
  ASSERT_TRUE(UlozFraudPravidlo(**store, p5).has_value());
  struct Krok {
    const char* nazov;
    json telo;
    // After the step: the file's section and the stored P5.
    bool vypnute;
    std::string email, kontakt;
    bool blokovat;
    std::int64_t prahPoctu;
  };
  // The steps run in order on one fixture, each building on the previous: the 40 from the first
  // step is expected in every later one.
  const std::vector<Krok> kroky = {
      {"a rule with one key keeps the rule's others",
       {{"pravidla", json::array({{{"kod", "P5"}, {"prah_poctu", 40}}})}},
       true,
       "bezpecnost@firma.sk",
       "Servis 0900 123 456",
       true,
       40},
      {"an empty save changes nothing", json::object(), true, "bezpecnost@firma.sk", "Servis 0900 123 456", true, 40},
      {"null keys count as left out",
       {{"vypnute", nullptr}, {"email", nullptr}, {"kontakt_servis", nullptr}, {"pravidla", nullptr}},
       true,
       "bezpecnost@firma.sk",
       "Servis 0900 123 456",
       true,
       40},
      {"keys sent change, an empty text clears",
       {{"vypnute", false}, {"email", ""}, {"pravidla", json::array({{{"kod", "P5"}, {"blokovat", false}}})}},
       false,
       "",
       "Servis 0900 123 456",
       false,
       40},
  };
  for (const auto& k : kroky) {
    auto o = Post("/api/bezpecnost/nastavenie", k.telo);
    ASSERT_EQ(o.status, 200) << k.nazov << ": " << o.telo;
    BezpecnostConfig f = VSubore();
    EXPECT_EQ(f.Vypnute, k.vypnute) << k.nazov;
    EXPECT_EQ(f.Email, k.email) << k.nazov;
    EXPECT_EQ(f.KontaktServis, k.kontakt) << k.nazov;
    // No step sends the confirmation flag, so the stored timestamp never changes.
    EXPECT_EQ(f.TiesnovePotvrdene, b.TiesnovePotvrdene) << k.nazov;
    EXPECT_EQ(strazca->Bezpecnost().Email, k.email) << k.nazov;
    // The guard runs exactly when the file's section is not switched off.
    EXPECT_EQ(strazca->Zapnuta(), !k.vypnute) << k.nazov;
    FraudPravidlo ulozene = FraudPravidla(**store)[4];
    EXPECT_EQ(ulozene.Blokovat, k.blokovat) << k.nazov;
    EXPECT_EQ(ulozene.PrahPoctu, k.prahPoctu) << k.nazov;
    // Seconds are never sent, so 12 must survive every step, and the rule must stay switched on.
    EXPECT_EQ(ulozene.Sekundy, 12) << k.nazov;
    EXPECT_TRUE(ulozene.Zapnute) << k.nazov;
  }
}

TEST_F(BezpecnostWeb, AnExceptionNamingAProtectedExtensionIsMaskedAsItsIncident) {
  // Extension 101 carries "diskretna" in the privacy column and 102 nothing; with the second
  // privacy value false, only 101's numbers are masked.
  klapkyCsv = "klapka;meno;limit;sukromie\n101;Anna;;diskretna\n102;Boris;;\n";
  sukromieWebu = {3, false, {}};
  Priprav("freepbx");
  // Two incidents of the same rule whose descriptions are full numbers, one per extension; turning
  // each into an exception through the route stores the number as the prefix.
  std::int64_t chranena = Incident("P6", "101", "0088161234567", L(2026, 3, 1, 9), L(2026, 3, 1, 9, 30));
  std::int64_t obycajna = Incident("P6", "102", "0088161234568", L(2026, 3, 1, 9), L(2026, 3, 1, 9, 30));
  for (auto id : {chranena, obycajna}) {
    auto o = Post("/api/bezpecnost/incident", {{"id", id}, {"akcia", "vynimka"}});
    ASSERT_EQ(o.status, 200) << o.telo;
  }
  // A risky-list prefix is nobody's number: it stays.
  FraudVynimka p3;
  p3.Pravidlo = "P3";
  p3.Ext = "101";
  p3.Prefix = "00870";
  p3.Popis = "101 00870";
  p3.Vytvorene = L(2026, 3, 2, 8);
  ASSERT_TRUE(PridajVynimku(**store, p3).has_value());

  json s = Stav();
  // Keyed by extension plus rule code, e.g. "101P6", so each expected exception can be looked up
  // directly.
  std::map<std::string, std::pair<std::string, std::string>> vynimky;  // ext+rule -> prefix, description
  for (const auto& v : s["vynimky"])
    vynimky[v["ext"].get<std::string>() + v["pravidlo"].get<std::string>()] = {v["prefix"], v["popis"]};
  using Par = std::pair<std::string, std::string>;
  // 101's number loses its last three digits in both prefix and description; 102's is shown whole.
  EXPECT_EQ(vynimky["101P6"], (Par{"0088161234xxx", "101 0088161234xxx"}));
  EXPECT_EQ(vynimky["102P6"], (Par{"0088161234568", "102 0088161234568"}));
  EXPECT_EQ(vynimky["101P3"], (Par{"00870", "101 00870"}));
  // The incident of the same answer is masked the same way.
  for (const auto& i : s["incidenty"]) {
    if (i["id"] == chranena) {
      EXPECT_EQ(i["popis"], "0088161234xxx");
    }
  }
  // Only what is shown: the stored exception, which the rules use, is whole.
  auto ulozene = FraudVynimky(**store);
  ASSERT_TRUE(ulozene);
  bool najdena = false;
  for (const auto& v : *ulozene) najdena = najdena || (v.Ext == "101" && v.Prefix == "0088161234567");
  EXPECT_TRUE(najdena);
}

// The guard shares the live privacy settings as the start wires it: masking
// switched on through the web reaches the next alert mail, as a real SMTP
// server receives it.
TEST(BezpecnostSukromie, MaskingSwitchedOnThroughTheWebReachesTheNextAlertMail) {
  test::ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  // One extension, 204, marked "diskretna"; masking is still off in the configuration until the
  // web switches it on.
  test::Zapis(pr.s.priecinok() + "/klapky.csv", "klapka;meno;limit;sukromie\n204;Horak;;diskretna\n");
  auto names = NovyKlapkyStore(pr.s.priecinok() + "/klapky.csv", "");
  ASSERT_FALSE(names.chyba);
  pr.cfg.DataDir = pr.s.priecinok() + "/data";
  const std::string cfgPath = pr.s.priecinok() + "/config.json";
  ASSERT_TRUE(ulozConfig(cfgPath, pr.cfg).has_value());
  // The same privacy object goes to the guard and to the web, so a change posted to the web is
  // seen by the guard's next mail.
  auto sukromie = NoveSukromie(pr.cfg.Sukromie, names.hodnota);
  test::TestovaciStrazca g(*pr.s, pr.cfg, names.hodnota, nullptr, sukromie);
  WebObjekty o;
  o.cfgPath = cfgPath;
  o.cfg = pr.cfg;
  o.store = &*pr.s;
  o.names = names.hodnota;
  o.sukromie = sukromie;
  test::ZivyWeb web;
  web.Spusti(o);

  // Three calls on the given day at 10:00, 10:01 and 10:02 from 204 to one fixed-line number, two
  // billed seconds each.
  auto hovory = [](int den) {
    std::vector<Call> v;
    for (int i = 0; i < 3; ++i) {
      v.push_back(test::Hovor(
          {.ext = "204", .start = L(2026, 3, den, 10, i), .billsec = 2, .dst_name = "Pevna", .dst = "0212345678"}));
    }
    return v;
  };
  // The first hit of rule P6 sends an alert while masking is still off; the empty step an hour
  // later yields the closing mail.
  ASSERT_TRUE(g.Krok(test::Pravidlo("P6"), hovory(2), L(2026, 3, 2, 10, 5), "0212345678"));
  ASSERT_TRUE(g.Krok(test::Pravidlo("P6"), {}, L(2026, 3, 2, 11)));
  // Masking three digits is switched on through the web between the first incident and the next.
  ASSERT_EQ(web.Ziadaj("/api/sukromie", "POST", R"({"maskovat_cislic":3})").status, 200);
  ASSERT_TRUE(g.Krok(test::Pravidlo("P6"), hovory(3), L(2026, 3, 3, 10, 5), "0212345678"));

  auto spravy = test::Prijate(pr.server);
  // Three mails arrive in order, so index 2 is the alert sent after masking was switched on.
  ASSERT_EQ(spravy.size(), 3u);  // alert, closing mail, alert
  EXPECT_NE(spravy[0].text.find("204 – Horak | 0212345678 |"), std::string::npos) << spravy[0].text;
  const auto& po = spravy[2];
  EXPECT_NE(po.text.find("204 – Horak | 0212345xxx |"), std::string::npos) << po.text;
  EXPECT_NE(po.text.find("\r\nDestination: 0212345xxx\r\n"), std::string::npos) << po.text;
  EXPECT_NE(po.predmet.find("0212345xxx"), std::string::npos) << po.predmet;
  // No "678" anywhere in the masked alert's text or subject proves the number's tail does not leak
  // elsewhere in the mail.
  EXPECT_EQ(po.text.find("678"), std::string::npos) << po.text;
  EXPECT_EQ(po.predmet.find("678"), std::string::npos) << po.predmet;
}

TEST_F(BezpecnostWeb, StateShowsSettingsMaskedIncidentsExceptionsAndBlockingPerPbxKind) {
  struct Pripad {
    std::string pbx, host;
    bool dostupne;
    std::string dovod;
    bool poznamka;  // the console note after unblocking
  };
  // Blocking is available only for Yeastar with a host and 3CX with its URL; the unblocking note
  // is expected only for 3CX.
  const std::vector<Pripad> pripady = {
      {"freepbx", "", false, kNedostupne, false},
      {"3cx-cdr", "", false, kNedostupneCdr, false},
      {"yeastar", "10.0.0.9", true, "", false},
      {"threecx", "https://pbx.firma.sk", true, "", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.pbx);
    Priprav(p.pbx, p.host);
    json b = Stav()["blokovanie"];
    EXPECT_EQ(b["dostupne"], p.dostupne);
    // The state gives the reason without the trailing newline the save route adds, so one is
    // appended before comparing.
    EXPECT_EQ(b["dovod"].get<std::string>() + (p.dovod.empty() ? "" : "\n"), p.dovod);
    EXPECT_EQ(b["strop"], 2);
    EXPECT_EQ(b["potvrdene"], false);
    EXPECT_EQ(!b["odblokovat_pozn"].get<std::string>().empty(), p.poznamka);
    EXPECT_FALSE(b["tiesnove_text"].get<std::string>().empty());
  }

  BezpecnostConfig b;
  b.Email = "bezpecnost@firma.sk";
  Priprav("yeastar", "10.0.0.9", b);
  // A description with two numbers; both must come back as 00881234xxx.
  std::int64_t inc = Incident("P6", "101", "00881234567, 00881234568", L(2026, 3, 1, 9), L(2026, 3, 1, 9, 30));
  ASSERT_TRUE(PotvrdIncident(**store, inc, "spravca", L(2026, 3, 1, 10)).has_value());
  // One standing block for 101 and one already unblocked for 102, so only 101 appears among the
  // active blocks.
  Blok("101", 7, "brevlin");
  Blok("102", 8, "brevlin", true);
  FraudVynimka v;
  v.Pravidlo = "P5";
  v.Ext = "102";
  v.Popis = "102";
  v.Vytvorene = L(2026, 3, 2, 8);
  v.Kto = "spravca";
  ASSERT_TRUE(PridajVynimku(**store, v).has_value());

  json s = Stav();
  EXPECT_EQ(s["vypnute"], false);
  EXPECT_EQ(s["email"], "bezpecnost@firma.sk");
  EXPECT_EQ(s["email_zostavy"], "uctovnik@firma.sk, sef@firma.sk");
  EXPECT_EQ(s["smtp"], false);
  EXPECT_EQ(s["mena"], "EUR");
  ASSERT_EQ(s["pravidla"].size(), 6u);
  // P5 as the built-in rule gives it: on, a count of 30, blocking off.
  EXPECT_EQ(s["pravidla"][4], json::parse(R"({"kod":"P5","zapnute":true,"prah_cena":0.0,"prah_poctu":30,
      "od_hod":0,"do_hod":0,"sekundy":0,"blokovat":false})"));
  EXPECT_EQ(s["rizikovych"], strazca->PocetRizikovych());
  EXPECT_GT(s["rizikovych"].get<int>(), 0);
  ASSERT_EQ(s["incidenty"].size(), 1u);
  json i = s["incidenty"][0];
  EXPECT_EQ(i["id"], inc);
  EXPECT_EQ(i["stav"], "potvrdeny");
  EXPECT_EQ(i["zaciatok"], FormatujRFC3339(L(2026, 3, 1, 9)));
  EXPECT_EQ(i["klapky"], json::parse(R"(["101 – Anna"])"));
  EXPECT_EQ(i["ext"], json::parse(R"(["101"])"));
  EXPECT_EQ(i["popis"], "00881234xxx, 00881234xxx");
  EXPECT_NE(i["suhrn"].get<std::string>().find("00881234xxx, 00881234xxx"), std::string::npos) << i["suhrn"];
  EXPECT_EQ(i["potvrdil"], "spravca");
  EXPECT_TRUE(i.contains("potvrdene"));
  EXPECT_FALSE(i.contains("ukoncene"));
  ASSERT_EQ(s["vynimky"].size(), 1u);
  EXPECT_EQ(s["vynimky"][0]["ext"], "102");
  ASSERT_EQ(s["blokovanie"]["aktivne"].size(), 1u);
  EXPECT_EQ(s["blokovanie"]["aktivne"][0]["label"], "101 – Anna");
  EXPECT_EQ(s["blokovanie"]["aktivne"][0]["zablokovane"], FormatujRFC3339(L(2026, 3, 1, 10)));

  // The dashboard's count: the open incidents that nobody confirmed.
  EXPECT_EQ(AktivneIncidenty(**store), (std::pair<int, std::string>{0, ""}));
  Incident("P1", "101,102", "", L(2026, 3, 3, 9), L(2026, 3, 3, 9, 5));
  Incident("P6", "102", "00881234", L(2026, 3, 3, 10), L(2026, 3, 3, 10, 5));
  EXPECT_EQ(AktivneIncidenty(**store), (std::pair<int, std::string>{2, "P6"}));
}

TEST_F(BezpecnostWeb, UnblockingGoesThroughTheGuardAndEveryPbxErrorIs502) {
  struct Pripad {
    const char* nazov;
    std::string druh;
    bool odblokovany;
    std::optional<std::string> chybaPBX;
    bool bezBlokovaca;
    bool neznamy;
    int status;
    std::string odpoved;
    // Calls the fake blocker recorded, such as "odblok 7" for extension ID 7; an empty list means
    // the PBX was never asked.
    std::vector<std::string> volania;
  };
  const std::vector<Pripad> pripady = {
      {"a standing block of the program", "brevlin", false, {}, false, false, 200, "{\"ok\":true}\n", {"odblok 7"}},
      {"an unblocked record changes nothing", "brevlin", true, {}, false, false, 200, "{\"ok\":true}\n", {}},
      {"calls the PBX administrator switched off",
       "uz_vypnuta",
       false,
       {},
       false,
       false,
       400,
       "This extension was not blocked by Brevlin – its outbound calls were disabled by the PBX administrator and "
       "only they may enable them again.\n",
       {}},
      {"an unknown record", "brevlin", false, {}, false, true, 404, "Blocking record not found.\n", {}},
      {"the PBX refuses",
       "brevlin",
       false,
       "HTTP 500",
       false,
       false,
       502,
       "Unblocking failed: odblokovanie na ustredni zlyhalo: HTTP 500\n",
       {"odblok 7"}},
      {"another change of the 3CX blocking rule is under way",
       "brevlin",
       false,
       "iná zmena blokovania na 3CX ešte prebieha - skúste to o chvíľu znova",
       false,
       false,
       502,
       "Unblocking failed: odblokovanie na ustredni zlyhalo: iná zmena blokovania na 3CX ešte prebieha - skúste to o "
       "chvíľu znova\n",
       {"odblok 7"}},
      {"no PBX connection that can block",
       "brevlin",
       false,
       {},
       true,
       false,
       502,
       "Unblocking failed: ustredna nie je pripojena - skuste znova o chvilu\n",
       {}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    Priprav("yeastar", "10.0.0.9");
    // Each case gets a fresh block for 101 with extension ID 7, of the kind and unblocked state
    // the case names.
    std::int64_t id = Blok("101", 7, p.druh, p.odblokovany);
    blokovac->chybaOdblokovania = p.chybaPBX;
    // Without a blocker the guard answers 502 without calling anything, as the case's empty call
    // list shows.
    if (p.bezBlokovaca) strazca->NastavBlokovac(nullptr);
    // An ID 100 past the real one stands for a record that does not exist.
    auto o = Post("/api/bezpecnost/odblokovat", {{"id", p.neznamy ? id + 100 : id}});
    EXPECT_EQ(o.status, p.status);
    EXPECT_EQ(o.telo, p.odpoved);
    EXPECT_EQ(blokovac->volania, p.volania);
    auto b = BlokovaniePodlaID(**store, id);
    ASSERT_TRUE(b && *b);
    // A record stays active only when it was the program's own standing block and unblocking
    // failed.
    EXPECT_EQ((*b)->Aktivne(), p.druh == "brevlin" && !p.odblokovany && p.status != 200);
    if (p.status == 200 && !p.odblokovany) {
      EXPECT_EQ((*b)->Odblokoval, kMeno);
    }
  }
}

TEST_F(BezpecnostWeb, IncidentsAreConfirmedOrTurnedIntoExceptions) {
  struct Pripad {
    const char* nazov;
    std::string pravidlo, klapky, popis;
    std::string akcia;
    bool neznamy;
    int status;
    std::string odpoved;
    // After: confirmed, ended, and the exception made (extension, prefix).
    bool potvrdeny, ukonceny;
    std::optional<std::pair<std::string, std::string>> vynimka;
  };
  const std::string ok = "{\"ok\":true}\n";
  const std::vector<Pripad> pripady = {
      {"confirmed, it stays open", "P1", "101,102", "", "potvrdit", false, 200, ok, true, false, {}},
      {"one extension's pattern excused", "P5", "101", "", "vynimka", false, 200, ok, true, true,
       std::pair<std::string, std::string>{"101", ""}},
      {"several extensions calling one risky prefix", "P3", "101,102", "Inmarsat", "vynimka", false, 200, ok, true,
       true, std::pair<std::string, std::string>{"", "00870"}},
      {"several extensions and destinations",
       "P1",
       "101,102",
       "",
       "vynimka",
       false,
       400,
       "An exception cannot be made from this incident – it covers several extensions and destinations. Change the "
       "rule threshold instead.\n",
       false,
       false,
       {}},
      {"an unknown action", "P5", "101", "", "zmazat", false, 400, "Unknown action.\n", false, false, {}},
      {"an unknown incident",
       "P5",
       "101",
       "",
       "potvrdit",
       true,
       404,
       "The incident was not found.\n",
       false,
       false,
       {}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    Priprav("yeastar", "10.0.0.9");
    const Cas od = L(2026, 3, 1, 9);
    // Calls for the incidents' window: 101 and 102 both dialled 00870 numbers, and 102 also a
    // second destination, which is why P3 can become a prefix exception for all extensions while
    // P1 over 101 and 102 cannot.
    store->Vloz({test::Odchadzajuci("101", "008701234567", od),
                 test::Odchadzajuci("102", "008701234568", od.PridajSekundy(60)),
                 test::Odchadzajuci("102", "0903111222", od.PridajSekundy(120))});
    std::int64_t id = Incident(p.pravidlo, p.klapky, p.popis, od, od.PridajSekundy(60));
    auto o = Post("/api/bezpecnost/incident", {{"id", p.neznamy ? id + 100 : id}, {"akcia", p.akcia}});
    EXPECT_EQ(o.status, p.status);
    EXPECT_EQ(o.telo, p.odpoved);
    auto inc = FraudIncidentPodlaID(**store, id);
    ASSERT_TRUE(inc && *inc);
    // Both confirming and making an exception set the confirmer; only the exception also ends the
    // incident.
    EXPECT_EQ((*inc)->Potvrdil, p.potvrdeny ? kMeno : "");
    EXPECT_EQ(!(*inc)->Ukoncene.JeNula(), p.ukonceny);
    auto v = FraudVynimky(**store);
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->size(), p.vynimka ? 1u : 0u);
    if (p.vynimka) {
      EXPECT_EQ((*v)[0].Pravidlo, p.pravidlo);
      EXPECT_EQ((*v)[0].Ext, p.vynimka->first);
      EXPECT_EQ((*v)[0].Prefix, p.vynimka->second);
      EXPECT_EQ((*v)[0].Kto, kMeno);
    }
  }
}

TEST_F(BezpecnostWeb, AnExceptionIsDeletedAndAnUnknownOneIsNoError) {
  Priprav("freepbx");
  FraudVynimka v;
  v.Pravidlo = "P5";
  v.Ext = "101";
  v.Vytvorene = L(2026, 3, 2, 8);
  auto id = PridajVynimku(**store, v);
  ASSERT_TRUE(id.has_value());
  // The same ID is deleted twice; the second call, for a row already gone, must still answer 200.
  for (std::int64_t zmaz : {*id, *id}) {
    auto o = Post("/api/bezpecnost/vynimka", {{"id", zmaz}});
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.telo, "{\"ok\":true}\n");
    // A failed read would give a non-empty list, so it cannot pass as an empty one.
    EXPECT_TRUE(FraudVynimky(**store).value_or(std::vector<FraudVynimka>{v}).empty());
  }
}

TEST_F(BezpecnostWeb, RefusalsCarryTheirCodeAndText) {
  Priprav("yeastar", "10.0.0.9");
  for (const char* cesta : {"/api/bezpecnost/nastavenie", "/api/bezpecnost/odblokovat", "/api/bezpecnost/incident",
                            "/api/bezpecnost/vynimka"}) {
    SCOPED_TRACE(cesta);
    // Each route accepts only POST and says so in the Allow header.
    auto o = web.Ziadaj(cesta, "GET");
    EXPECT_EQ(o.status, 405);
    EXPECT_EQ(o.Hlavicka("allow"), "POST");
    o = web.Ziadaj(cesta, "POST", "{}", "text/plain");
    EXPECT_EQ(o.status, 415);
    o = web.Ziadaj(cesta, "POST", "{\"id\":");
    EXPECT_EQ(o.status, 400);
    EXPECT_EQ(o.telo.rfind("Malformed request: ", 0), 0u) << o.telo;
    // Each route reads at least one of these keys, and a wrong type for it must be refused as
    // malformed.
    o = web.Ziadaj(cesta, "POST", R"({"id":"7","vypnute":"ano","akcia":1})");
    EXPECT_EQ(o.status, 400);
    EXPECT_EQ(o.telo.rfind("Malformed request: ", 0), 0u) << o.telo;
    web.prihlasenie.reset();
    EXPECT_EQ(web.Ziadaj(cesta, "POST", "{}").status, 401);
    web.prihlasenie = std::string(kMeno) + ":" + kHeslo;
  }
  web.prihlasenie.reset();
  EXPECT_EQ(web.Ziadaj("/api/bezpecnost").status, 401);
  // None of the refusals may have changed the file or written an audit row.
  EXPECT_FALSE(VSubore().Vypnute);
  EXPECT_TRUE(Audit().empty());
}

TEST_F(BezpecnostWeb, AfterAReloadTheRoutesReachTheNewGuardAndItsPbx) {
  Priprav("yeastar", "10.0.0.9");
  // The reload: the file names another PBX, the collection loop builds a
  // guard of its own with its own blocker and puts it in the holder.
  Config novy = cfg;
  novy.Yeastar.Host = "10.0.0.10";
  ASSERT_TRUE(ulozConfig(cfgPath, novy).has_value());
  auto druhy = NovyStrazcaPodvodov(**store, novy, names, nullptr);
  auto druhyBlokovac = std::make_shared<FalosnyBlokovac>();
  druhy->NastavBlokovac(druhyBlokovac);
  drzitel->NastavStrazcu(druhy);

  // The confirmation is for the PBX now configured, and the new guard holds it.
  ASSERT_EQ(Post("/api/bezpecnost/nastavenie", {{"pravidla", Pravidla(true)}, {"tiesnove_potvrdene", true}}).status,
            200);
  EXPECT_EQ(VSubore().TiesnoveHost, "10.0.0.10");
  EXPECT_TRUE(druhy->Bezpecnost().TiesnovePotvrdenePlati(druhy->hostUstredne()));
  EXPECT_FALSE(strazca->Bezpecnost().TiesnovePotvrdenePlati(strazca->hostUstredne()));
  EXPECT_EQ(Stav()["blokovanie"]["potvrdene"], true);

  // Unblocking reaches the new guard's blocker.
  std::int64_t blok = Blok("101", 7, "brevlin");
  EXPECT_EQ(Post("/api/bezpecnost/odblokovat", {{"id", blok}}).status, 200);
  // The unblock reached only the new guard's blocker; the old one recorded nothing.
  EXPECT_EQ(druhyBlokovac->volania, std::vector<std::string>{"odblok 7"});
  EXPECT_TRUE(blokovac->volania.empty());

  // Switched off by the web, the new guard opens nothing on calls that hit.
  ASSERT_EQ(Post("/api/bezpecnost/nastavenie", {{"vypnute", true}, {"pravidla", Pravidla(false)}}).status, 200);
  EXPECT_TRUE(VSubore().Vypnute);
  EXPECT_EQ(Stav()["vypnute"], true);
  // Puts the state fraud_od at a time long before the calls inserted below.
  ASSERT_TRUE((*store)->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  const Cas teraz = Cas::Teraz();
  std::vector<Call> vela;
  // Forty calls from 101 in the last half hour, one second apart, all to one mobile number.
  for (int i = 0; i < 40; ++i) vela.push_back(test::Odchadzajuci("101", "0903111222", teraz.PridajSekundy(-1800 + i)));
  store->Vloz(vela);
  // With the guard switched off, evaluating these calls must open no incident; a failed read would
  // give a non-empty list and fail this check.
  ASSERT_TRUE(druhy->Vyhodnot(teraz).has_value());
  EXPECT_TRUE(FraudIncidenty(**store, 10).value_or(std::vector<FraudIncident>{{}}).empty());
  // The same calls do open incidents (the night rule too, at night) once
  // the guard is on.
  BezpecnostConfig zapnuta = druhy->Bezpecnost();
  zapnuta.Vypnute = false;
  // Switched on directly on the guard, the same calls must now open at least one P5 incident.
  druhy->NastavBezpecnost(zapnuta);
  ASSERT_TRUE(druhy->Vyhodnot(teraz).has_value());
  auto otvorene = FraudIncidenty(**store, 10).value_or(std::vector<FraudIncident>{});
  EXPECT_TRUE(std::any_of(otvorene.begin(), otvorene.end(), [](const FraudIncident& i) { return i.Pravidlo == "P5"; }));
}

}  // namespace
}  // namespace brevlin
