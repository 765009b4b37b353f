#include "app/rezimy.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "core/cesty.h"
#include "core/secret.h"
#include "core/zber_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

Cas Lok(int r, int m, int d, int h, int mi, int s = 0) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, s}); }

// Not a constant: the local zone is set when the test program starts.
Cas Teraz() { return Lok(2026, 12, 15, 10, 0, 0); }

// A pull source that gives at most `strop` calls a fetch, oldest first, as
// the FreePBX database does with its row cap.
class OrezanyKolektor : public Collector, public zatvoritelny {
public:
  OrezanyKolektor(std::vector<Call> hovory, std::size_t strop) : hovory_(std::move(hovory)), strop_(strop) {
    std::stable_sort(hovory_.begin(), hovory_.end(), [](const Call& a, const Call& b) { return a.Start < b.Start; });
  }
  Vysledok<std::vector<Call>> Fetch(const Cas& since) override {
    od.push_back(since);
    if (chyba) return Zlyhanie(*chyba);
    std::vector<Call> v;
    for (const Call& c : hovory_) {
      if (c.Start > since && v.size() < strop_) v.push_back(c);
    }
    return v;
  }
  std::string Name() const override { return "orezana"; }
  Hotovo Close() override {
    ++zatvoreny;
    return {};
  }
  std::vector<Cas> od;
  int zatvoreny = 0;
  std::optional<Chyba> chyba;

private:
  std::vector<Call> hovory_;
  std::size_t strop_;
};

class ZoznamovyKolektor : public ScenarKolektor, public TrunkLister {
public:
  ZoznamovyKolektor() : ScenarKolektor({}) {}
  Vysledok<std::vector<TrunkStat>> ListTrunks(const Cas& since) override {
    od = since;
    if (chyba) return Zlyhanie(*chyba);
    return trunky;
  }
  std::vector<TrunkStat> trunky;
  std::optional<Chyba> chyba;
  Cas od;
};

class Rezimy : public ::testing::Test {
protected:
  void SetUp() override {
    cesta = dir / "config.json";
    Konfiguracia(R"({"data_dir": "data", "freepbx": {"password": ""}})");
    Cennik();
  }
  void Konfiguracia(const std::string& json) { Zapis(cesta, json); }

  // The steps with a PBX whose factory hands out `kolektor` and counts its calls.
  ZamenitelneKroky Kroky() {
    ZamenitelneKroky k;
    k.kolektor = [this](const Config& c, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> {
      ++tvorieb;
      hesloPreKolektor = c.FreePBX.Password;
      if (chybaTvorby) return Zlyhanie(*chybaTvorby);
      return kolektor;
    };
    return k;
  }
  // A price list beside the configuration that prices calls to mobile
  // numbers at 0.10 each; the configurations that name it use it.
  void Cennik() {
    Zapis(dir / "cennik.csv",
          "prefix;nazov;operator;cena_za_minutu;poplatok_za_hovor;prvy_interval;dalsi_interval\n"
          "09;Mobil;Skusobny operator;0;0.10;60;60\n");
  }
  const std::string kCennikNacitany = "Cennik nacitany: cennik (1 poloziek)";

  std::unique_ptr<Store> Databaza() {
    (void)VytvorPriecinky(dir / "data");
    auto s = OpenStore(dir / "data/brevlin.db");
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
  }
  std::vector<Call> Ulozene() {
    auto s = Databaza();
    CallFilter f;
    f.From = Cas::ZUnix(0, 0);
    f.To = Cas::ZUnix(4102444800, 0);
    f.Limit = 1000;
    auto v = s->QueryCalls(f).hodnota.hovory;
    std::sort(v.begin(), v.end(), [](const Call& a, const Call& b) { return a.UniqueID < b.UniqueID; });
    return v;
  }

  DocasnyPriecinok dir;
  std::string cesta;
  ZachytenyLog log;
  std::shared_ptr<Collector> kolektor;
  std::optional<Chyba> chybaTvorby;
  int tvorieb = 0;
  std::string hesloPreKolektor;
};

}  // namespace

