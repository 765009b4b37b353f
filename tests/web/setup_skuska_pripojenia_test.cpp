// The wizard's connection test: the request laid over the saved settings
// with the stored-secret rules, the explanations of errors, and the test of
// each PBX kind against real peers (the test MariaDB, listeners of this and
// another process, the Yeastar simulator).

#include "web/setup_skuska_pripojenia.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "billing/smtp_pomocky.h"
#include "core/collector.h"
#include "core/secret.h"
#include "pbx/collector.h"
#include "pbx/mariadb_pomocky.h"
#include "pbx/prenos/tcp_skuska.h"
#include "pbx/yeastar_simulator.h"
#include "pomocky.h"

extern char** environ;

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Slovak, the default language (texts are looked up at each use).
const Prekladac kSk;

// Whether `text` is the Slovak text of `kluc` with any text in place of {0}.
::testing::AssertionResult PodlaKluca(const std::string& text, const std::string& kluc) {
  std::string vzor = kSk.T(kluc);
  std::size_t m = vzor.find("{0}");
  bool ok = m == std::string::npos ? text == vzor
                                   : text.size() >= vzor.size() - 3 && ZacinaNa(text, vzor.substr(0, m)) &&
                                         KonciNa(text, vzor.substr(m + 3));
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" is not the text of " << kluc << " (\"" << vzor << "\")";
}

std::string Chrane(const std::string& s) {
  auto e = EncryptSecret(s);
  EXPECT_TRUE(e) << (e ? "" : e.error().text());
  return e.value_or("");
}

// --- reading the request ---

TEST(SetupPripojenie, TheRequestLaysKindMonthsAndWholeSectionsOverTheSavedSettingsAndNothingElse) {
  Config zaklad = defaultConfig();
  zaklad.PBXType = "freepbx";
  zaklad.FreePBX.Host = "db.firma.sk";
  zaklad.Yeastar = {"stara.firma.sk", 9000, "stary", "tajne-stare", true, true};
  zaklad.ImportMonths = 6;
  zaklad.AdminPass = "hash";

  auto c = prectajPripojenie(R"({"PBX_Type": "yeastar", "mesiace": 12, "listen": "0.0.0.0:1", "admin_pass": "",
      "yeastar": {"host": "nova.firma.sk", "client_id": "api", "client_secret": "nove"},
      "threecx": {"url": "pbx.firma.sk"}})",
                             zaklad, kSk);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->PBXType, "yeastar");
  EXPECT_EQ(c->ImportMonths, 12);
  EXPECT_EQ(c->Listen, zaklad.Listen);
  EXPECT_EQ(c->AdminPass, "hash");
  EXPECT_EQ(c->FreePBX.Host, "db.firma.sk");
  // The section is the request's whole: what it leaves out is empty, not the saved value.
  EXPECT_EQ(c->Yeastar.Host, "nova.firma.sk");
  EXPECT_EQ(c->Yeastar.Port, 0);
  EXPECT_FALSE(c->Yeastar.UseHTTPS);
  EXPECT_EQ(c->Yeastar.ClientSecret, "nove");
  EXPECT_EQ(c->ThreeCX.URL, "https://pbx.firma.sk:5001");

  // An empty kind keeps the saved one; no "mesiace" means 0.
  c = prectajPripojenie(R"({"pbx_type": "", "freepbx": {"host": "x"}})", zaklad, kSk);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->PBXType, "freepbx");
  EXPECT_EQ(c->ImportMonths, 0);
  EXPECT_EQ(c->FreePBX.Host, "x");
  EXPECT_EQ(c->FreePBX.User, "");
  EXPECT_EQ(c->Yeastar.Host, "stara.firma.sk");

  for (const char* zly : {"", "nie je json", "[1]", R"({"mesiace": "tri"})", R"({"pbx_type": 5})",
                          R"({"yeastar": {"port": "8088"}})", R"({"smdr": []})"}) {
    auto r = prectajPripojenie(zly, zaklad, kSk);
    ASSERT_FALSE(r) << zly;
    EXPECT_EQ(r.error().text(), "nepodarilo sa prečítať zadané údaje") << zly;
  }
}

