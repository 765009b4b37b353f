// Blocking an incident's extensions through a fake PBX blocker: every
// safety rule that keeps the guard from blocking, the cap of standing
// blocks, the escalation mails once per incident and kind, the audit rows
// and the unblocking a user asks for.
#include <gtest/gtest.h>

#include "base/retazce.h"
#include "incident_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

const char* const kURL = "https://pbx.firma.sk:5001";

// A 3CX connection whose emergency numbers were confirmed for its address.
Config BlokujucaKonfiguracia(const FraudStore& s) {
  Config cfg = KonfiguraciaIncidentu(s, "en");
  cfg.PBXType = "3cx";
  cfg.ThreeCX.URL = kURL;
  cfg.Bezpecnost.TiesnovePotvrdene = "2026-03-01T10:00:00+01:00";
  cfg.Bezpecnost.TiesnoveHost = kURL;
  cfg.Bezpecnost.TiesnoveIP = "192.168.1.20";
  return cfg;
}

Cas Teraz() { return L(2026, 3, 10, 14, 0); }

// A P5 hit of the extensions, one call each.
std::vector<Call> HovoryKlapiek(const std::vector<std::string>& klapky) {
  std::vector<Call> o;
  int i = 0;
  for (const auto& k : klapky) o.push_back(Odchadzajuci(k, "0903123456", Teraz().PridajSekundy(-60 + i++)));
  return o;
}

std::string Audit(FraudStore& s) {
  return s.Hodnota(
      "SELECT group_concat(kto || ': ' || co || ': ' || detail, '\n') FROM (SELECT * FROM audit ORDER BY id)");
}

std::string Zaznamy(FraudStore& s) {
  return s.Hodnota(
      "SELECT group_concat(ext || ' ' || ext_id || ' ' || pravidlo || ' ' || incident_id || ' ' || druh || ' ' || "
      "(odblokovane IS NULL), ', ') FROM (SELECT * FROM fraud_blokovania ORDER BY id)");
}

// A standing block of an earlier incident.
void StojaciBlok(FraudStore& s, const std::string& ext) {
  FraudBlokovanie b{.Ext = ext,
                    .ExtID = 900,
                    .Pravidlo = "P1",
                    .IncidentID = 77,
                    .Druh = "brevlin",
                    .Zablokovane = Teraz().PridajDni(-1)};
  ASSERT_TRUE(ZapisBlokovanie(*s, b));
}

TEST(Blocking, ABlockingRuleBlocksTheIncidentsExtensionOnceWithItsRecordAuditRowAndMailLines) {
  ProstredieStraze pr(BlokujucaKonfiguracia);
  ASSERT_GT(pr.server.port(), 0);
  pr.cfg.PBXType = "threecx";  // the alias counts as 3cx
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  auto b = std::make_shared<FalosnyBlokovac>();
  b->klapky["101"] = {41, false};
  g.NastavBlokovac(b);
  ZachytenyLog log;

  ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101"}), Teraz()));
  EXPECT_EQ(b->volania, (std::vector<std::string>{"stav 101", "blok 41"}));
  EXPECT_EQ(Zaznamy(pr.s), "101 41 P5 1 brevlin 1");
  EXPECT_EQ(Audit(pr.s),
            "brevlin: bezpecnost: klapka 101 zablokovana (pravidlo P5, incident 1): odchadzajuce hovory "
            "vypnute na ustredni");
  EXPECT_TRUE(
      log.Obsahuje("Bezpecnost: klapka 101 ZABLOKOVANA (pravidlo P5, incident 1) - odchadzajuce hovory vypnute\n"));
  // The alert, written after the block, reports it.
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_NE(spravy[0].text.find("\r\n\r\n" + T("en", "fraud.blok.mail.zablokovane", "101") + "\r\n" +
                                T("en", "fraud.blok.mail.odblokovanie") + "\r\n"),
            std::string::npos)
      << spravy[0].text;

  // Later passes of the same incident leave 101 alone.
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101"}), Teraz().PridajSekundy(60 * i)));
  EXPECT_EQ(b->volania.size(), 2u);
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_blokovania"), "1");
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM audit"), "1");
}

