// The connection test, the detection and the test mail as routes of the
// setup-mode server, against a real client on 127.0.0.1: the guards, the
// answers and their errors, the file's settings as the base, and a slow
// detection that outlasts the write limit.
#include <gtest/gtest.h>

#include <thread>

#include "billing/smtp_pomocky.h"
#include "klient.h"
#include "pbx/mariadb_pomocky.h"
#include "pomocky.h"
#include "web/setup.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::Posli;
using test::Ziadost;

// The setup-mode server of a temporary installation, served on a task of
// its own until the test ends.
class SetupServerTestu {
public:
  explicit SetupServerTestu(const json& subor, MoznostiSetupu m = {}) {
    test::Zapis(dir_ / "config.json", subor.dump(2));
    Config cfg;
    cfg.Listen = "127.0.0.1:0";
    cfg.DataDir = dir_ / "data";
    auto s = SetupServer::Otvor(dir_ / "config.json", cfg, std::move(m));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this] { (void)server_->Obsluhuj(); });
  }
  ~SetupServerTestu() {
    if (!server_) return;
    server_->Zastav();
    vlakno_.join();
  }
  test::Odozva Post(const std::string& cesta, const std::string& telo, std::vector<std::string> hlavicky = {}) const {
    Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
    z.metoda = "POST";
    z.telo = telo;
    z.hlavicky = std::move(hlavicky);
    if (z.hlavicky.empty()) z.hlavicky.push_back("Content-Type: application/json");
    return Posli(z);
  }
  test::Odozva Get(const std::string& cesta) const {
    Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
    return Posli(z);
  }
  bool Bezi() const { return server_ != nullptr; }

private:
  test::DocasnyPriecinok dir_;
  std::unique_ptr<SetupServer> server_;
  std::thread vlakno_;
};

std::string ChybaZ(const test::Odozva& o) {
  auto j = json::parse(o.telo, nullptr, false);
  if (!j.is_object() || !j.contains("chyba")) return "<no JSON error: " + o.telo + ">";
  EXPECT_EQ(j.value("ok", true), false);
  return j["chyba"].get<std::string>();
}

