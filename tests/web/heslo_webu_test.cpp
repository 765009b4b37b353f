// The web password changed by the wizard of the running program: from the
// next request on the old one is refused and the new one (or, once removed,
// none) opens the interface, with no restart and no login remembered from
// before; the save asks for a restart only for what still needs one.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "pomocky.h"
#include "prihlasenie_pomocky.h"
#include "web/heslo.h"
#include "web/web.h"
#include "windows/crontab.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

constexpr const char* kStare = "spravca:Stare-heslo1";
constexpr const char* kNove = "spravca:Nove-heslo-22";

class HesloWebu : public ::testing::Test {
protected:
  void SetUp() override {
    auto hash = ZahashujHeslo("Stare-heslo1", 1000);
    ASSERT_TRUE(hash) << hash.error().text();
    test::Zapis(dir_ / "config.json", json{{"pbx_type", "freepbx"},
                                           {"setup_done", true},
                                           {"data_dir", dir_ / "data"},
                                           {"freepbx", {{"host", "10.0.0.5"}, {"user", "cdr"}}},
                                           {"vat_rate", 20},
                                           {"retention_months", 12},
                                           {"billing_start_day", 1},
                                           {"admin_user", "spravca"},
                                           {"admin_pass", *hash}}
                                          .dump(2));
    auto n = loadConfig(dir_ / "config.json");
    ASSERT_FALSE(n.chyba) << n.chyba->text();
    crontab_ = platforma::NovyCrontab(test::ZastupcaCrontabu(dir_.cesta()));
    WebObjekty o;
    o.cfgPath = dir_ / "config.json";
    o.cfg = n.hodnota;
    MoznostiWebu m;
    m.brzda = &brzda_;
    m.spustanie = SluzbySpustania{&platforma::ZaznamSpustaniaSystemu(), crontab_.get(),
                                  [] { return std::string("/opt/brevlin/brevlin"); }};
    web_.Spusti(o, std::move(m));
  }

  // The status line of a raw request for the main page with these credentials.
  std::string Status(const std::string& udaje) {
    return test::SuroveZiadaj(web_.Port(), "127.0.0.1", "/", udaje).substr(0, 12);
  }
  // A wizard save as the page sends it, logged in with `udaje`.
  test::Odozva Uloz(json telo, const std::string& udaje) {
    telo["pbx_type"] = "freepbx";
    telo["freepbx"] = {{"host", "10.0.0.5"}, {"user", "cdr"}};
    for (const char* k : {"vat_rate", "retention_months"}) {
      if (!telo.contains(k)) telo[k] = std::string(k) == "vat_rate" ? 20 : 12;
    }
    telo["billing_start_day"] = 1;
    test::Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web_.Port()) + "/api/setup/ulozit";
    z.metoda = "POST";
    z.telo = telo.dump();
    z.hlavicky = {"Content-Type: application/json"};
    z.menoHeslo = udaje;
    return test::Posli(z);
  }
  struct Ocakavanie {
    const char* udaje;
    const char* status;
  };
  void Over(const char* kedy, std::initializer_list<Ocakavanie> tabulka) {
    for (const auto& o : tabulka) EXPECT_EQ(Status(o.udaje), o.status) << kedy << ": " << o.udaje;
  }

  test::DocasnyPriecinok dir_;
  std::unique_ptr<platforma::Planovac> crontab_;
  BrzdaPrihlasenia brzda_;
  test::ZivyWeb web_;
};

TEST_F(HesloWebu, ANewPasswordAndItsRemovalHoldFromTheNextRequestWithoutARestart) {
  Over("at start", {{kStare, "HTTP/1.1 200"}, {kNove, "HTTP/1.1 401"}, {"", "HTTP/1.1 401"}});
  EXPECT_EQ(brzda_.Pamat().Pocet(), 1u) << "the old login is remembered";

  auto o = Uloz({{"admin_pass", "Nove-heslo-22"}}, kStare);
  ASSERT_EQ(o.status, 200) << o.telo;
  EXPECT_EQ(json::parse(o.telo)["restart_potrebny"], false) << o.telo;
  EXPECT_EQ(brzda_.Pamat().Pocet(), 0u) << "remembered logins are forgotten";
  Over("after the change", {{kStare, "HTTP/1.1 401"}, {kNove, "HTTP/1.1 200"}, {"", "HTTP/1.1 401"}});
  // The wizard asks for the new one too.
  EXPECT_EQ(Uloz({{"admin_pass", "Ine-heslo-333"}}, kStare).status, 401);

  // Removed: the interface opens without a login, as it would after a start.
  o = Uloz({{"admin_pass_zrusit", true}}, kNove);
  ASSERT_EQ(o.status, 200) << o.telo;
  EXPECT_EQ(json::parse(o.telo)["restart_potrebny"], false) << o.telo;
  EXPECT_EQ(json::parse(test::Precitaj(dir_ / "config.json")).value("admin_pass", "?"), "");
  Over("after the removal", {{"", "HTTP/1.1 200"}, {kNove, "HTTP/1.1 200"}});

  // Set again from no password at all.
  o = Uloz({{"admin_pass", "Nove-heslo-22"}}, "");
  ASSERT_EQ(o.status, 200) << o.telo;
  Over("set again", {{"", "HTTP/1.1 401"}, {kStare, "HTTP/1.1 401"}, {kNove, "HTTP/1.1 200"}});
}

TEST_F(HesloWebu, ASaveAsksForARestartOnlyForWhatStillNeedsOne) {
  struct Pripad {
    const char* co;
    json telo;
    bool restart;
  };
  const Pripad pripady[] = {
      {"nothing changed", json::object(), false},
      {"the password alone", {{"admin_pass", "Nove-heslo-22"}}, false},
      {"the user name alone", {{"admin_user", "uctovnik"}}, false},
      {"the VAT rate", {{"vat_rate", 21}}, true},
  };
  std::string udaje = kStare;
  for (const Pripad& p : pripady) {
    auto o = Uloz(p.telo, udaje);
    ASSERT_EQ(o.status, 200) << p.co << ": " << o.telo;
    EXPECT_EQ(json::parse(o.telo)["restart_potrebny"], p.restart) << p.co;
    if (p.telo.contains("admin_pass")) udaje = kNove;
    if (p.telo.contains("admin_user")) udaje = "uctovnik:Nove-heslo-22";
  }
  EXPECT_EQ(Status("uctovnik:Nove-heslo-22"), "HTTP/1.1 200");
  EXPECT_EQ(Status(kNove), "HTTP/1.1 401");
}

}  // namespace
}  // namespace brevlin
