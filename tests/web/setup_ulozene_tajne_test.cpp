// The reopened wizard over settings with a stored, protected secret: the
// connection test and the detection use it where the save would keep it
// (the real MariaDB, the 3CX simulator) and refuse it for another target;
// and the detection of a long history looks at its newest records.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/secret.h"
#include "pbx/freepbx.h"
#include "pbx/mariadb_pomocky.h"
#include "pbx/threecx_simulator.h"
#include "pomocky.h"
#include "web/setup_detekcia.h"
#include "web/setup_skuska_pripojenia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

const Prekladac kSk;

std::string Chrane(const std::string& s) {
  auto e = EncryptSecret(s);
  EXPECT_TRUE(e) << (e ? "" : e.error().text());
  return e.value_or("");
}

// The one row count at which a long history is read as a sample.
constexpr int kVelaRiadkov = kNajviacRiadkovCDR + 10000;

class SetupUlozeneHeslo : public ::testing::Test {
protected:
  // Made by the one test that reads it: the tests of a suite run as
  // processes of their own, at the same time.
  static bool DlhaHistoria() {
    const auto& db = test::TestovaciaDatabaza::Ja();
    // A history longer than one read: the oldest legs on trunk "stara" from
    // extension 201, the newest thousand on trunk "nova" from extension 305.
    return db.AkoSpravca(
        "DROP DATABASE IF EXISTS setup_vela; CREATE DATABASE setup_vela;"
        "CREATE TABLE setup_vela.cdr LIKE asteriskcdrdb.cdr;"
        "SET @teraz = NOW();"
        "INSERT INTO setup_vela.cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, "
        "uniqueid, sequence) SELECT @teraz - INTERVAL (" +
        std::to_string(kVelaRiadkov + 1) + " - seq) MINUTE, IF(seq > " + std::to_string(kVelaRiadkov - 1000) +
        ", '305', '201'), '0903123456', IF(seq > " + std::to_string(kVelaRiadkov - 1000) +
        ", 'SIP/305-0001', 'SIP/201-0001'), IF(seq > " + std::to_string(kVelaRiadkov - 1000) +
        ", 'SIP/nova-0002', 'SIP/stara-0002'), 12, 10, 'ANSWERED', CONCAT('1700000000.', seq), seq FROM "
        "setup_vela.seq_1_to_" +
        std::to_string(kVelaRiadkov) +
        ";"
        "GRANT SELECT ON setup_vela.* TO 'cdruser'@'%';");
  }
  void SetUp() override { ASSERT_TRUE(test::TestovaciaDatabaza::Ja().Bezi()) << "the test MariaDB did not start"; }
  // The settings as a reopened wizard finds them: the password protected.
  static Config Ulozene(const std::string& databaza = "asteriskcdrdb") {
    Config c = test::TestovaciaDatabaza::Ja().Konfiguracia(databaza);
    c.PBXType = "freepbx";
    c.FreePBX.Password = Chrane(test::TestovaciaDatabaza::Ja().Heslo());
    return c;
  }
  // What the wizard page sends: the stored section with the password field left empty.
  static std::string Telo(const std::string& host, int port, const std::string& user, const std::string& databaza) {
    return json{{"pbx_type", "freepbx"},
                {"freepbx", {{"host", host}, {"port", port}, {"user", user}, {"password", ""}, {"database", databaza}}}}
        .dump();
  }
};

TEST_F(SetupUlozeneHeslo, TheTestAndTheDetectionLogInWithTheStoredPasswordOnlyForItsTarget) {
  const int port = test::TestovaciaDatabaza::Ja().Port();
  // The server does refuse a login without the password: a success below
  // comes from the stored one.
  FreePBXConfig bez = Ulozene().FreePBX;
  bez.Password.clear();
  auto r = TestPripojenia(bez, kSk);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("using password: NO"), std::string::npos) << r.error().text();

  struct Pripad {
    std::string nazov;
    std::string telo;
    bool ok;
  };
  const Pripad pripady[] = {
      {"as stored", Telo("127.0.0.1", port, "cdruser", "asteriskcdrdb"), true},
      {"another host", Telo("localhost", port, "cdruser", "asteriskcdrdb"), false},
      {"another user", Telo("127.0.0.1", port, "root", "asteriskcdrdb"), false},
      {"another port", Telo("127.0.0.1", port + 1, "cdruser", "asteriskcdrdb"), false},
      {"another database", Telo("127.0.0.1", port, "cdruser", "cdr_stara"), false},
  };
  for (const Pripad& p : pripady) {
    auto test = SkusPripojenie(p.telo, Ulozene(), kSk);
    auto detekcia = DetekujZPoziadavky(p.telo, Ulozene(), kSk);
    if (!p.ok) {
      ASSERT_FALSE(test) << p.nazov;
      EXPECT_EQ(test.error().text(), kSk.T("sprievodca.heslo_znova")) << p.nazov;
      ASSERT_FALSE(detekcia) << p.nazov;
      EXPECT_EQ(detekcia.error().text(), kSk.T("sprievodca.heslo_znova")) << p.nazov;
      continue;
    }
    ASSERT_TRUE(test) << p.nazov << ": " << test.error().text();
    EXPECT_GT(test->Hovorov, 0) << p.nazov;
    ASSERT_TRUE(detekcia) << p.nazov << ": " << detekcia.error().text();
  }
}

