// The normal run's phases, each on its own: what it logs, what it makes and
// the fatal error it gives.

#include <gtest/gtest.h>

#include <stop_token>

#include "app/start.h"
#include "app/straz.h"
#include "base/cesty.h"
#include "core/cesty.h"
#include "core/config.h"
#include "core/priecinky.h"
#include "core/secret.h"
#include "core/zber_pomocky.h"
#include "pomocky.h"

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
    cfg.Pricelist = "cennik.csv";
    cfg.PBXType = "smdr";
    ASSERT_TRUE(PripravDatovyPriecinok(cfg, dir / "ziadne-vzory"));
  }
  // A price-list subsystem whose per-trunk maker fails for trunk "Zla".
  Zapojenie Zapoj() {
    Zapojenie z;
    z.PredvolenyCennik = [](const Config&) -> TvorbaTarifikacie {
      return [](const Config& c) -> Vysledok<std::shared_ptr<const Tarifikacia>> {
        if (c.Trunks.count("Zla") != 0) return Zlyhanie("cennik linky Zla chyba");
        return std::shared_ptr<const Tarifikacia>(std::make_shared<test::SkusobnaTarifikacia>());
      };
    };
    z.NoveSukromie = [](const Config&, std::shared_ptr<const ExtNameStore>) {
      return std::shared_ptr<const TestLinkyPomoci>(
          std::make_shared<test::SkusobneLinky>(std::vector<std::string>{"116"}));
    };
    z.NovyStrazcaPodvodov = [this](Store& s, const Config&, std::shared_ptr<ExtNameStore>,
                                   std::shared_ptr<const Tarifikacia> r) {
      strazcuDostal = &s;
      ratingStrazcu = r;
      return std::shared_ptr<Strazca>(std::make_shared<test::PocitajuciStrazca>());
    };
    return z;
  }

  DocasnyPriecinok dir;
  Config cfg;
  Store* strazcuDostal = nullptr;
  std::shared_ptr<const Tarifikacia> ratingStrazcu;
};

}  // namespace

TEST_F(NormalnyBehObjekty, TheSharedObjectsAreMadeAndTheirSetUpLogged) {
  cfg.Trunks["Orange"] = TrunkConfig{};
  cfg.Trunks["Orange"].Operator = "Orange SK";
  cfg.Trunks["O2"] = TrunkConfig{};
  cfg.Trunks["O2"].Operator = "O2";
  cfg.Trunks["O2"].Pricelist = "o2.csv";
  cfg.Sukromie.MaskovatCislic = 3;
  cfg.Sukromie.LinkyPomoci = {"116", "0800"};
  ZachytenyLog log;
  auto o = VytvorObjektyBehu(cfg, Zapoj());
  ASSERT_TRUE(o) << o.error().text();
  ASSERT_NE(o->store, nullptr);
  EXPECT_EQ(strazcuDostal, o->store.get());
  EXPECT_NE(o->rating, nullptr);
  EXPECT_EQ(ratingStrazcu, o->rating);
  EXPECT_NE(o->novyRating, nullptr);
  EXPECT_NE(o->adresar, nullptr);
  EXPECT_NE(o->sukromie, nullptr);
  EXPECT_NE(o->strazca, nullptr);
  auto r = log.Riadky();
  for (const std::string& riadok : {
           std::string("Linka O2: operator \"O2\", cennik o2.csv"),
           std::string("Linka Orange: operator \"Orange SK\", cennik cennik.csv"),
           std::string("Ochrana sukromia: maskuje sa poslednych 3 cislic (vsetkym klapkam: false)"),
           std::string("Ochrana sukromia: 2 predvolieb liniek pomoci - hovory na ne sa neuchovavaju"),
           std::string("Ochrana pred zneuzitim ustredne: zapnuta, rizikovych predvolieb 0 (ziadny)"),
       }) {
    EXPECT_TRUE(ObsahujeRiadok(r, riadok)) << riadok;
  }
  EXPECT_FALSE(ObsahujeRiadok(r, "ziadne linky nie su nastavene"));
}