TEST_F(Rezimy, PasswordPipedInIsProtectedWithoutItsLineBreakAndPathsStayAbsolute) {
  std::istringstream vstup("tajne heslo\r\n\n");
  EXPECT_EQ(encryptPasswordMode(cesta, "ustredna", vstup), 0);
  auto n = loadConfig(cesta);
  ASSERT_FALSE(n.chyba);
  ASSERT_TRUE(IsEncrypted(n.hodnota.FreePBX.Password)) << n.hodnota.FreePBX.Password;
  EXPECT_EQ(DecryptSecret(n.hodnota.FreePBX.Password).value(), "tajne heslo");
  std::string obsah = Precitaj(cesta);
  EXPECT_NE(obsah.find("\"data_dir\": \"" + dir / "data" + "\""), std::string::npos) << obsah;
  EXPECT_EQ(obsah.find("tajne heslo"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(cesta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(log.Riadky(), std::vector<std::string>{"Heslo k databaze ustredne zasifrovane a ulozene do " + cesta});
  // The rewritten file reads back to the same places.
  EXPECT_EQ(n.hodnota.DataDir, dir / "data");
}

TEST_F(Rezimy, PasswordModesWithoutInput) {
  struct Pripad {
    const char* meno;
    std::string json;
    const char* co;
    int kod;
    std::string riadok;
    bool zmeneny;
  };
  auto chranene = EncryptSecret("uz-chranene").value();
  for (const Pripad& p : std::vector<Pripad>{
           {"readable SMTP password", R"({"smtp": {"password": "smtp-heslo"}})", "smtp", 0,
            "Heslo k postovemu serveru (SMTP) zasifrovane a ulozene do " + cesta, true},
           {"already protected", R"({"freepbx": {"password": ")" + chranene + R"("}})", "ustredna", 0,
            "Heslo v " + cesta + " uz je zasifrovane, nemenim ho.", false},
           {"no password at all", R"({"smtp": {"password": "len-smtp"}})", "ustredna", 1,
            "Ziadne heslo na zasifrovanie (podajte ho na standardny vstup).", false},
           {"unreadable file", R"({"freepbx": )", "ustredna", 1, "Chyba konfiguracie: ", false},
       }) {
    Konfiguracia(p.json);
    log.Vezmi();
    std::istringstream prazdny("\n");
    EXPECT_EQ(encryptPasswordMode(cesta, p.co, prazdny), p.kod) << p.meno;
    auto riadky = log.Vezmi();
    ASSERT_EQ(riadky.size(), 1u) << p.meno;
    EXPECT_TRUE(ZacinaNa(riadky[0], p.riadok)) << p.meno << ": " << riadky[0];
    EXPECT_EQ(Precitaj(cesta) != p.json, p.zmeneny) << p.meno;
  }
  Konfiguracia(R"({"smtp": {"password": "smtp-heslo"}})");
  std::istringstream prazdny("");
  ASSERT_EQ(encryptPasswordMode(cesta, "smtp", prazdny), 0);
  EXPECT_EQ(DecryptSecret(loadConfig(cesta).hodnota.SMTP.Password).value(), "smtp-heslo");
}

TEST_F(Rezimy, TrunkListFromThePBXWithTheSuggestedBlock) {
  Konfiguracia(R"({"data_dir": "data", "pricelist": "cenniky/moj.csv",
                   "trunks": {"o2-trunk": {"operator": "O2"}}})");
  auto k = std::make_shared<ZoznamovyKolektor>();
  k->trunky = {{"o2-trunk", 12, 30, Lok(2026, 12, 14, 18, 5)},
               {"telekom", 3, 0, Lok(2026, 11, 2, 9, 0)},
               {"sip\"x", 0, 1, Lok(2026, 7, 1, 8, 0)}};
  kolektor = k;
  std::ostringstream out;
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 0);
  EXPECT_EQ(out.str(),
            "Linky pouzite za poslednych 6 mesiacov (v ustredni):\n"
            "\n"
            "  LINKA                 ODCHODZIE PRICHODZIE   NAPOSLEDY\n"
            "  o2-trunk                     12         30   14.12.2026  (nastavena)\n"
            "  telekom                       3          0   02.11.2026\n"
            "  sip\"x                         0          1   01.07.2026\n"
            "\n"
            "Do config.json doplnte oddiel \"trunks\", napr.:\n"
            "\n"
            "  \"trunks\": {\n"
            "    \"o2-trunk\": { \"operator\": \"\", \"pricelist\": \"\" },\n"
            "    \"telekom\": { \"operator\": \"\", \"pricelist\": \"\" },\n"
            "    \"sip\\\"x\": { \"operator\": \"\", \"pricelist\": \"\" }\n"
            "  }\n"
            "\n"
            "Prazdny \"pricelist\" znamena predvoleny cennik (" +
                dir / "cenniky/moj.csv" + ").\n");
  EXPECT_EQ(k->od, Lok(2026, 6, 15, 10, 0));
  EXPECT_EQ(k->zatvoreny, 1);
  EXPECT_TRUE(log.Riadky().empty());
}

TEST_F(Rezimy, TrunkListFromStoredCallsWhenTheSourceListsNone) {
  {
    auto s = Databaza();
    Call a = Hovor({.uid = "a", .ext = "201", .start = Lok(2026, 12, 1, 9, 0)});
    a.Trunk = "o2";
    Call b = Hovor({.uid = "b", .start = Lok(2026, 12, 2, 9, 0), .direction = "in", .src = "0903123456", .dst = "201"});
    b.Trunk = "o2";
    Call stary = Hovor({.uid = "c", .ext = "201", .start = Lok(2026, 1, 2, 9, 0)});
    stary.Trunk = "stara";
    ASSERT_FALSE(s->InsertCalls(std::vector<Call>{a, b, stary}).chyba);
  }
  // A source without a trunk list of its own, and a push source that is not even built.
  kolektor = std::make_shared<ScenarKolektor>(std::vector<Davka>{});
  for (const char* typ : {"grandstream", "smdr"}) {
    Konfiguracia(std::string(R"({"data_dir": "data", "pbx_type": ")") + typ + R"("})");
    tvorieb = 0;
    std::ostringstream out;
    EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 0) << typ;
    EXPECT_TRUE(ZacinaNa(out.str(), "Linky pouzite za poslednych 6 mesiacov (v ulozenych hovoroch):\n\n")) << out.str();
    EXPECT_NE(out.str().find("  o2                            1          1   02.12.2026\n"), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("stara"), std::string::npos);
    EXPECT_EQ(tvorieb, std::string(typ) == "smdr" ? 0 : 1) << typ;
  }
  std::ostringstream out;
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Lok(2030, 1, 1, 0, 0)), 0);
  EXPECT_EQ(out.str(), "Za poslednych 6 mesiacov nebola v ulozenych hovoroch pouzita ziadna linka.\n");
}