TEST(Blocking, NothingIsBlockedUnlessEverySafetyRuleAllows) {
  struct Pripad {
    const char* nazov;
    bool blokovat = true;
    bool blokovac = true;
    std::string pbx = "3cx";
    std::string tiesnoveHost = kURL;
    std::string tiesnovePotvrdene = "2026-03-01T10:00:00+01:00";
    std::string vynimkaExt = "";
    bool logTiesnove = false;  // the unconfirmed-emergency line is logged
  };
  const std::vector<Pripad> pripady = {
      {.nazov = "the rule does not block", .blokovat = false},
      {.nazov = "no blocker", .blokovac = false},
      {.nazov = "confirmed for another address", .tiesnoveHost = "https://stara.firma.sk:5001", .logTiesnove = true},
      {.nazov = "never confirmed", .tiesnovePotvrdene = "", .logTiesnove = true},
      {.nazov = "a PBX that cannot block", .pbx = "freepbx", .tiesnoveHost = "", .logTiesnove = true},
      {.nazov = "an exception of another rule names the extension", .vynimkaExt = "101"},
  };
  for (const auto& p : pripady) {
    FraudStore s;
    Config cfg = BlokujucaKonfiguracia(s);
    cfg.PBXType = p.pbx;
    cfg.Bezpecnost.TiesnoveHost = p.tiesnoveHost;
    cfg.Bezpecnost.TiesnovePotvrdene = p.tiesnovePotvrdene;
    TestovaciStrazca g(*s, cfg, nullptr, nullptr);
    auto b = std::make_shared<FalosnyBlokovac>();
    if (p.blokovac) g.NastavBlokovac(b);
    if (!p.vynimkaExt.empty()) {
      ASSERT_TRUE(PridajVynimku(
          *s, FraudVynimka{.Pravidlo = "P2", .Ext = p.vynimkaExt, .Prefix = "00421", .Vytvorene = Teraz()}));
    }
    ZachytenyLog log;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(g.Krok(Pravidlo("P5", p.blokovat), HovoryKlapiek({"101"}), Teraz().PridajSekundy(60 * i))) << p.nazov;
    }
    EXPECT_TRUE(b->volania.empty()) << p.nazov;
    EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_blokovania"), "0") << p.nazov;
    EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM audit"), "0") << p.nazov;
    EXPECT_EQ(log.Pocet("Bezpecnost: pravidlo P5 ma zapnute blokovanie, ale tiesnove cisla nie su potvrdene pre tuto "
                        "ustrednu - klapky sa neblokuju\n"),
              p.logTiesnove ? 2 : 0)
        << p.nazov;
  }
}

TEST(Blocking, TheCapOfTwoStandingBlocksIsAllOrNothingAndEscalatesOnce) {
  struct Pripad {
    const char* nazov;
    std::vector<std::string> stojace;
    std::vector<std::string> klapky;
    bool blokuje;
  };
  const std::vector<Pripad> pripady = {
      {"none standing, three candidates", {}, {"101", "102", "103"}, false},
      {"one standing, two candidates", {"201"}, {"101", "102"}, false},
      {"one standing, one candidate", {"201"}, {"101"}, true},
      {"none standing, two candidates", {}, {"101", "102"}, true},
  };
  for (const auto& p : pripady) {
    ProstredieStraze pr(BlokujucaKonfiguracia);
    ASSERT_GT(pr.server.port(), 0);
    TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
    auto b = std::make_shared<FalosnyBlokovac>();
    g.NastavBlokovac(b);
    for (const auto& e : p.stojace) StojaciBlok(pr.s, e);
    ZachytenyLog log;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek(p.klapky), Teraz().PridajSekundy(60 * i))) << p.nazov;
    }
    const auto spravy = Prijate(pr.server);
    const std::string nove = pr.s.Hodnota("SELECT COUNT(*) FROM fraud_blokovania WHERE incident_id = 1");
    if (p.blokuje) {
      EXPECT_EQ(nove, std::to_string(p.klapky.size())) << p.nazov;
      EXPECT_EQ(spravy.size(), 1u) << p.nazov;  // the alert alone
      continue;
    }
    EXPECT_EQ(nove, "0") << p.nazov;
    EXPECT_TRUE(b->volania.empty()) << p.nazov;
    const std::string kandidati = Spoj(p.klapky, ",");
    EXPECT_EQ(log.Pocet(fmt::format("Bezpecnost: incident 1 (P5) by zablokoval {} klapiek (aktivnych {}, strop 2) - "
                                    "NEBLOKUJE sa, odchadza eskalacia\n",
                                    p.klapky.size(), p.stojace.size())),
              3)
        << p.nazov;
    EXPECT_EQ(Audit(pr.s),
              fmt::format("brevlin: bezpecnost: strop blokovani: incident 1 (P5) chcel zablokovat klapky {}, "
                          "aktivnych {}, strop 2 - NEZABLOKOVANE, eskalacia e-mailom",
                          kandidati, p.stojace.size()))
        << p.nazov;
    ASSERT_EQ(spravy.size(), 2u) << p.nazov;  // the escalation, then the alert
    EXPECT_TRUE(
        ZacinaNa(spravy[0].predmet, "[Brevlin] HIGHEST PRIORITY – mass detection, extensions were NOT blocked: "))
        << spravy[0].predmet;
    EXPECT_TRUE(log.Obsahuje("Bezpecnost: eskalacia (strop) pre incident 1 odoslana (1 prijemcov)\n")) << p.nazov;
  }
}