TEST(SetupPripojenie, AStoredSecretIsUsedOnlyForTheTargetItWasStoredFor) {
  Config zaklad = defaultConfig();
  const std::string yeastar = Chrane("y-tajne"), trojcx = Chrane("3-tajne"), gs = Chrane("g-heslo"),
                    fpbx = Chrane("f-heslo");
  zaklad.Yeastar = {"pbx.firma.sk", 8088, "api", yeastar, false, false};
  zaklad.ThreeCX.URL = "https://pbx.firma.sk:5001";
  zaklad.ThreeCX.ClientID = "brevlin";
  zaklad.ThreeCX.ClientSecret = trojcx;
  zaklad.Grandstream = {"ucm.firma.sk", 8089, "cdrapi", gs, false};
  zaklad.FreePBX = {"db.firma.sk", 3306, "cdruser", fpbx, "asteriskcdrdb"};
  const std::string cudzie = Chrane("cudzie");  // a protected text this installation did not store for the target

  struct Pripad {
    std::string telo;
    bool ok;
    std::string tajne;  // the secret under test when ok
  };
  auto y = [](const std::string& host, int port, const std::string& id, const std::string& tajne) {
    return json{{"pbx_type", "yeastar"},
                {"yeastar", {{"host", host}, {"port", port}, {"client_id", id}, {"client_secret", tajne}}}}
        .dump();
  };
  auto t = [](const std::string& url, const std::string& id, const std::string& tajne) {
    return json{{"pbx_type", "threecx"}, {"threecx", {{"url", url}, {"client_id", id}, {"client_secret", tajne}}}}
        .dump();
  };
  auto g = [](const std::string& kind, const std::string& host, int port, const std::string& user,
              const std::string& heslo) {
    return json{{"pbx_type", kind},
                {"grandstream", {{"host", host}, {"port", port}, {"user", user}, {"password", heslo}}}}
        .dump();
  };
  auto f = [](const std::string& host, int port, const std::string& user, const std::string& db,
              const std::string& heslo) {
    return json{{"pbx_type", "freepbx"},
                {"freepbx", {{"host", host}, {"port", port}, {"user", user}, {"database", db}, {"password", heslo}}}}
        .dump();
  };
  const Pripad pripady[] = {
      {y(" PBX.Firma.SK ", 8088, "api", ""), true, yeastar},
      {y("pbx.firma.sk", 8088, "api", cudzie), true, yeastar},
      {y("pbx.firma.sk", 8088, "api", "zadane"), true, "zadane"},
      {y("ina.firma.sk", 8088, "api", "zadane"), true, "zadane"},
      {y("pbx.firma.sk", 8089, "api", ""), false, ""},
      {y("pbx.firma.sk", 8088, "API", ""), false, ""},
      {y("ina.firma.sk", 8088, "api", cudzie), false, ""},
      {t(" PBX.firma.sk ", "brevlin", ""), true, trojcx},
      {t("https://pbx.firma.sk:5001/", "brevlin", cudzie), true, trojcx},
      {t("pbx.firma.sk:443", "brevlin", ""), false, ""},
      {t("pbx.firma.sk", "ine", ""), false, ""},
      {g("grandstream", "UCM.firma.sk", 8089, "cdrapi", ""), true, gs},
      {g("ucm", "ucm.firma.sk", 8089, "cdrapi", cudzie), true, gs},
      {g("ucm", "ucm.firma.sk", 8089, "admin", ""), false, ""},
      {g("ucm", "ucm.firma.sk", 443, "cdrapi", ""), false, ""},
      // FreePBX: an empty password is the stored one for its target, as the
      // save keeps it, and no password sent anywhere else.
      {f("db.firma.sk", 3306, "cdruser", "asteriskcdrdb", ""), true, "f-heslo"},
      {f("db2.firma.sk", 3306, "cdruser", "asteriskcdrdb", ""), false, ""},
      {f("db.firma.sk", 3306, "root", "asteriskcdrdb", ""), false, ""},
      {f(" DB.firma.sk", 3306, "cdruser", " AsteriskCDRDB ", cudzie), true, "f-heslo"},
      {f("db.firma.sk", 3306, "cdruser", "ina", cudzie), false, ""},
      {f("db.firma.sk", 3307, "cdruser", "asteriskcdrdb", cudzie), false, ""},
      {f("db.firma.sk", 3306, "root", "asteriskcdrdb", cudzie), false, ""},
  };
  for (const Pripad& p : pripady) {
    auto c = prectajPripojenie(p.telo, zaklad, kSk);
    if (!p.ok) {
      ASSERT_FALSE(c) << p.telo;
      EXPECT_EQ(c.error().text(), "Adresa ústredne sa líši od uloženej – zadajte heslo znova.") << p.telo;
      continue;
    }
    ASSERT_TRUE(c) << p.telo << ": " << c.error().text();
    const std::string& k = c->PBXType;
    std::string tajne = k == "yeastar"   ? c->Yeastar.ClientSecret
                        : k == "threecx" ? c->ThreeCX.ClientSecret
                        : k == "freepbx" ? c->FreePBX.Password
                                         : c->Grandstream.Password;
    EXPECT_EQ(tajne, p.tajne) << p.telo;
  }

  // The push kinds have no secret to reuse.
  auto c = prectajPripojenie(R"({"pbx_type": "smdr", "smdr": {"host": "ina", "port": 1}})", zaklad, kSk);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->SMDR.Host, "ina");

  // The SMDR login of a Panasonic that is dialled follows the same rule; a
  // PBX that dials us logs in to nothing, so no stored password is refused.
  const std::string smdr = Chrane("s-heslo");
  zaklad.SMDR.Profile = "panasonic-ns";
  zaklad.SMDR.Host = "kxns.firma.sk";
  zaklad.SMDR.User = "SMDR";
  zaklad.SMDR.Password = smdr;
  auto sm = [](const std::string& host, const std::string& user, const std::string& mode) {
    return json{{"pbx_type", "panasonic"},
                {"smdr", {{"profile", "panasonic-ns"}, {"host", host}, {"user", user}, {"mode", mode}}}}
        .dump();
  };
  const Pripad smdrPripady[] = {
      {sm("KXNS.firma.sk ", "SMDR", ""), true, smdr},
      {sm("ina.firma.sk", "SMDR", ""), false, ""},
      {sm("kxns.firma.sk", "admin", ""), false, ""},
      {sm("ina.firma.sk", "", "listen"), true, ""},
  };
  for (const Pripad& p : smdrPripady) {
    auto r = prectajPripojenie(p.telo, zaklad, kSk);
    if (!p.ok) {
      ASSERT_FALSE(r) << p.telo;
      EXPECT_EQ(r.error().text(), kSk.T("sprievodca.heslo_znova")) << p.telo;
      continue;
    }
    ASSERT_TRUE(r) << p.telo << ": " << r.error().text();
    EXPECT_EQ(r->SMDR.Password, p.tajne) << p.telo;
  }
}