TEST_F(Rezimy, TrunkListFailures) {
  auto k = std::make_shared<ZoznamovyKolektor>();
  kolektor = k;
  std::ostringstream out;

  chybaTvorby = Chyba("pripojenie na FreePBX MySQL zlyhalo: spojenie na pbx:3306: connection refused");
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 1);
  chybaTvorby.reset();
  k->chyba = Chyba("Table 'asteriskcdrdb.cdr' doesn't exist");
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 1);
  Konfiguracia(R"({"freepbx": {"password": "dpapi:nie-je-to-base64"}})");
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 1);

  auto riadky = log.Riadky();
  ASSERT_EQ(riadky.size(), 3u);
  EXPECT_EQ(riadky[0],
            "Chyba kolektora: pripojenie na FreePBX MySQL zlyhalo: spojenie na pbx:3306: connection refused");
  EXPECT_EQ(riadky[1], "Chyba pri citani liniek: Table 'asteriskcdrdb.cdr' doesn't exist");
  EXPECT_TRUE(ZacinaNa(riadky[2], "Chyba hesla k ustredni: ")) << riadky[2];
  EXPECT_TRUE(out.str().empty());
}

TEST_F(Rezimy, TheProtectedPBXPasswordReachesTheCollectorReadable) {
  Konfiguracia(R"({"data_dir": "data", "freepbx": {"password": ")" + EncryptSecret("db-heslo").value() + R"("}})");
  kolektor = std::make_shared<ZoznamovyKolektor>();
  std::ostringstream out;
  EXPECT_EQ(listTrunksMode(cesta, 6, Kroky(), out, Teraz()), 0);
  EXPECT_EQ(hesloPreKolektor, "db-heslo");
  hesloPreKolektor.clear();
  EXPECT_EQ(doplnZoskupenieMode(cesta, 1, Kroky(), out, Teraz()), 0);
  EXPECT_EQ(hesloPreKolektor, "db-heslo");
}

