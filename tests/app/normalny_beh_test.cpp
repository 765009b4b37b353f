// The normal run's phases, each on its own: what it logs, what it makes and
// the fatal error it gives.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "app/start.h"
#include "app/straz.h"
#include "base/cesty.h"
#include "billing/smtp_pomocky.h"
#include "billing/sprava_pomocky.h"
#include "billing/zostavy.h"
#include "core/cesty.h"
#include "core/config.h"
#include "core/priecinky.h"
#include "core/secret.h"
#include "core/udalost.h"
#include "core/zber_pomocky.h"
#include "hovor.h"
#include "pomocky.h"
#include "security/fraud.h"
#include "security/fraud_store.h"
#include "security/sukromie.h"
#include "web/web.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;
using brevlin::test::ZachytenyLog;

namespace {

bool ObsahujeRiadok(const std::vector<std::string>& riadky, const std::string& kus) {
  for (const auto& r : riadky) {
    if (r.find(kus) != std::string::npos) return true;
  }
  return false;
}

// A push collector with nothing to give that counts its stop and close in
// counters of the test's own: the loop closes it only once nobody else holds it.
struct Stopy {
  std::atomic<int> zastaveny{0};
  std::atomic<int> zatvoreny{0};
};
class SledovanyKolektor : public Collector, public zatvoritelny, public PushKolektor {
public:
  explicit SledovanyKolektor(std::shared_ptr<Stopy> s) : s_(std::move(s)) {}
  Vysledok<std::vector<Call>> Fetch(const Cas&) override { return std::vector<Call>{}; }
  std::string Name() const override { return "Skusobna ustredna"; }
  Hotovo Close() override {
    ++s_->zatvoreny;
    return {};
  }
  void ZastavPrijem() override { ++s_->zastaveny; }

private:
  std::shared_ptr<Stopy> s_;
};

}  // namespace

TEST(NormalnyBeh, TheBannerGivesTheBuildDateOrWarnsOfADevelopmentBuild) {
  struct Pripad {
    std::string datum;
    std::string riadok;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"2026-03-05", "Verzia zostavena: 2026-03-05"},
           {"", "POZOR: vyvojovy build bez datumu zostavenia."},
           {"2026-13-45", "POZOR: vyvojovy build bez datumu zostavenia."},
           {"2026-03-05x", "POZOR: vyvojovy build bez datumu zostavenia."},
       }) {
    ZachytenyLog log;
    ZalogujHlavicku(p.datum);
    auto r = log.Riadky();
    ASSERT_EQ(r.size(), 2u) << p.datum;
    EXPECT_EQ(r[0], std::string("Brevlin v") + kVerzia + " - rozuctovanie telefonnych hovorov");
    EXPECT_EQ(r[1].rfind(p.riadok, 0), 0u) << p.datum << ": " << r[1];
  }
}

TEST(NormalnyBeh, ASetAsideTZIsWarnedOf) {
  ZachytenyLog log;
  ZalogujIgnorovaneTZ(std::nullopt);
  EXPECT_TRUE(log.Riadky().empty());
  ZalogujIgnorovaneTZ("Europe/Bratislava");
  EXPECT_EQ(log.Riadky(), std::vector<std::string>{
                              "UPOZORNENIE: premennu prostredia TZ=\"Europe/Bratislava\" Windows nevie precitat (cita "
                              "len tvar ako CET-1CEST) - miestne casy sa beru podla casoveho pasma systemu."});
}