TEST(SetupPripojenie, AStoredSecretNeverTravelsOverAWeakerConnectionThanItWasStoredWith) {
  const std::string yeastar = Chrane("y-tajne"), trojcx = Chrane("3-tajne"), gs = Chrane("g-heslo");
  // Stored with TLS and the certificate checked, or as marked.
  auto zaklad = [&](bool yeastarHttps, bool bezOverenia) {
    Config c = defaultConfig();
    c.Yeastar = {"pbx.firma.sk", 8088, "api", yeastar, yeastarHttps, bezOverenia};
    c.ThreeCX.URL = "https://pbx.firma.sk:5001";
    c.ThreeCX.ClientID = "brevlin";
    c.ThreeCX.ClientSecret = trojcx;
    c.ThreeCX.InsecureTLS = bezOverenia;
    c.Grandstream = {"ucm.firma.sk", 8089, "cdrapi", gs, bezOverenia};
    return c;
  };
  auto y = [](bool https, bool bezOverenia, const std::string& tajne) {
    return json{{"pbx_type", "yeastar"},
                {"yeastar",
                 {{"host", "pbx.firma.sk"},
                  {"port", 8088},
                  {"client_id", "api"},
                  {"client_secret", tajne},
                  {"use_https", https},
                  {"insecure_tls", bezOverenia}}}}
        .dump();
  };
  auto t = [](bool bezOverenia, const std::string& tajne) {
    return json{{"pbx_type", "3cx"},
                {"threecx",
                 {{"url", "https://pbx.firma.sk:5001"},
                  {"client_id", "brevlin"},
                  {"client_secret", tajne},
                  {"insecure_tls", bezOverenia}}}}
        .dump();
  };
  auto g = [](bool bezOverenia, const std::string& heslo) {
    return json{{"pbx_type", "ucm"},
                {"grandstream",
                 {{"host", "ucm.firma.sk"},
                  {"port", 8089},
                  {"user", "cdrapi"},
                  {"password", heslo},
                  {"insecure_tls", bezOverenia}}}}
        .dump();
  };
  struct Pripad {
    const char* nazov;
    Config ulozene;
    std::string telo;
    bool ok;
    std::string tajne;
  };
  const Pripad pripady[] = {
      {"yeastar as stored", zaklad(true, false), y(true, false, ""), true, yeastar},
      {"yeastar over plain HTTP", zaklad(true, false), y(false, false, ""), false, ""},
      {"yeastar without the check", zaklad(true, false), y(true, true, ""), false, ""},
      {"yeastar over plain HTTP with the secret typed", zaklad(true, false), y(false, false, "zadane"), true, "zadane"},
      {"yeastar stored over HTTP, now TLS without the check", zaklad(false, false), y(true, true, ""), true, yeastar},
      {"yeastar stored without the check, now with it", zaklad(true, true), y(true, false, ""), true, yeastar},
      {"yeastar stored without the check, now plain HTTP", zaklad(true, true), y(false, true, ""), false, ""},
      {"3cx as stored", zaklad(true, false), t(false, ""), true, trojcx},
      {"3cx without the check", zaklad(true, false), t(true, ""), false, ""},
      {"3cx stored without the check, now with it", zaklad(true, true), t(false, ""), true, trojcx},
      {"grandstream without the check", zaklad(true, false), g(true, ""), false, ""},
      {"grandstream without the check, the password typed", zaklad(true, false), g(true, "nove"), true, "nove"},
      {"grandstream stored without the check", zaklad(true, true), g(true, ""), true, gs},
  };
  for (const Pripad& p : pripady) {
    auto c = prectajPripojenie(p.telo, p.ulozene, kSk);
    if (!p.ok) {
      ASSERT_FALSE(c) << p.nazov;
      EXPECT_EQ(c.error().text(), kSk.T("sprievodca.heslo_znova")) << p.nazov;
      continue;
    }
    ASSERT_TRUE(c) << p.nazov << ": " << c.error().text();
    const std::string& k = c->PBXType;
    std::string tajne = k == "yeastar" ? c->Yeastar.ClientSecret
                        : k == "3cx"   ? c->ThreeCX.ClientSecret
                                       : c->Grandstream.Password;
    EXPECT_EQ(tajne, p.tajne) << p.nazov;
  }
}