TEST(SetupPripojenieServer, TheThreeRoutesAnswerBehindTheWizardsGuards) {
  // The file's SMTP password is the stored one a test mail may reuse.
  SetupServerTestu s(
      json{{"smtp", {{"host", "smtp.firma.sk"}, {"port", 465}, {"user", "u"}, {"password", "ulozene"}}}});
  ASSERT_TRUE(s.Bezi());
  int volny = test::VolnyPort();
  const std::string smdr = json{{"pbx_type", "smdr"}, {"smdr", {{"mode", "listen"}, {"port", volny}}}}.dump();
  const std::vector<std::string> jsonTyp = {"Content-Type: application/json; charset=utf-8"};
  struct Pripad {
    std::string cesta;
    std::string telo;
    std::vector<std::string> hlavicky;
    long status;
    std::string odpoved;  // the whole body for 200, the error text otherwise
  };
  const Pripad pripady[] = {
      {"/api/setup/test", smdr, jsonTyp, 200,
       nlohmann::ordered_json({{"ok", true},
                               {"hovorov", 0},
                               {"najstarsi", ""},
                               {"cas_ustredne", ""},
                               {"cas_pocitaca", ""},
                               {"rozdiel_min", 0},
                               {"varovanie", T("sk", "test.port_volny", volny)},
                               {"len_nasa_strana", true}})
           .dump()},
      {"/api/setup/test?jazyk=en",
       R"({"pbx_type": "smdr", "smdr": {"mode": "listen"}})",
       {},
       400,
       T("en", "test.bez_portu")},
      {"/api/setup/test", "nie json", {}, 400, "nepodarilo sa prečítať zadané údaje"},
      {"/api/setup/test", smdr, {"Content-Type: text/plain"}, 415, T("sk", "chyba.json")},
      {"/api/setup/test",
       smdr,
       {"Content-Type: application/json", "Origin: http://zly.example"},
       403,
       T("sk", "sprievodca.cudzi_povod")},
      {"/api/setup/detekcia", smdr, {}, 200, R"({"hovorov":0,"vzorka":false,"linky":[],"klapky":[]})"},
      {"/api/setup/detekcia",
       R"({"pbx_type": "nieco"})",
       {},
       400,
       T("sk", "sprievodca.pripojenie_zlyhalo",
         "neznamy typ ustredne: \"nieco\" (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr)")},
      {"/api/setup/test-posta",
       R"({"smtp": {"host": "smtp.firma.sk", "port": 465, "user": "u"}, "prijemca": ""})",
       {},
       400,
       T("sk", "sprievodca.posta_vyplnte")},
      {"/api/setup/test-posta",
       R"({"smtp": {"host": "smtp.firma.sk", "port": 465, "user": "iny"}, "prijemca": "a@b.sk"})",
       {},
       400,
       T("sk", "sprievodca.posta_heslo_znova")},
      {"/api/setup/test-posta", "[]", {}, 400, T("sk", "sprievodca.udaje")},
      // No login name and no sender: the translated text, not the sender's own.
      {"/api/setup/test-posta?jazyk=en",
       R"({"smtp": {"host": "smtp.firma.sk", "port": 25, "user": " ", "password": "x", "from": " "}, "prijemca": "a@b.sk"})",
       {},
       400,
       T("en", "sprievodca.posta_odosielatel")},
  };
  for (const Pripad& p : pripady) {
    auto o = s.Post(p.cesta, p.telo, p.hlavicky);
    EXPECT_EQ(o.status, p.status) << p.cesta << " " << p.telo << ": " << o.telo;
    if (p.status == 200) {
      EXPECT_EQ(o.telo, p.odpoved + "\n") << p.cesta;
      EXPECT_EQ(o.Hlavicka("content-type"), "application/json; charset=utf-8") << p.cesta;
    } else {
      EXPECT_EQ(ChybaZ(o), p.odpoved) << p.cesta << " " << p.telo;
    }
  }
  // Only POST.
  for (const char* cesta : {"/api/setup/test", "/api/setup/detekcia", "/api/setup/test-posta"}) {
    auto o = s.Get(cesta);
    EXPECT_EQ(o.status, 405) << cesta;
    EXPECT_EQ(o.Hlavicka("allow"), "POST") << cesta;
    EXPECT_EQ(ChybaZ(o), T("sk", "chyba.metoda")) << cesta;
  }
}

TEST(SetupPripojenieServer, ADetectionThatTakesLongerThanTheWriteLimitIsStillAnswered) {
  const auto& db = test::TestovaciaDatabaza::Ja();
  ASSERT_TRUE(db.Bezi()) << "the test MariaDB did not start";
  // The write limit is one second; the database answers each read after
  // three (its `cdr` is a view that sleeps).
  MoznostiSetupu m;
  m.casy.Zapis = 1s;
  Config ulozene = db.Konfiguracia("cdr_pomala");
  SetupServerTestu s(json{{"pbx_type", "freepbx"},
                          {"freepbx",
                           {{"host", ulozene.FreePBX.Host},
                            {"port", ulozene.FreePBX.Port},
                            {"user", ulozene.FreePBX.User},
                            {"password", ulozene.FreePBX.Password},
                            {"database", "cdr_pomala"}}}},
                     m);
  ASSERT_TRUE(s.Bezi());
  // The file's settings are the base: the request names only the period.
  auto o = s.Post("/api/setup/detekcia", R"({"mesiace": 12})");
  ASSERT_EQ(o.status, 200) << o.telo;
  auto j = json::parse(o.telo, nullptr, false);
  ASSERT_TRUE(j.is_object()) << o.telo;
  EXPECT_GT(j["hovorov"].get<int>(), 0) << o.telo;
  EXPECT_FALSE(j["linky"].empty()) << o.telo;
}

}  // namespace
}  // namespace brevlin