TEST(Blocking, TheEscalationMailsAreWrittenLineByLineWithAMaskedSummary) {
  ProstredieStraze pr(BlokujucaKonfiguracia);
  ASSERT_GT(pr.server.port(), 0);
  pr.cfg.Bezpecnost.KontaktServis = "servis@pbx.sk";
  pr.cfg.Sukromie.MaskovatCislic = 4;
  pr.cfg.Sukromie.MaskovatVsetkym = true;
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  auto b = std::make_shared<FalosnyBlokovac>();
  g.NastavBlokovac(b);
  auto hovory = HovoryKlapiek({"101", "102", "103"});
  ASSERT_TRUE(g.Krok(Pravidlo("P6", true), hovory, Teraz(), "0037167001234"));
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 2u);
  EXPECT_EQ(spravy[0].predmet,
            "[Brevlin] HIGHEST PRIORITY – mass detection, extensions were NOT blocked: calls: 3, "
            "003716700xxxx, extensions: 101, 102, 103");
  const std::string odkaz = "http://localhost:8088/?from=2026-03-10&to=2026-03-10&dir=out";
  EXPECT_EQ(spravy[0].text,
            Spoj({"Hello,", "", T("en", "fraud.blok.mail.strop_telo", "2"), "",
                  "Rule: A series of short calls to the same foreign number", "Extensions: 101, 102, 103", "",
                  "PBX service: servis@pbx.sk", "", "Details in Brevlin: " + odkaz, "",
                  "This message was sent automatically by Brevlin."},
                 "\r\n"));

  // A failure on a 3CX connection: its own body text and the PBX's error.
  FraudStore s2;
  Config cfg2 = BlokujucaKonfiguracia(s2);
  PoslatNa(cfg2, pr.server.port());
  TestovaciStrazca g2(*s2, cfg2, nullptr, nullptr);
  auto b2 = std::make_shared<FalosnyBlokovac>();
  b2->chybaBlokovania = "HTTP 503";
  g2.NastavBlokovac(b2);
  ASSERT_TRUE(g2.Krok(Pravidlo("P5", true), HovoryKlapiek({"101"}), Teraz()));
  spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 4u);
  EXPECT_EQ(spravy[2].predmet,
            "[Brevlin] HIGHEST PRIORITY – the incident continues and the extension could not be blocked: calls: 1, "
            "extensions: 101");
  EXPECT_EQ(spravy[2].text,
            Spoj({"Hello,", "", T("en", "fraud.blok.mail.zlyhanie_telo.3cx"), "", "PBX error: HTTP 503", "",
                  "Rule: One extension makes unusually many outgoing calls", "Extensions: 101", "",
                  "Details in Brevlin: " + odkaz + "&ext=101", "", "This message was sent automatically by Brevlin."},
                 "\r\n"));
}