// --- explanations ---

TEST(SetupPripojenie, ErrorsAreExplainedByThePhrasesOurTransportsProduce) {
  struct Pripad {
    std::string chyba;
    std::string kluc;  // empty: passed through unchanged
  };
  const Pripad pripady[] = {
      {"Access denied for user 'cdruser'@'localhost' (using password: YES)", "pbx.chyba.prihlasenie"},
      {"Host '10.0.0.5' is not allowed to connect to this MariaDB server", "pbx.chyba.z_pocitaca"},
      {"Unknown database 'cdr'", "pbx.chyba.databaza"},
      {"spojenie na 127.0.0.1:3306: connection refused", "pbx.chyba.neodpoveda"},
      {"No connection could be made because the target machine actively refused it", "pbx.chyba.neodpoveda"},
      {"spojenie na db.firma.sk:3306: no such host", "pbx.chyba.nenajdene"},
      {"lookup x: No such host is known", "pbx.chyba.nenajdene"},
      {"spojenie na 10.0.0.1:3306: i/o timeout", "pbx.chyba.timeout"},
      {"context deadline exceeded", "pbx.chyba.timeout"},
      {"Table 'cdr_prazdna.cdr' doesn't exist", "pbx.chyba.bez_cdr"},
      // The first piece in the table's order decides.
      {"Access denied; connection refused", "pbx.chyba.prihlasenie"},
      {"Lost connection to server during query", ""},
  };
  for (const Pripad& p : pripady) {
    std::string v = vysvetliChybu(Chyba(p.chyba), kSk);
    if (p.kluc.empty()) {
      EXPECT_EQ(v, p.chyba);
    } else if (p.kluc == "pbx.chyba.bez_cdr") {
      EXPECT_EQ(v, kSk.T(p.kluc)) << p.chyba;
    } else {
      EXPECT_EQ(v, kSk.T(p.kluc, p.chyba)) << p.chyba;
    }
  }
}

TEST(SetupPripojenie, ARefusedConnectionToPort443Of3CXProposesPort5001) {
  Config c = defaultConfig();
  c.PBXType = "3cx";
  c.ThreeCX.URL = "https://pbx.firma.sk:443";
  const Chyba odmietnute("token 3CX: connection refused");
  EXPECT_EQ(sNapovedou3CX(c, odmietnute, kSk),
            "token 3CX: connection refused – 3CX počúva zvyčajne na porte 5001, nie 443 – skúste adresu "
            "https://pbx.firma.sk:5001");
  EXPECT_EQ(sNapovedou3CX(c, Chyba("HTTP 401"), kSk), "HTTP 401");
  c.ThreeCX.URL = "https://pbx.firma.sk:5001";
  EXPECT_EQ(sNapovedou3CX(c, odmietnute, kSk), odmietnute.text());
  c.ThreeCX.URL = "https://pbx.firma.sk:443";
  c.PBXType = "yeastar";
  EXPECT_EQ(sNapovedou3CX(c, odmietnute, kSk), odmietnute.text());

  // Through the real collector: nothing listens on port 443 of this computer.
  ASSERT_FALSE(SkusSpojenieTCP("127.0.0.1", 443, 10s));
  auto r = SkusPripojenie(
      R"({"pbx_type": "threecx", "threecx": {"url": "127.0.0.1:443", "client_id": "b", "client_secret": "s"}})",
      defaultConfig(), kSk);
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      KonciNa(r.error().text(), " – 3CX počúva zvyčajne na porte 5001, nie 443 – skúste adresu https://127.0.0.1:5001"))
      << r.error().text();
}