TEST_F(SetupUlozeneHeslo, DetectionOfALongHistoryDescribesItsNewestCallsAndSaysItIsASample) {
  ASSERT_TRUE(DlhaHistoria()) << "the long history could not be made";
  ASSERT_EQ(test::TestovaciaDatabaza::Ja().Hodnota("SELECT COUNT(*) FROM setup_vela.cdr"),
            std::to_string(kVelaRiadkov));
  // The detection itself is given the password as a request leaves it, readable.
  Config c = test::TestovaciaDatabaza::Ja().Konfiguracia("setup_vela");
  c.ImportMonths = 3;
  auto d = Detekuj(c, kSk, Cas::Teraz());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->Hovorov, kNajviacRiadkovCDR);
  EXPECT_TRUE(d->Vzorka);
  auto pocet = [](const std::vector<PocetHovorov>& v, const std::string& nazov) -> std::int64_t {
    for (const auto& x : v) {
      if (x.Nazov == nazov) return x.Pocet;
    }
    return -1;
  };
  // The newest thousand are all there, the rest of the read is the newest of the old.
  EXPECT_EQ(pocet(d->Linky, "nova"), 1000);
  EXPECT_EQ(pocet(d->Linky, "stara"), kNajviacRiadkovCDR - 1000);
  EXPECT_EQ(pocet(d->Klapky, "305"), 1000);
  EXPECT_EQ(pocet(d->Klapky, "201"), kNajviacRiadkovCDR - 1000);
  EXPECT_EQ(DetekciaJSON(*d)["vzorka"], true);

  // A window that one read covers is no sample.
  d = Detekuj(test::TestovaciaDatabaza::Ja().Konfiguracia(), kSk, Cas::Teraz());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_FALSE(d->Vzorka);
}

// --- 3CX through its simulator ---

TEST(SetupUlozeneTajne3CX, TheTestUsesTheStoredSecretOnlyForTheSameUrlAndClient) {
  test::CertifikatSimulatora cert;
  ASSERT_TRUE(cert.Ok()) << "no certificate";
  test::Simulator3CX sim(cert);
  ASSERT_TRUE(sim.Bezi()) << "the simulator did not start";
  // Stored without the certificate check, as the simulator's own
  // certificate needs; the request is no weaker.
  Config u = defaultConfig();
  u.PBXType = "3cx";
  u.ThreeCX.URL = sim.Url();
  u.ThreeCX.ClientID = "brevlin";
  u.ThreeCX.ClientSecret = Chrane("s+c/r");
  u.ThreeCX.InsecureTLS = true;
  auto telo = [&](const std::string& url, const std::string& id) {
    return json{{"pbx_type", "3cx"},
                {"threecx", {{"url", url}, {"client_id", id}, {"client_secret", ""}, {"insecure_tls", true}}}}
        .dump();
  };
  // The simulator takes only its own secret, and an empty one never gets
  // as far as a login: the success is the stored secret's.
  auto r = SkusPripojenie(telo(sim.Url(), "brevlin"), u, kSk);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(sim.Ziadosti("POST", "/connect/token").size(), 1u);

  for (const std::string& t :
       {telo(sim.Url(), "iny"), telo("https://localhost:" + std::to_string(sim.Port()), "brevlin")}) {
    r = SkusPripojenie(t, u, kSk);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.error().text(), kSk.T("sprievodca.heslo_znova")) << t;
  }
  EXPECT_EQ(sim.Ziadosti("POST", "/connect/token").size(), 1u);
}

}  // namespace
}  // namespace brevlin