TEST(NormalnyBeh, TheStartUpConfigurationComesWithItsDataFolderOrItsFatalError) {
  struct Pripad {
    std::string nazov;
    std::string obsah;       // empty: the configuration written by the test
    bool dataSubor = false;  // the data folder's place is taken by a file
    std::string chyba;       // the error's beginning; empty: success
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"a valid file", "", false, ""},
           {"broken JSON", "{\"data_dir\": ", false, "Chyba konfiguracie: "},
           {"a data folder that cannot be made", "", true, "do datovy priecinok sa neda zapisat"},
       }) {
    DocasnyPriecinok dir;
    Config cfg = defaultConfig();
    cfg.DataDir = dir / "data";
    cfg.Pricelist = "";
    std::string cesta = dir / "config.json";
    ASSERT_TRUE(ulozConfig(cesta, cfg));
    if (!p.obsah.empty()) test::Zapis(cesta, p.obsah);
    if (p.dataSubor) test::Zapis(dir / "data", "subor");

    auto r = NacitajKonfiguraciuBehu(cesta);
    if (p.chyba.empty()) {
      ASSERT_TRUE(r) << p.nazov << ": " << r.error().text();
      EXPECT_EQ(r->DataDir, dir / "data") << p.nazov;
      struct stat st {};
      EXPECT_TRUE(::stat((dir / "data").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << p.nazov;
    } else {
      ASSERT_FALSE(r) << p.nazov;
      EXPECT_EQ(r.error().text().rfind(p.chyba, 0), 0u) << p.nazov << ": " << r.error().text();
    }
  }
}

TEST(NormalnyBeh, AConfigurationThatHoldsASecretIsTheOwnersAloneFromTheStart) {
  auto chranene = EncryptSecret("tajne");
  ASSERT_TRUE(chranene) << chranene.error().text();
  struct Pripad {
    std::string nazov;
    std::function<void(Config&)> tajomstvo;
    unsigned pred, po;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"no secret stays as the user made it", [](Config&) {}, 0644, 0644},
           {"a readable mail password", [](Config& c) { c.SMTP.Password = "citatelne"; }, 0644, 0600},
           {"a readable PBX password", [](Config& c) { c.FreePBX.Password = "citatelne"; }, 0664, 0600},
           {"a protected client secret", [&](Config& c) { c.Yeastar.ClientSecret = *chranene; }, 0640, 0600},
           {"the web password's hash", [](Config& c) { c.AdminPass = "pbkdf2-sha256:1:YWJj:ZGVm"; }, 0604, 0600},
           {"one the owner made narrower", [](Config& c) { c.SMTP.Password = "citatelne"; }, 0400, 0400},
       }) {
    DocasnyPriecinok dir;
    Config cfg = defaultConfig();
    cfg.DataDir = dir / "data";
    cfg.Pricelist = "";
    p.tajomstvo(cfg);
    std::string cesta = dir / "config.json";
    // Written by hand: as the user's editor leaves it.
    test::Zapis(cesta, KodujConfig(cfg));
    ASSERT_EQ(::chmod(cesta.c_str(), p.pred), 0);
    auto r = NacitajKonfiguraciuBehu(cesta);
    ASSERT_TRUE(r) << p.nazov << ": " << r.error().text();
    struct stat st {};
    ASSERT_EQ(::stat(cesta.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, p.po) << p.nazov;
  }
}

TEST(NormalnyBeh, ThePbxPasswordIsDecryptedInMemoryAndReadablePasswordsAreWarnedOf) {
  auto sifra = EncryptSecret("tajne");
  ASSERT_TRUE(sifra) << sifra.error().text();
  std::string poskodena = sifra->substr(0, sifra->size() - 8);
  const std::string varovanieUstredne = "UPOZORNENIE: heslo k ustredni je v /cfg/config.json v citatelnej podobe";
  const std::string varovaniePosty = "UPOZORNENIE: heslo k postovemu serveru je v /cfg/config.json v citatelnej podobe";
  struct Pripad {
    std::string nazov;
    std::string ustredna, posta;
    std::string ustrednaPo;  // the PBX password afterwards
    std::string chyba;       // the error's beginning; empty: success
    std::vector<std::string> varovania;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"no passwords", "", "", "", "", {}},
           {"both protected", *sifra, *sifra, "tajne", "", {}},
           {"both readable", "heslo1", "heslo2", "heslo1", "", {varovanieUstredne, varovaniePosty}},
           {"a damaged protected PBX password", poskodena, "", poskodena, "Chyba hesla k ustredni: ", {}},
       }) {
    ZachytenyLog log;
    Config cfg = defaultConfig();
    cfg.FreePBX.Password = p.ustredna;
    cfg.SMTP.Password = p.posta;
    auto r = OdomkniHesla("/cfg/config.json", cfg);
    if (p.chyba.empty()) {
      ASSERT_TRUE(r) << p.nazov << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << p.nazov;
      EXPECT_EQ(r.error().text().rfind(p.chyba, 0), 0u) << p.nazov << ": " << r.error().text();
    }
    EXPECT_EQ(cfg.FreePBX.Password, p.ustrednaPo) << p.nazov;
    // The mail password is decrypted only to send.
    EXPECT_EQ(cfg.SMTP.Password, p.posta) << p.nazov;
    auto riadky = log.Riadky();
    ASSERT_EQ(riadky.size(), p.varovania.size()) << p.nazov;
    for (std::size_t i = 0; i < riadky.size(); ++i) {
      EXPECT_EQ(riadky[i].rfind(p.varovania[i], 0), 0u) << p.nazov << ": " << riadky[i];
    }
  }
}