TEST(SetupPripojenie, TheCdrServerModeNamesWhomItAccepts) {
  ThreeCXCDRConfig c;
  c.PovoleneIP = {"203.0.113.10", "198.51.100.0/24"};
  c.Host = "pbx.firma.sk";
  EXPECT_EQ(popisPovolenychAdries(c), "203.0.113.10, 198.51.100.0/24");
  c.PovoleneIP.clear();
  c.Host = "203.0.113.7";
  EXPECT_EQ(popisPovolenychAdries(c), "203.0.113.7 → 203.0.113.7");
  c.Host = "localhost";
  std::string popis = popisPovolenychAdries(c);
  EXPECT_TRUE(ZacinaNa(popis, "localhost → ")) << popis;
  EXPECT_NE(popis.find("127.0.0.1"), std::string::npos) << popis;
}

// --- FreePBX against the real database ---

class SetupFreePBX : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const auto& db = test::TestovaciaDatabaza::Ja();
    if (!db.Bezi()) return;
    // Two databases of this test's own: three records, and an empty table.
    pripravene_ = db.AkoSpravca(
        "CREATE DATABASE IF NOT EXISTS setup_riadky; CREATE DATABASE IF NOT EXISTS setup_prazdna;"
        "CREATE TABLE IF NOT EXISTS setup_riadky.cdr (calldate datetime NOT NULL, uniqueid varchar(32) PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS setup_prazdna.cdr (calldate datetime NOT NULL, uniqueid varchar(32) PRIMARY KEY);"
        "INSERT IGNORE INTO setup_riadky.cdr VALUES ('2025-03-05 10:00:00', 'a'), ('2024-11-02 23:30:00', 'b'),"
        " ('2026-01-01 00:00:01', 'c');"
        "GRANT SELECT ON setup_riadky.* TO 'cdruser'@'%'; GRANT SELECT ON setup_prazdna.* TO 'cdruser'@'%';"
        // A database the user may use but that does not exist.
        "GRANT SELECT ON setup_neexistuje.* TO 'cdruser'@'%';");
  }
  void SetUp() override {
    ASSERT_TRUE(test::TestovaciaDatabaza::Ja().Bezi()) << "the test MariaDB did not start";
    ASSERT_TRUE(pripravene_) << "the test databases could not be made";
  }
  static FreePBXConfig Sekcia(const std::string& databaza) {
    return test::TestovaciaDatabaza::Ja().Konfiguracia(databaza).FreePBX;
  }
  static bool pripravene_;
};
bool SetupFreePBX::pripravene_ = false;