TEST_F(Rezimy, ReimportReadsPastTheRowCapAndAppliesTheImportRules) {
  Konfiguracia(R"({"data_dir": "data", "private_prefix": "0", "pricelist": "cennik.csv",
                   "sukromie": {"linky_pomoci": ["116"]}})");
  std::vector<Call> hovory;
  for (int i = 0; i < 5; ++i) {
    hovory.push_back(Hovor({.uid = "x" + std::to_string(i),
                            .ext = "201",
                            .start = Lok(2026, 11, 1 + i, 9, 0),
                            .dst = "+42190312345" + std::to_string(i)}));
  }
  // Two legs of one second fall on both sides of the cap.
  Call n1 =
      Hovor({.uid = "n1", .start = Lok(2026, 11, 6, 9, 0), .direction = "in", .src = "+421911222333", .dst = "202"});
  n1.LinkedID = "L1";
  Call n2 =
      Hovor({.uid = "n2", .start = Lok(2026, 11, 6, 9, 0), .direction = "in", .src = "+421911222333", .dst = "203"});
  n2.LinkedID = "L1";
  hovory.insert(hovory.end(), {n1, n2});
  hovory.push_back(Hovor({.uid = "sukromny", .ext = "201", .start = Lok(2026, 11, 7, 9, 0), .dst = "0903999888"}));
  hovory.push_back(Hovor({.uid = "pomoc", .ext = "201", .start = Lok(2026, 11, 8, 9, 0), .dst = "116111"}));
  hovory.push_back(Hovor({.uid = "stary", .ext = "201", .start = Lok(2026, 8, 1, 9, 0), .dst = "0903000000"}));
  {
    // Stored before, without its linked ID.
    auto s = Databaza();
    Call bez = n1;
    bez.LinkedID.clear();
    ASSERT_FALSE(s->InsertCalls(std::vector<Call>{bez}).chyba);
  }
  auto k = std::make_shared<OrezanyKolektor>(hovory, 6);
  kolektor = k;

  std::ostringstream out;
  ASSERT_EQ(doplnZoskupenieMode(cesta, 3, Kroky(), out, Teraz()), 0) << out.str();
  EXPECT_EQ(out.str(),
            "Nacitavam CDR od 15.09.2026...\n"
            "Spracovanych 9 zaznamov z ustredne, z toho novych 7.\n"
            "Zoskupenie prichadzajucich hovorov je doplnene k vsetkym zaznamom, ktore ustredna este ma.\n");
  EXPECT_EQ(log.Riadky(), (std::vector<std::string>{
                              kCennikNacitany,
                              "Linky pomoci: 1 hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)",
                              // The leg stored before with the number as the PBX gave it.
                              "Zjednoteny tvar cisla u 1 starsich hovorov (napr. +421903... -> 0903...)",
                          }));
  ASSERT_GE(k->od.size(), 2u);
  EXPECT_EQ(k->od[0], Lok(2026, 9, 15, 10, 0));
  EXPECT_EQ(k->zatvoreny, 1);

  auto ulozene = Ulozene();
  std::vector<std::string> id;
  for (const Call& c : ulozene) id.push_back(c.UniqueID);
  EXPECT_EQ(id, (std::vector<std::string>{"n1", "n2", "sukromny", "x0", "x1", "x2", "x3", "x4"}));
  for (const Call& c : ulozene) {
    if (c.UniqueID == "n1") {
      EXPECT_EQ(c.LinkedID, "L1");
      EXPECT_EQ(c.Src, "0911222333");
    }
    if (c.UniqueID == "x0") {
      EXPECT_EQ(c.Dst, "0903123450");
      EXPECT_EQ(c.Operator, "Skusobny operator");
      EXPECT_DOUBLE_EQ(c.Cost, 0.10);
    }
    if (c.UniqueID == "sukromny") {
      EXPECT_TRUE(c.Sukromny);
      EXPECT_EQ(c.Dst, "903999888");
    }
  }
  auto s = Databaza();
  EXPECT_EQ(s->GetState("last_import"), "");
  EXPECT_NE(s->GetState("normalizacia_cisel"), "");
  s.reset();

  // Months fully stored: nothing new.
  log.Vezmi();
  std::ostringstream znova;
  ASSERT_EQ(doplnZoskupenieMode(cesta, 3, Kroky(), znova, Teraz()), 0);
  EXPECT_EQ(znova.str(),
            "Nacitavam CDR od 15.09.2026...\nSpracovanych 9 zaznamov z ustredne, z toho novych 0.\n"
            "Zoskupenie prichadzajucich hovorov je doplnene k vsetkym zaznamom, ktore ustredna este ma.\n");
}