TEST(Blocking, AFailedBlockEscalatesOnceAndIsTriedAgainAtTheNextPass) {
  struct Pripad {
    const char* nazov;
    bool stav, blok, zaznam;
    std::string logChyby;
    std::vector<std::string> volania;   // of the first pass
    std::vector<std::string> volania2;  // of the second
    int chyb2;                          // the error line after both passes
  };
  const std::vector<Pripad> pripady = {
      {"reading the state",
       true,
       false,
       false,
       "Bezpecnost: stav klapky 101 sa nepodarilo precitat, blokovanie zlyhalo: PBX neodpoveda",
       {"stav 101"},
       {"stav 101"},
       2},
      {"blocking",
       false,
       true,
       false,
       "Bezpecnost: klapku 101 sa nepodarilo zablokovat: PBX neodpoveda",
       {"stav 101", "blok 41"},
       {"stav 101", "blok 41"},
       2},
      // The block stays; the next pass finds 101 off and goes on to 102.
      {"writing the record",
       false,
       false,
       true,
       "Bezpecnost: klapka 101 je ZABLOKOVANA, ale zaznam sa nepodarilo zapisat: ",
       {"stav 101", "blok 41"},
       {"stav 101", "stav 102", "blok 42"},
       1},
  };
  for (const auto& p : pripady) {
    ProstredieStraze pr(BlokujucaKonfiguracia);
    ASSERT_GT(pr.server.port(), 0);
    TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
    auto b = std::make_shared<FalosnyBlokovac>();
    b->klapky["101"] = {41, false};
    b->klapky["102"] = {42, false};
    if (p.stav) b->chybaStavu = "PBX neodpoveda";
    if (p.blok) b->chybaBlokovania = "PBX neodpoveda";
    if (p.zaznam) {
      pr.s.Sql(
          "CREATE TRIGGER zlyhaj BEFORE INSERT ON fraud_blokovania BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
    }
    g.NastavBlokovac(b);
    ZachytenyLog log;
    ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101", "102"}), Teraz())) << p.nazov;
    // The first failure stops the step: 102 waits for the next pass.
    EXPECT_EQ(b->volania, p.volania) << p.nazov;
    EXPECT_EQ(log.Pocet(p.logChyby), 1) << p.nazov;
    b->volania.clear();
    ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101", "102"}), Teraz().PridajSekundy(60))) << p.nazov;
    EXPECT_EQ(b->volania, p.volania2) << p.nazov;
    EXPECT_EQ(log.Pocet(p.logChyby), p.chyb2) << p.nazov;
    EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM audit"), "1") << p.nazov;
    EXPECT_TRUE(
        ZacinaNa(pr.s.Hodnota("SELECT detail FROM audit"), "klapku 101 sa nepodarilo zablokovat (incident 1): "))
        << p.nazov;
    EXPECT_TRUE(
        KonciNa(pr.s.Hodnota("SELECT detail FROM audit"), " - eskalacia e-mailom, dalsi pokus pri dalsom cykle"))
        << p.nazov;
    auto spravy = Prijate(pr.server);
    ASSERT_EQ(spravy.size(), 2u) << p.nazov;  // one escalation, one alert
    EXPECT_TRUE(ZacinaNa(spravy[0].predmet, "[Brevlin] HIGHEST PRIORITY – the incident continues")) << p.nazov;
  }
}

TEST(Blocking, AnExtensionAlreadyOffIsRecordedNeverTouchedAndCountsTowardTheCap) {
  ProstredieStraze pr(BlokujucaKonfiguracia);
  ASSERT_GT(pr.server.port(), 0);
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  auto b = std::make_shared<FalosnyBlokovac>();
  b->klapky["101"] = {41, true};
  b->klapky["102"] = {42, false};
  g.NastavBlokovac(b);
  ZachytenyLog log;
  ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101", "102"}), Teraz()));
  EXPECT_EQ(b->volania, (std::vector<std::string>{"stav 101", "stav 102", "blok 42"}));
  EXPECT_EQ(Zaznamy(pr.s), "101 41 P5 1 uz_vypnuta 1, 102 42 P5 1 brevlin 1");
  EXPECT_TRUE(
      log.Obsahuje("Bezpecnost: klapka 101 uz mala odchadzajuce vypnute pred incidentom 1 - Brevlin ju "
                   "neblokuje ani neodblokuje\n"));
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM audit"), "1");  // only 102's block
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_NE(spravy[0].text.find("\r\n\r\n" + T("en", "fraud.blok.mail.uz_vypnuta", "101") + "\r\n"), std::string::npos);
  EXPECT_NE(spravy[0].text.find(T("en", "fraud.blok.mail.zablokovane", "102")), std::string::npos);
  // The record of 101 cannot be lifted by the guard.
  auto r = g.Odblokuj(1, "admin", Teraz());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "klapku 101 nezablokoval Brevlin - odblokovat ju moze len spravca ustredne");

  // Another rule's incident of 101 and 103 beside the standing block of 102:
  // 1 + 2 > 2, although 101 would be found off.
  b->volania.clear();
  ASSERT_TRUE(g.Krok(Pravidlo("P4", true), HovoryKlapiek({"101", "103"}), Teraz()));
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_blokovania WHERE incident_id = 2"), "0");
  EXPECT_TRUE(b->volania.empty());
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: incident 2 (P4) by zablokoval 2 klapiek (aktivnych 1, strop 2)"));
}