TEST_F(SetupFreePBX, TheTestCountsTheRecordsAndExplainsWhatFails) {
  struct Pripad {
    std::string meno;
    FreePBXConfig f;
    bool ok;
    std::int64_t hovorov;
    std::string najstarsi;
    std::string kluc;  // the warning on success, the error's text otherwise
  };
  FreePBXConfig riadky = Sekcia("setup_riadky");
  FreePBXConfig chranene = riadky;
  chranene.Password = Chrane(riadky.Password);
  FreePBXConfig zleHeslo = riadky;
  zleHeslo.Password = "zle";
  FreePBXConfig bezHesla = riadky;
  bezHesla.Password = "";
  FreePBXConfig predvolena = riadky;
  predvolena.Database = "";
  FreePBXConfig zatvoreny = riadky;
  zatvoreny.Port = test::VolnyPort();
  FreePBXConfig bezHostu = riadky;
  bezHostu.Host = "";
  const Pripad pripady[] = {
      {"rows", riadky, true, 3, "02.11.2024", ""},
      {"protected password", chranene, true, 3, "02.11.2024", ""},
      {"empty database name", predvolena, true, -1, "", ""},
      {"empty table", Sekcia("setup_prazdna"), true, 0, "", "test.ziadne_cdr"},
      {"wrong password", zleHeslo, false, 0, "", "pbx.chyba.prihlasenie"},
      {"no password", bezHesla, false, 0, "", "pbx.chyba.prihlasenie"},
      {"unknown database", Sekcia("setup_neexistuje"), false, 0, "", "pbx.chyba.databaza"},
      {"no cdr table", Sekcia("cdr_prazdna"), false, 0, "", "test.cdr_tabulka"},
      {"closed port", zatvoreny, false, 0, "", "pbx.chyba.neodpoveda"},
      {"no host", bezHostu, false, 0, "", "test.zadajte_adresu"},
  };
  for (const Pripad& p : pripady) {
    auto r = TestPripojenia(p.f, kSk);
    if (!p.ok) {
      ASSERT_FALSE(r) << p.meno;
      EXPECT_TRUE(PodlaKluca(r.error().text(), p.kluc)) << p.meno;
      continue;
    }
    ASSERT_TRUE(r) << p.meno << ": " << r.error().text();
    if (p.hovorov >= 0) {
      EXPECT_EQ(r->Hovorov, p.hovorov) << p.meno;
    }
    if (p.hovorov > 0) {
      EXPECT_EQ(r->Najstarsi, p.najstarsi) << p.meno;
    }
    if (p.hovorov == 0) {
      EXPECT_EQ(r->Najstarsi, "") << p.meno;
    }
    EXPECT_TRUE(r->OK);
    EXPECT_FALSE(r->LenNasaStrana);
    if (!p.kluc.empty()) {
      EXPECT_EQ(r->Varovanie, kSk.T(p.kluc)) << p.meno;
    }
    // The database's clock was read and shown; this machine shares it.
    EXPECT_EQ(r->CasUstredne.size(), 16u) << p.meno << ": " << r->CasUstredne;
    EXPECT_EQ(r->CasPocitaca.size(), 16u) << p.meno;
  }
  // The empty name is the FreePBX default database, with the fixture's records.
  auto r = TestPripojenia(predvolena, kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_GT(r->Hovorov, 0);
  // The no-table error explains the missing table inside the table message.
  r = TestPripojenia(Sekcia("cdr_prazdna"), kSk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kSk.T("test.cdr_tabulka", kSk.T("pbx.chyba.bez_cdr")));
}

TEST_F(SetupFreePBX, ClocksMoreThanFiveMinutesApartAreWarnedAbout) {
  const auto& db = test::TestovaciaDatabaza::Ja();
  // The server's clock is this machine's, shown in the server's own zone;
  // this computer's clock is moved against it by the case's difference.
  std::string posunServera = db.Hodnota("SELECT TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), NOW())");
  ASSERT_FALSE(posunServera.empty());
  const std::int64_t zony = std::stoll(posunServera) - Cas::Teraz().Posun();
  struct Pripad {
    std::string meno;
    std::int64_t serverNapred;  // seconds the database's clock is ahead of ours
    std::int64_t minut;
    bool varovanie;
  };
  // The server's clock is read in whole seconds a moment after ours: the case
  // under the limit keeps ten seconds from it, so that the moment between the
  // two readings cannot carry it over.
  const Pripad pripady[] = {
      {"4 min 50 s ahead", 290, 4, false},
      {"6 min behind", -360, 6, true},
      {"same", 0, 0, false},
  };
  for (const Pripad& p : pripady) {
    auto hodiny = [&] { return Cas::Lokalny(Cas::Teraz().Unix() + zony - p.serverNapred); };
    auto r = TestPripojenia(Sekcia("setup_riadky"), kSk, hodiny);
    ASSERT_TRUE(r) << p.meno << ": " << r.error().text();
    EXPECT_EQ(r->RozdielMin, p.minut) << p.meno;
    EXPECT_EQ(r->Varovanie, p.varovanie ? kSk.T("test.hodiny", p.minut) : "") << p.meno;
  }
}

// --- the push kinds' ports ---

// A listening socket of another program: python3 on every interface at a
// free port, until the object goes.
class CudziPoslucha {
public:
  CudziPoslucha() {
    int von[2], dnu[2];
    if (pipe2(von, O_CLOEXEC) != 0) return;
    if (pipe2(dnu, O_CLOEXEC) != 0) return;
    std::vector<std::string> arg = {"/usr/bin/python3", "-c",
                                    "import socket,sys\n"
                                    "s=socket.socket()\n"
                                    "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                    "s.bind(('0.0.0.0', 0))\n"
                                    "s.listen()\n"
                                    "print(s.getsockname()[1], flush=True)\n"
                                    "sys.stdin.read()\n"};
    std::vector<char*> argv;
    for (auto& a : arg) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, von[1], 1);
    posix_spawn_file_actions_adddup2(&akcie, dnu[0], 0);
    if (posix_spawn(&pid_, argv[0], &akcie, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akcie);
    ::close(von[1]);
    ::close(dnu[0]);
    vstup_ = dnu[1];
    std::string riadok;
    char c;
    // The port line comes once it listens; only a hang waits longer.
    pollfd pf{von[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&pf, 1, 60000) > 0 && ::read(von[0], &c, 1) == 1 && c != '\n') riadok += c;
    ::close(von[0]);
    port_ = std::atoi(riadok.c_str());
  }
  ~CudziPoslucha() {
    if (vstup_ >= 0) ::close(vstup_);
    if (pid_ > 0) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int vstup_ = -1;
  int port_ = 0;
};

Config SMDR(const std::string& mod, const std::string& host, int port, const std::string& profil = "") {
  Config c = defaultConfig();
  c.PBXType = "smdr";
  c.SMDR.Mode = mod;
  c.SMDR.Host = host;
  c.SMDR.Port = port;
  c.SMDR.Profile = profil;
  return c;
}

TEST(SetupPorty, AListenTestTellsAFreePortFromOneHeldByAnotherProgramOrByUs) {
  // Free.
  int volny = test::VolnyPort();
  auto r = TestPripojeniaTypu(SMDR("listen", "", volny), kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Varovanie, kSk.T("test.port_volny", volny));
  EXPECT_TRUE(r->LenNasaStrana);
  EXPECT_EQ(r->Hovorov, 0);

  // Held by another program, which is named.
  CudziPoslucha cudzi;
  ASSERT_GT(cudzi.port(), 0) << "python3 did not listen";
  r = TestPripojeniaTypu(SMDR("listen", "", cudzi.port()), kSk);
  ASSERT_FALSE(r);
  const std::string& t = r.error().text();
  EXPECT_TRUE(ZacinaNa(t, "Port " + std::to_string(cudzi.port()) + " sa nedá otvoriť (možno ho už niečo používa): "))
      << t;
  EXPECT_NE(t.find("address already in use"), std::string::npos) << t;
  EXPECT_NE(t.find(" Port drží python3"), std::string::npos) << t;
  EXPECT_TRUE(KonciNa(t, "(proces " + std::to_string(cudzi.pid()) + ").")) << t;

  // Held by this program's own SMDR collector: the collection runs.
  int nas = test::VolnyPort();
  Config zber = SMDR("listen", "", nas, "custom");
  zber.SMDR.Pattern = R"(^(?P<klapka>\d+))";
  auto k = NewCollector(zber);
  ASSERT_TRUE(k) << k.error().text();
  // The collector opens its port on its own thread; it listens once a dial gets through.
  bool pocuva =
      test::CakajNa([&] { return SkusSpojenieTCP("127.0.0.1", nas, 1s).has_value(); }, "the collector listening");
  ASSERT_TRUE(pocuva) << "the collector never listened";
  r = TestPripojeniaTypu(SMDR("listen", "", nas), kSk);
  ZatvorKolektor(k->get());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Varovanie, kSk.T("test.port_nas", nas));
  EXPECT_TRUE(r->LenNasaStrana);
}

TEST(SetupPorty, ADialTestReachesTheListenerOrSaysWhyNot) {
  int port = 0;
  int fd = test::Pocuvaj(port);
  ASSERT_GE(fd, 0);
  int zatvoreny = test::VolnyPort();
  struct Pripad {
    std::string meno;
    Config cfg;
    bool ok;
    std::string text;
  };
  const Pripad pripady[] = {
      {"SMDR to a listener", SMDR("connect", "127.0.0.1", port), true, kSk.T("test.smdr_odpoveda", "127.0.0.1", port)},
      {"SMDR to a closed port", SMDR("", "127.0.0.1", zatvoreny), false,
       kSk.T("test.smdr_neodpoveda", "127.0.0.1", zatvoreny, "connection refused")},
      {"SMDR without a host", SMDR("connect", "", port), false, kSk.T("test.bez_adresy")},
      {"SMDR without a port", SMDR("connect", "127.0.0.1", 0), false, kSk.T("test.bez_portu")},
      // Port and mode of the built-in profile (2300, the PBX is dialled).
      {"profile's port and mode", SMDR("", "127.0.0.1", 0, "panasonic-ns"), false,
       kSk.T("test.smdr_neodpoveda", "127.0.0.1", 2300, "connection refused")},
      {"profile without a host", SMDR("", "", 0, "panasonic-ns"), false, kSk.T("test.bez_adresy")},
  };
  for (const Pripad& p : pripady) {
    auto r = TestPripojeniaTypu(p.cfg, kSk);
    if (p.ok) {
      ASSERT_TRUE(r) << p.meno << ": " << r.error().text();
      EXPECT_EQ(r->Varovanie, p.text) << p.meno;
      EXPECT_FALSE(r->LenNasaStrana) << p.meno;
    } else {
      ASSERT_FALSE(r) << p.meno;
      EXPECT_EQ(r.error().text(), p.text) << p.meno;
    }
  }
  ::close(fd);
}

TEST(SetupPorty, TheCdrSocketTestListensForAnAllowedPbxOrDialsIt) {
  int port = 0;
  int fd = test::Pocuvaj(port);
  ASSERT_GE(fd, 0);
  int volny = test::VolnyPort();
  auto cdr = [](const std::string& rezim, const std::string& host, int cislo, std::vector<std::string> ip = {}) {
    Config c = defaultConfig();
    c.PBXType = "3cx-cdr";
    c.ThreeCXCDR.Rezim = rezim;
    c.ThreeCXCDR.Host = host;
    c.ThreeCXCDR.Port = cislo;
    c.ThreeCXCDR.PovoleneIP = std::move(ip);
    return c;
  };
  auto r = TestPripojeniaTypu(cdr(" Server ", "", volny, {"203.0.113.10", "198.51.100.0/24"}), kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Varovanie, kSk.T("test.cdr_server_ok", volny, "203.0.113.10, 198.51.100.0/24"));
  EXPECT_TRUE(r->LenNasaStrana);

  r = TestPripojeniaTypu(cdr("server", "", volny), kSk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kSk.T("test.cdr_bez_povolenych"));

  // A port taken: the same refusal as for SMDR.
  CudziPoslucha cudzi;
  ASSERT_GT(cudzi.port(), 0) << "python3 did not listen";
  r = TestPripojeniaTypu(cdr("server", "127.0.0.1", cudzi.port()), kSk);
  ASSERT_FALSE(r);
  EXPECT_TRUE(ZacinaNa(r.error().text(), "Port " + std::to_string(cudzi.port()) + " sa nedá otvoriť"))
      << r.error().text();

  r = TestPripojeniaTypu(cdr("", "127.0.0.1", port), kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Varovanie, kSk.T("test.cdr_socket_ok", "127.0.0.1", port));
  EXPECT_FALSE(r->LenNasaStrana);

  r = TestPripojeniaTypu(cdr("klient", "", port), kSk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kSk.T("test.bez_adresy"));
  ::close(fd);
}

// --- the API kinds through their collectors ---

class SetupYeastar : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sim.Bezi()) << "the simulator did not start"; }
  Config Ulozene() {
    Config c = defaultConfig();
    c.PBXType = "yeastar";
    c.Yeastar = {"localhost", sim.Port(), "brevlin", Chrane("tajne"), false, false};
    return c;
  }
  std::string Telo(const std::string& host, int port, const std::string& tajne) {
    return json{{"pbx_type", "yeastar"},
                {"yeastar", {{"host", host}, {"port", port}, {"client_id", "brevlin"}, {"client_secret", tajne}}}}
        .dump();
  }
  test::SimulatorYeastar sim;
};