namespace {

struct NormalnyBehObjekty : ::testing::Test {
  void SetUp() override {
    cfg = defaultConfig();
    cfg.DataDir = dir / "data";
    cfg.Pricelist = dir / "cennik.csv";
    cfg.PBXType = "smdr";
    ASSERT_TRUE(PripravDatovyPriecinok(cfg, dir / "ziadne-vzory"));
    Cennik("cennik.csv", "09;Mobil;;0;0.10;60;60\n0;Pevna;;0;0.05;60;60\n");
  }
  // A price list in the test's folder.
  void Cennik(const std::string& meno, const std::string& pravidla) {
    test::Zapis(dir / meno,
                "prefix;nazov;operator;cena_za_minutu;poplatok_za_hovor;prvy_interval;dalsi_interval\n" + pravidla);
  }

  DocasnyPriecinok dir;
  Config cfg;
};

// Whether the store has the table (the fraud guard's come with the store's schema).
bool MaTabulku(Store& store, const std::string& tabulka) {
  return store.Pouzi([&](Spojenie& db) {
    auto n = db.Cislo("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {tabulka});
    return n && *n == 1;
  });
}

}  // namespace

TEST_F(NormalnyBehObjekty, TheSharedObjectsAreMadeAndTheirSetUpLogged) {
  Cennik("o2.csv", "09;Mobil O2;;0;0.20;60;60\n");
  cfg.Trunks["Orange"] = TrunkConfig{};
  cfg.Trunks["Orange"].Operator = "Orange SK";
  cfg.Trunks["O2"] = TrunkConfig{};
  cfg.Trunks["O2"].Operator = "O2";
  cfg.Trunks["O2"].Pricelist = dir / "o2.csv";
  cfg.Sukromie.MaskovatCislic = 3;
  cfg.Sukromie.LinkyPomoci = {"116", "0800"};
  ZachytenyLog log;
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  ASSERT_NE(o->store, nullptr);
  EXPECT_TRUE(MaTabulku(*o->store, "fraud_incidenty"));
  EXPECT_NE(o->cennik.novyRating, nullptr);
  EXPECT_EQ(o->cennik.meno, "cennik");
  EXPECT_NE(o->names, nullptr);
  ASSERT_NE(o->sukromie, nullptr);
  EXPECT_EQ(o->sukromie->Nastavenie().LinkyPomoci, cfg.Sukromie.LinkyPomoci);
  // The rating prices by each trunk's own list, else by the default one.
  ASSERT_NE(o->rating, nullptr);
  EXPECT_DOUBLE_EQ(o->rating->Rate("O2", "0903123456", 60).Cost, 0.20);
  EXPECT_DOUBLE_EQ(o->rating->Rate("Orange", "0903123456", 60).Cost, 0.10);
  EXPECT_EQ(o->rating->Rate("Orange", "0903123456", 60).Operator, "Orange SK");
  ASSERT_NE(o->strazca, nullptr);
  auto* strazca = dynamic_cast<StrazcaPodvodov*>(o->strazca.get());
  ASSERT_NE(strazca, nullptr);
  EXPECT_TRUE(strazca->Zapnuta());
  EXPECT_GT(o->strazca->PocetRizikovych(), 0);
  auto r = log.Riadky();
  for (const std::string& riadok : {
           std::string("Cennik nacitany: cennik (2 poloziek)"),
           "Linka O2: operator \"O2\", cennik " + dir / "o2.csv",
           "Linka Orange: operator \"Orange SK\", cennik " + dir / "cennik.csv",
           std::string("Ochrana sukromia: maskuje sa poslednych 3 cislic (vsetkym klapkam: false)"),
           std::string("Ochrana sukromia: 2 predvolieb liniek pomoci - hovory na ne sa neuchovavaju"),
           fmt::format("Ochrana pred zneuzitim ustredne: zapnuta, rizikovych predvolieb {} ({})",
                       o->strazca->PocetRizikovych(), o->strazca->ZdrojRizikovych()),
       }) {
    EXPECT_TRUE(ObsahujeRiadok(r, riadok)) << riadok;
  }
  EXPECT_FALSE(ObsahujeRiadok(r, "ziadne linky nie su nastavene"));
}

TEST_F(NormalnyBehObjekty, TheGuardOfTheStartAndOfEveryReloadMasksItsMailsByTheLiveSettings) {
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  auto tvorba = TvorbaStrazcuBehu(o->sukromie, o->postaStrazcu);
  std::vector<std::shared_ptr<StrazcaPodvodov>> strazcovia = {
      std::dynamic_pointer_cast<StrazcaPodvodov>(o->strazca),
      std::dynamic_pointer_cast<StrazcaPodvodov>(tvorba(*o->store, cfg, o->names, o->rating)),
  };
  FraudIncident inc;
  inc.Pravidlo = "P6";
  inc.Klapky = "204";
  inc.Hovorov = 3;
  inc.Popis = "0212345678";
  for (const auto& s : strazcovia) ASSERT_NE(s, nullptr);
  EXPECT_NE(strazcovia[0]->sprava(inc, {}, druhSpravy::spravaKoniec).first.find("0212345678"), std::string::npos);
  // What the privacy route does on a change: the shared settings, live.
  o->sukromie->Nastav({3, true, {}});
  for (const auto& s : strazcovia) {
    auto [predmet, telo] = s->sprava(inc, {}, druhSpravy::spravaKoniec);
    EXPECT_NE(predmet.find("0212345xxx"), std::string::npos) << predmet;
    EXPECT_EQ(telo.find("0212345678"), std::string::npos) << telo;
  }
}

TEST_F(NormalnyBehObjekty, TheGuardsMailsGoThroughTheMailServerOfTheNewestGuard) {
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  test::Certifikat cert;
  test::TestovaciSMTPServer server({.mod = "plain"}, cert);
  ASSERT_GT(server.port(), 0);
  // A reload whose configuration names a mail server the start had not.
  Config novy = cfg;
  novy.SMTP.Host = "127.0.0.1";
  novy.SMTP.Port = server.port();
  novy.SMTP.Zabezpecenie = "none";
  novy.SMTP.From = "brevlin@firma.sk";
  ASSERT_NE(TvorbaStrazcuBehu(o->sukromie, o->postaStrazcu)(*o->store, novy, o->names, o->rating), nullptr);
  auto r = o->postaStrazcu->posli()({"bezpecnost@firma.sk"}, "Predmet", "Telo", {});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(test::Druhu(server.Udalosti(), "sprava").size(), 1u);
}

TEST_F(NormalnyBehObjekty, TheStoreAndItsJournalAreTheOwnersAlone) {
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  std::vector<Call> hovory = {test::Hovor({.uid = "a"})};
  ASSERT_EQ(o->store->InsertCalls(hovory).hodnota.vlozenych, 1);
  for (const char* c : {"data", "data/brevlin.db", "data/brevlin.db-wal", "data/brevlin.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / c).c_str(), &st), 0) << c;
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << c;
  }
}

TEST_F(NormalnyBehObjekty, WithoutTrunksOrAGuardTheRunSaysSo) {
  cfg.Bezpecnost.Vypnute = true;
  ZachytenyLog log;
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  auto r = log.Riadky();
  EXPECT_TRUE(
      ObsahujeRiadok(r, "UPOZORNENIE: ziadne linky nie su nastavene - vsetko sa tarifikuje predvolenym cennikom."));
  EXPECT_TRUE(ObsahujeRiadok(r, "UPOZORNENIE: ochrana pred zneuzitim ustredne je v konfiguracii VYPNUTA"));
  EXPECT_FALSE(ObsahujeRiadok(r, "Ochrana sukromia"));
  EXPECT_FALSE(ObsahujeRiadok(r, "Ochrana pred zneuzitim ustredne: zapnuta"));
  // The guard is there all the same: the web turns it on without a restart.
  auto* strazca = dynamic_cast<StrazcaPodvodov*>(o->strazca.get());
  ASSERT_NE(strazca, nullptr);
  EXPECT_FALSE(strazca->Zapnuta());
}

TEST_F(NormalnyBehObjekty, ADefaultPriceListThatCannotBeReadLeavesTheCallsUnpriced) {
  struct Pripad {
    std::string nazov;
    std::string cennik;  // the default price list's path
    std::string riadok;  // the log line's beginning
    std::string meno;    // the name the web shows
    double cena;         // of a mobile call
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"a readable list", dir / "cennik.csv", "Cennik nacitany: cennik (2 poloziek)", "cennik", 0.10},
           {"a missing list", dir / "ziadny.csv", "UPOZORNENIE: cennik sa nepodarilo nacitat (", "", 0},
       }) {
    Config c = cfg;
    c.Pricelist = p.cennik;
    c.DataDir = dir / ("data-" + p.meno);
    ASSERT_TRUE(VytvorPriecinky(c.DataDir));
    ZachytenyLog log;
    auto o = VytvorObjektyBehu(c);
    ASSERT_TRUE(o) << p.nazov << ": " << o.error().text();
    auto r = log.Riadky();
    ASSERT_FALSE(r.empty()) << p.nazov;
    EXPECT_TRUE(r[0].starts_with(p.riadok)) << p.nazov << ": " << r[0];
    EXPECT_EQ(o->cennik.meno, p.meno) << p.nazov;
    // The pages are told why, with the file's name.
    EXPECT_EQ(o->cennik.chyba.has_value(), p.meno.empty()) << p.nazov;
    if (o->cennik.chyba) {
      EXPECT_NE(o->cennik.chyba->text().find("ziadny.csv"), std::string::npos) << o->cennik.chyba->text();
    }
    ASSERT_NE(o->rating, nullptr) << p.nazov;
    EXPECT_DOUBLE_EQ(o->rating->Rate("", "0903123456", 60).Cost, p.cena) << p.nazov;
    // A reload builds its rating over the list read at start, not again from the file.
    Cennik("cennik.csv", "09;Mobil;;0;9.99;60;60\n");
    auto znova = o->cennik.novyRating(c);
    ASSERT_TRUE(znova) << p.nazov << ": " << znova.error().text();
    EXPECT_DOUBLE_EQ((*znova)->Rate("", "0903123456", 60).Cost, p.cena) << p.nazov;
    Cennik("cennik.csv", "09;Mobil;;0;0.10;60;60\n0;Pevna;;0;0.05;60;60\n");
  }
}