TEST(Blocking, UnblockingGoesThroughItsStepsInOrder) {
  struct Pripad {
    const char* nazov;
    std::int64_t id;
    bool blokovac = true;
    bool chybaPBX = false;
    bool chybaDB = false;
    std::string chyba = "";
    std::vector<std::string> volania = {};
    bool odblokovany = false;  // record 1 unblocked afterwards
  };
  const std::vector<Pripad> pripady = {
      {.nazov = "unknown record", .id = 99, .chyba = "zaznam o blokovani 99 neexistuje"},
      {.nazov = "off before the incident",
       .id = 2,
       .chyba = "klapku 102 nezablokoval Brevlin - odblokovat ju moze len spravca ustredne"},
      {.nazov = "lifted already", .id = 3},
      {.nazov = "no PBX connection",
       .id = 1,
       .blokovac = false,
       .chyba = "ustredna nie je pripojena - skuste znova o chvilu"},
      {.nazov = "the PBX refuses",
       .id = 1,
       .chybaPBX = true,
       .chyba = "odblokovanie na ustredni zlyhalo: HTTP 500",
       .volania = {"odblok 41"}},
      {.nazov = "the record cannot be written",
       .id = 1,
       .chybaDB = true,
       .chyba = "disk je plny",
       .volania = {"odblok 41"}},
      {.nazov = "lifted", .id = 1, .volania = {"odblok 41"}, .odblokovany = true},
  };
  for (const auto& p : pripady) {
    FraudStore s;
    // Neither the rule nor the emergency confirmation is needed to unblock.
    Config cfg = KonfiguraciaIncidentu(s);
    TestovaciStrazca g(*s, cfg, nullptr, nullptr);
    auto b = std::make_shared<FalosnyBlokovac>();
    b->klapky["101"] = {41, true};
    if (p.chybaPBX) b->chybaOdblokovania = "HTTP 500";
    if (p.blokovac) g.NastavBlokovac(b);
    for (auto [ext, druh] : std::vector<std::pair<std::string, std::string>>{
             {"101", "brevlin"}, {"102", "uz_vypnuta"}, {"103", "brevlin"}}) {
      FraudBlokovanie z{.Ext = ext,
                        .ExtID = ext == "101" ? 41 : 43,
                        .Pravidlo = "P5",
                        .IncidentID = 5,
                        .Druh = druh,
                        .Zablokovane = Teraz().PridajDni(-1)};
      ASSERT_TRUE(ZapisBlokovanie(*s, z));
    }
    ASSERT_TRUE(OdblokujBlokovanie(*s, 3, "uctovnik", Teraz().PridajSekundy(-60)));
    if (p.chybaDB) {
      s.Sql("CREATE TRIGGER zlyhaj BEFORE UPDATE ON fraud_blokovania BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
    }
    ZachytenyLog log;
    auto r = g.Odblokuj(p.id, "spravca \"IT\"", Teraz());
    if (p.chyba.empty()) {
      EXPECT_TRUE(r) << p.nazov << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << p.nazov;
      EXPECT_NE(r.error().text().find(p.chyba), std::string::npos) << p.nazov << ": " << r.error().text();
    }
    if (p.chybaPBX) {
      ASSERT_NE(r.error().pricina(), nullptr) << p.nazov;
      EXPECT_EQ(r.error().pricina()->text(), "HTTP 500") << p.nazov;
    }
    EXPECT_EQ(b->volania, p.volania) << p.nazov;
    EXPECT_EQ(s.Hodnota("SELECT odblokovane IS NOT NULL FROM fraud_blokovania WHERE id = 1"), p.odblokovany ? "1" : "0")
        << p.nazov;
    if (p.odblokovany) {
      EXPECT_EQ(s.Hodnota("SELECT odblokoval FROM fraud_blokovania WHERE id = 1"), "spravca \"IT\"");
      EXPECT_EQ(Audit(s),
                "spravca \"IT\": bezpecnost: klapka 101 odblokovana rucne (incident 5): odchadzajuce hovory "
                "znova zapnute na ustredni");
      EXPECT_TRUE(log.Obsahuje("Bezpecnost: klapka 101 ODBLOKOVANA (incident 5), vykonal \"spravca \\\"IT\\\"\"\n"));
    } else {
      EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM audit"), "0") << p.nazov;
    }
  }
}

TEST(Blocking, AnAuditRowThatCannotBeWrittenIsLoggedAndTheBlockStands) {
  FraudStore s;
  TestovaciStrazca g(*s, BlokujucaKonfiguracia(s), nullptr, nullptr);
  auto b = std::make_shared<FalosnyBlokovac>();
  b->klapky["101"] = {41, false};
  g.NastavBlokovac(b);
  s.Sql("CREATE TRIGGER zlyhaj BEFORE INSERT ON audit BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
  ZachytenyLog log;
  ASSERT_TRUE(g.Krok(Pravidlo("P5", true), HovoryKlapiek({"101"}), Teraz()));
  EXPECT_EQ(Zaznamy(s), "101 41 P5 1 brevlin 1");
  EXPECT_TRUE(
      log.Obsahuje("UPOZORNENIE: udalost blokovania sa nepodarila zapisat do auditu (klapka 101 zablokovana "
                   "(pravidlo P5, incident 1): odchadzajuce hovory vypnute na ustredni): "));
}

TEST(Blocking, TheEmergencyConfirmationHoldsOnlyForTheHostItWasGivenFor) {
  struct Pripad {
    std::string potvrdene, host, pre;
    bool plati;
  };
  for (const auto& p : std::vector<Pripad>{{"2026-03-01", "pbx", "pbx", true},
                                           {"", "pbx", "pbx", false},
                                           {"2026-03-01", "pbx", "pbx2", false},
                                           {"2026-03-01", "", "", false}}) {
    BezpecnostConfig b{.TiesnovePotvrdene = p.potvrdene, .TiesnoveHost = p.host};
    EXPECT_EQ(b.TiesnovePotvrdenePlati(p.pre), p.plati) << p.potvrdene << " " << p.host << " " << p.pre;
  }
  Config cfg = defaultConfig();
  cfg.ThreeCX.URL = "https://3cx";
  cfg.Yeastar.Host = "10.0.0.5";
  for (auto [typ, host] : std::vector<std::pair<std::string, std::string>>{{"3cx", "https://3cx"},
                                                                           {"threecx", "https://3cx"},
                                                                           {"yeastar", "10.0.0.5"},
                                                                           {"3cx-cdr", ""},
                                                                           {"freepbx", ""}}) {
    cfg.PBXType = typ;
    EXPECT_EQ(hostBlokovania(cfg), host) << typ;
    EXPECT_EQ(blokovaniePodporovane(cfg), !host.empty()) << typ;
  }
}

}  // namespace