TEST_F(Rezimy, ReimportFailures) {
  auto k = std::make_shared<OrezanyKolektor>(std::vector<Call>{}, 10);
  kolektor = k;
  const std::string zaklad = R"({"data_dir": "data", "pricelist": "cennik.csv")";
  struct Pripad {
    const char* meno;
    std::function<void()> priprav;
    std::string riadok;
    bool poCenniku = true;  // the default price list was read before the failure
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"rating", [&] { Konfiguracia(zaklad + R"(, "trunks": {"o2": {"pricelist": "chyba.csv"}}})"); },
            "Chyba cennikov: linka o2: cennik " + dir / "chyba.csv" + ": "},
           {"factory", [&] { chybaTvorby = Chyba("neznamy typ ustredne: \"x\""); },
            "Chyba kolektora: neznamy typ ustredne: \"x\""},
           {"push", [&] { Konfiguracia(zaklad + R"(, "pbx_type": "3cx-cdr"})"); },
            "Chyba kolektora: ustredna typu \"3cx-cdr\" posiela hovory len priebezne, starsie hovory sa z nej znova "
            "nacitat nedaju"},
           {"fetch", [&] { k->chyba = Chyba("spojenie na pbx:3306: i/o timeout"); },
            "Chyba pri citani CDR: spojenie na pbx:3306: i/o timeout"},
           {"config", [&] { Konfiguracia("{"); }, "Chyba konfiguracie: ", false},
       }) {
    chybaTvorby.reset();
    k->chyba.reset();
    Konfiguracia(zaklad + "}");
    tvorieb = 0;
    p.priprav();
    log.Vezmi();
    std::ostringstream out;
    EXPECT_EQ(doplnZoskupenieMode(cesta, 2, Kroky(), out, Teraz()), 1) << p.meno;
    auto riadky = log.Vezmi();
    ASSERT_EQ(riadky.size(), p.poCenniku ? 2u : 1u) << p.meno;
    if (p.poCenniku) {
      EXPECT_EQ(riadky[0], kCennikNacitany) << p.meno;
    }
    EXPECT_TRUE(ZacinaNa(riadky.back(), p.riadok)) << p.meno << ": " << riadky.back();
    if (std::string(p.meno) == "push") {
      EXPECT_EQ(tvorieb, 0);
    }
  }
}