TEST_F(NormalnyBehObjekty, AStoreOrTrunkPriceListThatFailsIsTheRunsFatalError) {
  struct Pripad {
    std::string nazov;
    bool zlaLinka = false;
    bool databazaPriecinok = false;  // brevlin.db's place is taken by a folder
    std::string chyba;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"a trunk's price list", true, false, "Chyba cennikov pre linky: linka Zla: cennik " + dir / "chyba.csv"},
           {"the store", false, true, "Chyba databazy: "},
       }) {
    Config c = cfg;
    c.DataDir = dir / ("data-" + std::to_string(p.zlaLinka));
    ASSERT_TRUE(VytvorPriecinky(c.DataDir));
    if (p.zlaLinka) {
      c.Trunks["Zla"] = TrunkConfig{};
      c.Trunks["Zla"].Pricelist = dir / "chyba.csv";
    }
    if (p.databazaPriecinok) {
      ASSERT_TRUE(VytvorPriecinky(SpojCesty(c.DataDir, "brevlin.db")));
    }
    auto o = VytvorObjektyBehu(c);
    ASSERT_FALSE(o) << p.nazov;
    EXPECT_EQ(o.error().text().rfind(p.chyba, 0), 0u) << p.nazov << ": " << o.error().text();
  }
}

TEST_F(NormalnyBehObjekty, TheTasksRunUntilADeliberateStopThatClosesTheStoreAndLeavesTheMarker) {
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();

  auto stopy = std::make_shared<Stopy>();
  std::optional<ZdrojeZostav> zostavy;
  std::atomic<bool> planovacZastaveny{false};
  // The web server runs on a task nobody waits for: what it got is handed
  // over with an event of its own.
  struct Web {
    Udalost spusteny;
    WebObjekty w;
  };
  auto web = std::make_shared<Web>();
  ZamenitelneKroky k;
  k.kolektor = [&](const Config&, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    return std::shared_ptr<Collector>(std::make_shared<SledovanyKolektor>(stopy));
  };
  k.planovacZostav = [&](ZdrojeZostav z) {
    zostavy = std::move(z);
    return std::jthread([&](std::stop_token stop) {
      Udalost nikdy;
      (void)nikdy.Cakaj(stop);
      planovacZastaveny = true;
    });
  };
  k.web = [web](const WebObjekty& w) -> Vysledok<std::function<Hotovo()>> {
    web->w = w;
    return std::function<Hotovo()>([web] {
      web->spusteny.Oznam();
      return Hotovo{};
    });
  };
  ZrusZnackuZastavenia(cfg.DataDir);

  auto spustene = SpustiUlohy(dir / "config.json", cfg, *o, k);
  ASSERT_TRUE(spustene) << spustene.error().text();
  auto& ulohy = *spustene;
  ASSERT_TRUE(zostavy);
  EXPECT_EQ(zostavy->store, o->store.get());
  EXPECT_EQ(zostavy->names, o->names);
  EXPECT_TRUE(zostavy->sukromie);
  ASSERT_NE(zostavy->prvyCyklus, nullptr);
  // The first cycle's import reaches the report scheduler.
  ASSERT_TRUE(zostavy->prvyCyklus->Cakaj());
  EXPECT_FALSE(planovacZastaveny);
  EXPECT_FALSE(ZastaveneRucne(cfg.DataDir));

  // The web server shares the start-up's objects: the privacy settings with
  // the import, the mail status and the resale settings with the scheduler.
  ASSERT_TRUE(web->spusteny.Cakaj());
  const WebObjekty& w = web->w;
  EXPECT_EQ(w.cfgPath, dir / "config.json");
  EXPECT_EQ(w.store, o->store.get());
  EXPECT_EQ(w.names, o->names);
  EXPECT_EQ(w.sukromie, o->sukromie);
  EXPECT_EQ(w.cennik, "cennik");
  ASSERT_NE(w.posta, nullptr);
  EXPECT_EQ(w.posta, zostavy->stav);
  ASSERT_NE(w.predaj, nullptr);
  EXPECT_EQ(w.predaj.get(), zostavy->predaj.get());
  ASSERT_NE(w.drzitel, nullptr);
  EXPECT_NE(w.stav, nullptr);
  EXPECT_NE(w.prenastavenie, nullptr);

  UkonciBeh(*ulohy, *o->store, cfg);
  EXPECT_TRUE(planovacZastaveny);
  EXPECT_EQ(stopy->zastaveny, 1);
  EXPECT_EQ(stopy->zatvoreny, 1);
  EXPECT_TRUE(ZastaveneRucne(cfg.DataDir));
  // The store is closed: it answers no more.
  EXPECT_FALSE(o->store->GetState("posledny"));
}