TEST_F(SetupYeastar, TheTestFetchesTheLastDayWithTheStoredSecretOfTheSameTarget) {
  const std::int64_t teraz = Cas::Teraz().Unix();
  json cdr = json::array();
  for (int i = 0; i < 3; ++i) {
    cdr.push_back({{"uid", "u" + std::to_string(i)},
                   {"timestamp", teraz - 3600 + i},
                   {"call_from_number", "201"},
                   {"call_to_number", "0903123456"},
                   {"talk_duration", 60},
                   {"disposition", "ANSWERED"},
                   {"call_type", "Outbound"},
                   {"dst_trunk", "SIP-O2"}});
  }
  sim.Nastav({{"cdr", cdr}});

  auto r = SkusPripojenie(Telo(" LocalHost ", sim.Port(), ""), Ulozene(), kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Hovorov, 3);
  EXPECT_EQ(r->Najstarsi, FormatujDatumSK(Cas::Lokalny(teraz - 3600)));
  EXPECT_EQ(r->Varovanie, "");
  EXPECT_EQ(TestVysledokJSON(*r).dump(),
            R"({"ok":true,"hovorov":3,"najstarsi":")" + r->Najstarsi +
                R"(","cas_ustredne":"","cas_pocitaca":"","rozdiel_min":0,"varovanie":"","len_nasa_strana":false})");
  auto login = sim.Ziadosti("/get_token");
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(json::parse(login.back()["body"].get<std::string>())["password"], "tajne");

  // Another port is another target: the stored secret is not sent there.
  sim.Zabudni();
  r = SkusPripojenie(Telo("localhost", sim.Port() + 1, ""), Ulozene(), kSk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kSk.T("sprievodca.heslo_znova"));
  EXPECT_TRUE(sim.Ziadosti().empty());

  // No call in the last day: the connection works, with a word on the API rights.
  sim.Nastav({{"cdr", json::array()}});
  r = SkusPripojenie(Telo("localhost", sim.Port(), "tajne"), Ulozene(), kSk);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Hovorov, 0);
  EXPECT_EQ(r->Varovanie, kSk.T("test.bez_hovorov_den"));

  // A refused login is the collector's own error.
  r = SkusPripojenie(Telo("localhost", sim.Port(), "zle"), Ulozene(), kSk);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text(), "");

  // A failing fetch after a good login.
  sim.Nastav({{"strana_chyba", {{"page", 1}, {"status", 500}, {"raw", "chyba"}}}});
  r = SkusPripojenie(Telo("localhost", sim.Port(), "tajne"), Ulozene(), kSk);
  ASSERT_FALSE(r);
  EXPECT_TRUE(PodlaKluca(r.error().text(), "test.hovory_nepodarilo")) << r.error().text();
}

}  // namespace
}  // namespace brevlin