TEST_F(NormalnyBehObjekty, WithoutTrunksOrAGuardTheRunSaysSo) {
  cfg.Bezpecnost.Vypnute = true;
  ZachytenyLog log;
  auto o = VytvorObjektyBehu(cfg, Zapoj());
  ASSERT_TRUE(o) << o.error().text();
  auto r = log.Riadky();
  EXPECT_TRUE(
      ObsahujeRiadok(r, "UPOZORNENIE: ziadne linky nie su nastavene - vsetko sa tarifikuje predvolenym cennikom."));
  EXPECT_TRUE(ObsahujeRiadok(r, "UPOZORNENIE: ochrana pred zneuzitim ustredne je v konfiguracii VYPNUTA"));
  EXPECT_FALSE(ObsahujeRiadok(r, "Ochrana sukromia"));

  // Without the optional subsystems only the store and the directory are made.
  auto bez = VytvorObjektyBehu(cfg, Zapojenie{});
  ASSERT_TRUE(bez) << bez.error().text();
  EXPECT_NE(bez->store, nullptr);
  EXPECT_NE(bez->adresar, nullptr);
  EXPECT_EQ(bez->rating, nullptr);
  EXPECT_EQ(bez->novyRating, nullptr);
  EXPECT_EQ(bez->sukromie, nullptr);
  EXPECT_EQ(bez->strazca, nullptr);
}

TEST_F(NormalnyBehObjekty, AStoreOrTrunkPriceListThatFailsIsTheRunsFatalError) {
  struct Pripad {
    std::string nazov;
    bool zlaLinka = false;
    bool databazaPriecinok = false;  // brevlin.db's place is taken by a folder
    std::string chyba;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"a trunk's price list", true, false, "Chyba cennikov pre linky: cennik linky Zla chyba"},
           {"the store", false, true, "Chyba databazy: "},
       }) {
    Config c = cfg;
    c.DataDir = dir / ("data-" + std::to_string(p.zlaLinka));
    ASSERT_TRUE(VytvorPriecinky(c.DataDir));
    if (p.zlaLinka) c.Trunks["Zla"] = TrunkConfig{};
    if (p.databazaPriecinok) {
      ASSERT_TRUE(VytvorPriecinky(SpojCesty(c.DataDir, "brevlin.db")));
    }
    auto o = VytvorObjektyBehu(c, Zapoj());
    ASSERT_FALSE(o) << p.nazov;
    EXPECT_EQ(o.error().text().rfind(p.chyba, 0), 0u) << p.nazov << ": " << o.error().text();
  }
}

TEST_F(NormalnyBehObjekty, TheTasksRunUntilADeliberateStopThatClosesTheStoreAndLeavesTheMarker) {
  auto o = VytvorObjektyBehu(cfg, Zapojenie{});
  ASSERT_TRUE(o) << o.error().text();

  auto stopy = std::make_shared<Stopy>();
  std::shared_ptr<Udalost> prvyCyklus;
  std::atomic<bool> planovacZastaveny{false};
  Zapojenie z;
  z.NewCollector = [&](const Config&) -> Vysledok<std::shared_ptr<Collector>> {
    return std::shared_ptr<Collector>(std::make_shared<SledovanyKolektor>(stopy));
  };
  z.PlanovacZostav = [&](const ObjektyZostav& oz) {
    EXPECT_EQ(oz.store, o->store.get());
    prvyCyklus = oz.prvyCyklus;
    return std::jthread([&](std::stop_token stop) {
      Udalost nikdy;
      (void)nikdy.Cakaj(stop);
      planovacZastaveny = true;
    });
  };
  ZrusZnackuZastavenia(cfg.DataDir);

  auto ulohy = SpustiUlohy(dir / "config.json", cfg, *o, z);
  ASSERT_NE(prvyCyklus, nullptr);
  // The first cycle's import reaches the report scheduler.
  ASSERT_TRUE(prvyCyklus->Cakaj());
  EXPECT_FALSE(planovacZastaveny);
  EXPECT_FALSE(ZastaveneRucne(cfg.DataDir));

  UkonciBeh(*ulohy, *o->store, cfg);
  EXPECT_TRUE(planovacZastaveny);
  EXPECT_EQ(stopy->zastaveny, 1);
  EXPECT_EQ(stopy->zatvoreny, 1);
  EXPECT_TRUE(ZastaveneRucne(cfg.DataDir));
  // The store is closed: it answers no more.
  EXPECT_FALSE(o->store->GetState("posledny"));
}