TEST_F(NormalnyBehObjekty, AWebPortInUseEndsTheStartBeforeAnythingIsCollected) {
  // Another program listens on the web port.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor drzitel(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = drzitel.local_endpoint().port();
  cfg.Listen = fmt::format("127.0.0.1:{}", port);
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();

  int kolektorov = 0, planovacov = 0;
  ZamenitelneKroky k;
  k.kolektor = [&](const Config&, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    ++kolektorov;
    return Zlyhanie("no collector in this test");
  };
  k.planovacZostav = [&](ZdrojeZostav) {
    ++planovacov;
    return std::jthread();
  };
  auto spustene = SpustiUlohy(dir / "config.json", cfg, *o, k);
  ASSERT_FALSE(spustene);
  const std::string& text = spustene.error().text();
  EXPECT_TRUE(text.starts_with(
      fmt::format("Web rozhranie sa nepodarilo spustit: web nemoze pocuvat na {}: bind: ", cfg.Listen)))
      << text;
  EXPECT_NE(text.find(fmt::format("\n\nPort {} uz pouziva iny program", port)), std::string::npos) << text;
  EXPECT_EQ(kolektorov, 0);
  EXPECT_EQ(planovacov, 0);
}

TEST_F(NormalnyBehObjekty, TheEndOfTheWindowsSessionClosesTheStoreWithoutTheStopMarker) {
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  auto stopy = std::make_shared<Stopy>();
  ZamenitelneKroky k;
  k.kolektor = [&](const Config&, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    return std::shared_ptr<Collector>(std::make_shared<SledovanyKolektor>(stopy));
  };
  std::shared_ptr<Udalost> prvyCyklus;
  k.planovacZostav = [&](ZdrojeZostav z) {
    prvyCyklus = z.prvyCyklus;
    return std::jthread();
  };
  k.web = [](const WebObjekty&) -> Vysledok<std::function<Hotovo()>> {
    return std::function<Hotovo()>([] { return Hotovo{}; });
  };
  ZrusZnackuZastavenia(cfg.DataDir);
  auto spustene = SpustiUlohy(dir / "config.json", cfg, *o, k);
  ASSERT_TRUE(spustene) << spustene.error().text();
  ASSERT_NE(prvyCyklus, nullptr);
  ASSERT_TRUE(prvyCyklus->Cakaj());

  UkonciBeh(**spustene, *o->store, cfg, false);
  EXPECT_EQ(stopy->zastaveny, 1);
  EXPECT_FALSE(o->store->GetState("posledny"));
  EXPECT_FALSE(ZastaveneRucne(cfg.DataDir));
}

namespace {

// A collector whose first fetch gives one call to a satellite number, which
// the guard's risky-destination rule reports at once.
class RizikovyKolektor : public Collector {
public:
  Vysledok<std::vector<Call>> Fetch(const Cas&) override {
    if (dane_) return std::vector<Call>{};
    dane_ = true;
    return std::vector<Call>{test::Hovor({.uid = "satelit",
                                          .ext = "101",
                                          .start = Cas::Teraz().PridajSekundy(-300),
                                          .billsec = 60,
                                          .dst = "00881234567"})};
  }
  std::string Name() const override { return "Skusobna ustredna"; }

private:
  bool dane_ = false;
};

}  // namespace

TEST_F(NormalnyBehObjekty, AnAlertToASilentMailServerHoldsNeitherTheCollectionNorTheStop) {
  test::TichySMTPServer tichy;
  ASSERT_GT(tichy.port(), 0);
  cfg.SMTP.Host = "127.0.0.1";
  cfg.SMTP.Port = tichy.port();
  cfg.SMTP.Zabezpecenie = "none";
  cfg.SMTP.From = "brevlin@firma.sk";
  cfg.Bezpecnost.Email = "bezpecnost@firma.sk";
  auto o = VytvorObjektyBehu(cfg);
  ASSERT_TRUE(o) << o.error().text();
  // The guard judges the calls imported since long ago, not only those after its first pass.
  ASSERT_TRUE(o->store->SetState("fraud_od", "2000-01-01T00:00:00Z"));
  ZachytenyLog log;

  std::shared_ptr<Udalost> prvyCyklus;
  ZamenitelneKroky k;
  k.kolektor = [](const Config&, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
    return std::shared_ptr<Collector>(std::make_shared<RizikovyKolektor>());
  };
  k.planovacZostav = [&](ZdrojeZostav z) {
    prvyCyklus = z.prvyCyklus;
    return std::jthread();
  };
  k.web = [](const WebObjekty&) -> Vysledok<std::function<Hotovo()>> {
    return std::function<Hotovo()>([] { return Hotovo{}; });
  };
  auto spustene = SpustiUlohy(dir / "config.json", cfg, *o, k);
  ASSERT_TRUE(spustene) << spustene.error().text();
  auto& ulohy = *spustene;
  ASSERT_NE(prvyCyklus, nullptr);

  // The first cycle, its pass of the guard included, is over while the
  // alert's connection waits for a greeting that never comes.
  ASSERT_TRUE(test::CakajNa([&] { return prvyCyklus->Nastala(); }, "the end of the first cycle"));
  ASSERT_TRUE(tichy.CakajNaSpojenia(1));
  EXPECT_EQ(tichy.Zatvorenych(), 0);
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: NOVY INCIDENT P3"));

  // The stop abandons that dialogue: the alert stays in the outbox, untried.
  UkonciBeh(*ulohy, *o->store, cfg);
  EXPECT_TRUE(tichy.CakajNaZatvorenia(1));
  EXPECT_FALSE(log.Obsahuje("upozornenie pre incident"));
  auto store = OpenStore(CestaDatabazy(cfg), pripravFraudSchemu);
  ASSERT_TRUE(store) << store.error().text();
  auto cakajuce = CakajuceMaily(**store);
  ASSERT_TRUE(cakajuce) << cakajuce.error().text();
  ASSERT_EQ(cakajuce->size(), 1u);
  EXPECT_EQ((*cakajuce)[0].Druh, "upozornenie");
  EXPECT_EQ((*cakajuce)[0].Komu, std::vector<std::string>{"bezpecnost@firma.sk"});
}
