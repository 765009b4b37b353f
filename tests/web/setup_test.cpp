// The setup wizard's server side against a real client on 127.0.0.1: when
// the wizard runs, the guards of its routes, the status, the save and the
// setup-mode server's end after the first save.
#include "web/setup.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "base/cesty.h"
#include "core/extnames.h"
#include "core/prenastavenie.h"
#include "core/secret.h"
#include "klient.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "staticke.h"
#include "verzia.h"
#include "web/heslo.h"
#include "windows/crontab.h"
#include "windows/instancia.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using test::Odozva;
using test::Posli;
using test::Ziadost;

TEST(SetupPotrebny, EachKindNeedsItsOwnSettings) {
  struct Pripad {
    const char* kind;
    std::function<void(Config&)> nastav;
    bool potrebny;
  } pripady[] = {
      {"freepbx", [](Config&) {}, true},
      {"freepbx", [](Config& c) { c.FreePBX.Host = "10.0.0.5"; }, false},
      {"", [](Config& c) { c.FreePBX.Host = "10.0.0.5"; }, false},
      {"openscape", [](Config&) {}, true},
      {"openscape", [](Config& c) { c.FreePBX.Host = "10.0.0.5"; }, false},
      // Kinds are compared exactly.
      {"Yeastar", [](Config& c) { c.FreePBX.Host = "10.0.0.5"; }, false},
      {"Yeastar",
       [](Config& c) {
         c.Yeastar.Host = "pbx";
         c.Yeastar.ClientID = "id";
       },
       true},
      {"yeastar", [](Config& c) { c.Yeastar.Host = "pbx"; }, true},
      {"yeastar",
       [](Config& c) {
         c.Yeastar.Host = "pbx";
         c.Yeastar.ClientID = "id";
       },
       false},
      {"3cx", [](Config& c) { c.ThreeCX.URL = "https://pbx"; }, true},
      {"threecx",
       [](Config& c) {
         c.ThreeCX.URL = "https://pbx";
         c.ThreeCX.ClientID = "id";
       },
       false},
      // The secrets are not required, the Grandstream password is.
      {"grandstream", [](Config& c) { c.Grandstream.Host = "ucm"; }, true},
      {"ucm",
       [](Config& c) {
         c.Grandstream.Host = "ucm";
         c.Grandstream.Password = "p";
       },
       false},
      {"3cx-cdr", [](Config&) {}, true},
      {"3cx-cdr",
       [](Config& c) {
         c.ThreeCXCDR.Rezim = "server";
         c.ThreeCXCDR.PovoleneIP = {"10.0.0.9"};
       },
       false},
      {"threecx-cdr", [](Config& c) { c.ThreeCXCDR.Host = "pbx"; }, false},
      {"smdr", [](Config&) {}, true},
      {"smdr", [](Config& c) { c.SMDR.Profile = "custom"; }, false},
      {"panasonic", [](Config& c) { c.SMDR.Pattern = "^x"; }, false},
      {"avaya", [](Config& c) { c.SMDR.Host = "pbx"; }, true},
      {"alcatel", [](Config& c) { c.SMDR.Profile = "alcatel"; }, false},
  };
  for (const auto& p : pripady) {
    Config c;
    c.PBXType = p.kind;
    p.nastav(c);
    c.SetupDone = !p.potrebny;  // plays no part
    EXPECT_EQ(SetupPotrebny(c), p.potrebny) << p.kind;
  }
}

TEST(SetupGuards, OnlyLoopbackClientsAndNamesOfThisComputerAreLocal) {
  struct Adresa {
    const char* vzdialena;
    bool lokalna;
  } adresy[] = {
      {"127.0.0.1:50312", true},
      {"127.9.8.7:1", true},
      {"[::1]:50312", true},
      {"::1", true},
      {"[::ffff:127.0.0.1]:80", true},
      {"192.168.1.20:50312", false},
      {"[::ffff:10.0.0.1]:80", false},
      {"[2001:db8::1]:443", false},
      {"localhost:80", false},
      {"", false},
      {"nieco", false},
  };
  for (const auto& a : adresy) {
    Poziadavka r;
    r.VzdialenaAdresa = a.vzdialena;
    EXPECT_EQ(lokalnyPozadavok(r), a.lokalna) << a.vzdialena;
  }
  std::vector<std::string> mena = {"kancelaria", "kancelaria.firma.sk"};
  struct Host {
    const char* hlavicka;
    bool lokalny;
  } hosty[] = {
      {"localhost:8088", true},
      {"LOCALHOST", true},
      {"localhost.:8088", true},
      {"127.0.0.1:8088", true},
      {"127.1.2.3", true},
      {"[::1]:8088", true},
      {"Kancelaria:8088", true},
      {"kancelaria.firma.sk", true},
      {"192.168.1.20:8088", false},
      {"10.0.0.1", false},
      {"zly.example:8088", false},
      {"localhost.zly.example", false},
      {"[2001:db8::1]:8088", false},
      {"[::1]x", false},
      {"", false},
  };
  for (const auto& h : hosty) EXPECT_EQ(LokalnyHost(h.hlavicka, mena), h.lokalny) << h.hlavicka;
}

TEST(SetupGuards, ErrorsAreJsonAndTheRequestsLanguageWins) {
  Odpoved w;
  chyba(w, "<zle> & \"viac\"", 418);
  EXPECT_EQ(w.Status, 418);
  EXPECT_EQ(w.Hlavicka("Content-Type").value_or(""), "application/json; charset=utf-8");
  EXPECT_EQ(w.Telo, "{\"chyba\":\"\\u003czle\\u003e \\u0026 \\\"viac\\\"\",\"ok\":false}\n");

  struct Pripad {
    const char* dotaz;
    const char* zCfg;
    const char* kod;
  } pripady[] = {{"jazyk=en", "sk", "en"},      {"", "en", "en"}, {"jazyk=", "cs", "cs"},
                 {"jazyk=klingon", "en", "sk"}, {"", "", "sk"},   {"a=1&jazyk=DE", "sk", "de"}};
  for (const auto& p : pripady) {
    Poziadavka r;
    r.Dotaz = p.dotaz;
    EXPECT_EQ(jazykPoziadavky(r, p.zCfg).Kod, p.kod) << p.dotaz;
  }
}

// ---- a temporary installation ----

std::string TestovaciHash(const std::string& heslo) {
  auto h = ZahashujHeslo(heslo, 1000);
  return h ? *h : std::string();
}

// A folder with config.json, the autostart of the test's own XDG folder and
// a crontab stand-in.
struct Instalacia {
  Instalacia() {
    crontab = platforma::NovyCrontab(test::ZastupcaCrontabu(dir.cesta()));
    spustanie = SluzbySpustania{&platforma::ZaznamSpustaniaSystemu(), crontab.get(),
                                [] { return std::string("/opt/brevlin/brevlin"); }};
    ::mkdir((dir / "data").c_str(), 0755);
  }
  std::string Cfg() const { return dir / "config.json"; }
  void ZapisCfg(const json& j) const { test::Zapis(Cfg(), j.dump(2)); }
  json CitajCfg() const { return json::parse(test::Precitaj(Cfg())); }
  Config Nacitany() const {
    auto n = loadConfig(Cfg());
    EXPECT_FALSE(n.chyba.has_value()) << (n.chyba ? n.chyba->text() : "");
    return n.hodnota;
  }

  test::DocasnyPriecinok dir;
  std::unique_ptr<platforma::Planovac> crontab;
  SluzbySpustania spustanie;
};

Ziadost Get(const std::string& url, std::vector<std::string> hlavicky = {}) {
  Ziadost z;
  z.url = url;
  z.hlavicky = std::move(hlavicky);
  return z;
}

Ziadost PostJSON(const std::string& url, const std::string& telo, std::vector<std::string> hlavicky = {}) {
  Ziadost z;
  z.url = url;
  z.metoda = "POST";
  z.telo = telo;
  z.hlavicky = std::move(hlavicky);
  z.hlavicky.push_back("Content-Type: application/json");
  return z;
}

// The setup-mode server on a port of its own, served on a task.
class SetupNaPozadi {
public:
  SetupNaPozadi(const Instalacia& i, Config cfg, MoznostiSetupu m = {}) {
    cfg.Listen = "127.0.0.1:0";
    if (cfg.DataDir == "data") cfg.DataDir = i.dir / "data";
    m.spustanie = i.spustanie;
    if (!m.brzda) m.brzda = &brzda_;
    auto s = SetupServer::Otvor(i.Cfg(), cfg, std::move(m));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this] {
      auto r = server_->Obsluhuj();
      std::lock_guard g(mu_);
      skoncil_ = true;
      if (!r) koniec_ = r.error().text();
    });
  }
  ~SetupNaPozadi() {
    if (vlakno_.joinable()) {
      // A server that was not saved into is ended by a save of nothing: the
      // test is over, the file no longer matters.
      server_->Zastav();
      vlakno_.join();
    }
  }
  std::string Url(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
  }
  bool Skoncil() {
    std::lock_guard g(mu_);
    return skoncil_;
  }
  // Waits for the end of serving (only a hang reaches the bound).
  std::string Koniec() {
    if (vlakno_.joinable()) vlakno_.join();
    std::lock_guard g(mu_);
    return koniec_;
  }
  SetupServer& server() { return *server_; }

private:
  BrzdaPrihlasenia brzda_;
  std::unique_ptr<SetupServer> server_;
  std::thread vlakno_;
  std::mutex mu_;
  bool skoncil_ = false;
  std::string koniec_;
};

std::string Text(std::string_view kluc, std::string_view jazyk = "sk") { return T(jazyk, kluc); }

std::string ChybaZ(const Odozva& o) {
  auto j = json::parse(o.telo, nullptr, false);
  if (!j.is_object() || !j.contains("chyba")) return "<no JSON error: " + o.telo + ">";
  EXPECT_EQ(j.value("ok", true), false);
  return j["chyba"].get<std::string>();
}

TEST(SetupServerTest, EveryOtherPathRedirectsToTheWizardAndIconsAndTextsAreServed) {
  Instalacia i;
  SetupNaPozadi s(i, Config{});
  for (const char* cesta : {"/", "/index", "/api/info", "/nieco/ine?x=1"}) {
    auto o = Posli(Get(s.Url(cesta)));
    EXPECT_EQ(o.status, 303) << cesta;
    EXPECT_EQ(o.Hlavicka("location"), "/setup") << cesta;
    EXPECT_EQ(o.Hlavicka("x-brevlin"), platforma::ZnamkaInstancie(i.dir / "data")) << cesta;
    EXPECT_EQ(o.Hlavicka("x-brevlin-verzia"), kVerzia) << cesta;
  }
  auto ikona = Posli(Get(s.Url("/znacka.svg")));
  EXPECT_EQ(ikona.status, 200);
  EXPECT_EQ(ikona.Hlavicka("content-type"), "image/svg+xml");
  EXPECT_EQ(ikona.telo, std::string(*staticke::Najdi("znacka.svg")));
  EXPECT_EQ(Posli(Get(s.Url("/favicon.svg"))).status, 200);

  auto lang = Posli(Get(s.Url("/api/lang?l=en")));
  ASSERT_EQ(lang.status, 200) << lang.telo;
  auto j = json::parse(lang.telo);
  EXPECT_EQ(j["kod"], "en");
  EXPECT_EQ(j["texty"]["sprievodca.udaje"], Text("sprievodca.udaje", "en"));
  EXPECT_EQ(json::parse(Posli(Get(s.Url("/api/lang"))).telo)["kod"], "sk");

  // The page, when this build has it; the plain-text refusal otherwise.
  auto stranka = Posli(Get(s.Url("/setup?krok=posta")));
  if (staticke::Najdi("setup.html")) {
    EXPECT_EQ(stranka.status, 200);
    EXPECT_EQ(stranka.Hlavicka("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(stranka.Hlavicka("x-frame-options"), "DENY");
    EXPECT_EQ(stranka.Hlavicka("content-security-policy"), "frame-ancestors 'none'");
  } else {
    EXPECT_EQ(stranka.status, 500);
    EXPECT_EQ(stranka.telo, Text("sprievodca.nenacital") + "\n");
  }

  auto typy = Posli(Get(s.Url("/api/setup/typy?jazyk=en")));
  ASSERT_EQ(typy.status, 200);
  auto t = json::parse(typy.telo)["typy"];
  ASSERT_TRUE(t.is_array());
  std::vector<std::string> kody;
  for (const auto& x : t) kody.push_back(x["kod"]);
  for (const char* k : {"freepbx", "yeastar", "smdr"}) {
    EXPECT_NE(std::find(kody.begin(), kody.end(), k), kody.end()) << k;
  }
}

TEST(SetupServerTest, ForeignPagesMethodsAndBodyTypesAreRefused) {
  Instalacia i;
  SetupNaPozadi s(i, Config{});
  std::string port = s.Url("").substr(std::string("http://127.0.0.1:").size());
  struct Pripad {
    std::vector<std::string> hlavicky;
    long status;
  } pripady[] = {
      {{}, 200},
      {{"Sec-Fetch-Site: same-origin"}, 200},
      {{"Sec-Fetch-Site: none"}, 200},
      {{"Host: localhost:" + port, "Origin: http://localhost:" + port}, 200},
      {{"Sec-Fetch-Site: cross-site"}, 403},
      {{"Sec-Fetch-Site: same-site"}, 403},
      {{"Origin: http://zly.example"}, 403},
      // A page that rebound its own name to 127.0.0.1 is a foreign page too.
      {{"Host: zly.example:" + port}, 403},
      {{"Host: zly.example:" + port, "Origin: http://zly.example:" + port}, 403},
      {{"Host: 192.168.1.20:" + port}, 403},
  };
  for (const auto& p : pripady) {
    auto o = Posli(Get(s.Url("/api/setup/stav"), p.hlavicky));
    EXPECT_EQ(o.status, p.status) << (p.hlavicky.empty() ? "" : p.hlavicky.back());
    if (p.status == 403) {
      EXPECT_EQ(ChybaZ(o), Text("sprievodca.cudzi_povod"));
    }
    auto u = Posli(PostJSON(s.Url("/api/setup/ulozit?jazyk=en"), "nie json", p.hlavicky));
    EXPECT_EQ(u.status, p.status == 403 ? 403 : 400) << u.telo;
  }

  auto get = Posli(Get(s.Url("/api/setup/ulozit")));
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.Hlavicka("allow"), "POST");
  EXPECT_EQ(ChybaZ(get), Text("chyba.metoda"));
  Ziadost text = PostJSON(s.Url("/api/setup/ulozit"), "{}");
  text.hlavicky = {"Content-Type: text/plain"};
  auto t = Posli(text);
  EXPECT_EQ(t.status, 415);
  EXPECT_EQ(ChybaZ(t), Text("chyba.json"));
  EXPECT_FALSE(s.server().Hotove());
}

TEST(SetupServerTest, AClientOnAnotherComputerGetsPlainTextInItsLanguage) {
  Instalacia i;
  MoznostiSetupu m;
  m.predRoutami = [](Handler h) {
    return [h](const Poziadavka& r, Odpoved& w) {
      Poziadavka zvonka = r;
      zvonka.VzdialenaAdresa = "192.168.1.20:50312";
      h(zvonka, w);
    };
  };
  SetupNaPozadi s(i, Config{}, m);
  struct Pripad {
    const char* cesta;
    const char* jazyk;
  } pripady[] = {{"/setup", "sk"},
                 {"/api/setup/stav", "sk"},
                 {"/api/setup/typy?jazyk=en", "en"},
                 {"/api/lang", "sk"},
                 {"/api/setup/ulozit?jazyk=de", "de"}};
  for (const auto& p : pripady) {
    auto o = Posli(Get(s.Url(p.cesta)));
    EXPECT_EQ(o.status, 403) << p.cesta;
    EXPECT_EQ(o.Hlavicka("content-type"), "text/plain; charset=utf-8") << p.cesta;
    EXPECT_EQ(o.telo, Text("sprievodca.len_lokalne", p.jazyk) + "\n") << p.cesta;
  }
  // Not even a save from there ends the wizard.
  EXPECT_EQ(Posli(PostJSON(s.Url("/api/setup/ulozit"), R"({"pbx_type":"smdr"})")).status, 403);
  EXPECT_FALSE(s.server().Hotove());
}

TEST(SetupServerTest, TheWizardLoginSharesTheBrakeAndLogsItsFailures) {
  Instalacia i;
  Config cfg;
  cfg.AdminUser = "spravca";
  cfg.AdminPass = TestovaciHash("Dobre-heslo1");
  BrzdaPrihlasenia brzda;
  std::atomic<int> posunSekund{0};
  MoznostiSetupu m;
  m.brzda = &brzda;
  m.hodiny = [&] { return BrzdaPrihlasenia::Okamih{} + 1000h + std::chrono::seconds(posunSekund.load()); };
  test::ZachytenyLog log;
  SetupNaPozadi s(i, cfg, m);

  auto bez = Posli(Get(s.Url("/api/setup/stav")));
  EXPECT_EQ(bez.status, 401);
  EXPECT_EQ(bez.Hlavicka("www-authenticate"), "Basic realm=\"Brevlin\"");
  EXPECT_EQ(ChybaZ(bez), Text("chyba.prihlasenie"));
  EXPECT_EQ(Posli(Get(s.Url("/setup"))).status, 401);

  Ziadost dobre = Get(s.Url("/api/setup/stav"));
  dobre.menoHeslo = "spravca:Dobre-heslo1";
  EXPECT_EQ(Posli(dobre).status, 200);

  // A failed login of the main interface counts on the same brake.
  Handler web = ObalPrihlasenim(
      cfg, brzda, m.hodiny, [] { return NovyPrekladac("sk"); }, [](const Poziadavka&, Odpoved& w) { w.Status = 200; });
  Poziadavka r;
  r.VzdialenaAdresa = "127.0.0.1:40000";
  r.Hlavicky_ = {{"Authorization", "Basic c3ByYXZjYTp6bGU="}};  // spravca:zle
  Odpoved w;
  web(r, w);
  EXPECT_EQ(w.Status, 401);
  posunSekund += 1;

  Ziadost zle = Get(s.Url("/api/setup/stav?jazyk=en"));
  zle.menoHeslo = "spravca:zle";
  for (int n = 2; n <= BrzdaPrihlasenia::volnePokusy; ++n) {
    auto o = Posli(zle);
    EXPECT_EQ(o.status, 401) << n;
    EXPECT_EQ(ChybaZ(o), Text("chyba.prihlasenie", "en"));
    EXPECT_TRUE(log.Obsahuje("Zle prihlasenie do sprievodcu z 127.0.0.1 (" + std::to_string(n) + ". pokus po sebe)"))
        << log.Text();
    posunSekund += 1;
  }
  posunSekund -= 1;
  auto brzdene = Posli(dobre);
  EXPECT_EQ(brzdene.status, 429);
  EXPECT_EQ(brzdene.Hlavicka("retry-after"), "2");  // a wait of exactly 1 s: 1 + 1
  EXPECT_EQ(ChybaZ(brzdene), Text("chyba.vela_pokusov"));
  // The method check comes before the login and counts no failure.
  EXPECT_EQ(Posli(Get(s.Url("/api/setup/ulozit"))).status, 405);

  posunSekund = 1000;
  EXPECT_EQ(Posli(dobre).status, 200);
  Ziadost koniec = PostJSON(s.Url("/api/setup/ulozit"), R"({"pbx_type":"smdr"})");
  koniec.menoHeslo = "spravca:Dobre-heslo1";
  EXPECT_EQ(Posli(koniec).status, 200);
  EXPECT_EQ(s.Koniec(), "");
}

TEST(SetupServerTest, TheStatusHoldsTheSettingsButNoSecret) {
  Instalacia i;
  auto chranene = EncryptSecret("chraneneYeastar");
  ASSERT_TRUE(chranene);
  std::string hash = TestovaciHash("Webove-heslo1");
  test::Zapis(i.dir / "klapky.csv", "klapka;meno;limit\n101;Novák;20\n102;;5\n");
  i.ZapisCfg({{"pbx_type", "yeastar"},
              {"setup_done", true},
              {"admin_user", "spravca"},
              {"admin_pass", hash},
              {"vat_rate", 23},
              {"prices_with_vat", true},
              {"billing_start_day", 15},
              {"retention_months", 24},
              {"freepbx", {{"host", "10.0.0.5"}, {"password", "citatelneFreePBX"}, {"database", "cdr"}}},
              {"yeastar", {{"host", "pbx"}, {"port", 8088}, {"client_id", "id1"}, {"client_secret", *chranene}}},
              {"threecx", {{"url", "https://3cx:5001"}, {"client_id", "c"}, {"client_secret", "citatelne3CX"}}},
              {"grandstream", {{"host", "ucm"}, {"user", "cdrapi"}, {"password", "citatelneUCM"}}},
              {"smdr", {{"profile", "panasonic-ns"}, {"host", "pbx"}, {"user", "SMDR"}, {"password", "citatelneSMDR"}}},
              {"smtp", {{"host", "smtp.firma.sk"}, {"user", "u"}, {"password", "citatelneSMTP"}}},
              {"bezpecnost", {{"email", "it@firma.sk"}}},
              {"trunks", {{"SIP-O2", {{"operator", "O2"}}}}}});
  SetupNaPozadi s(i, Config{});
  auto o = Posli(Get(s.Url("/api/setup/stav")));
  ASSERT_EQ(o.status, 200) << o.telo;
  for (const char* tajne : {"citatelneFreePBX", "chraneneYeastar", "citatelne3CX", "citatelneUCM", "citatelneSMDR",
                            "citatelneSMTP", "dpapi:", "pbkdf2", "password", "secret"}) {
    EXPECT_EQ(o.telo.find(tajne), std::string::npos) << tajne;
  }
  EXPECT_EQ(o.telo.find(hash), std::string::npos);
  auto j = json::parse(o.telo);
  EXPECT_EQ(j["verzia"], kVerzia);
  EXPECT_EQ(j["pbx_type"], "yeastar");
  EXPECT_EQ(j["setup_done"], true);
  EXPECT_EQ(j["pripojenie"], json({{"host", "10.0.0.5"}, {"port", 3306}, {"user", "cdruser"}, {"db", "cdr"}}));
  EXPECT_EQ(j["yeastar"]["host"], "pbx");
  EXPECT_EQ(j["yeastar"]["port"], 8088);
  EXPECT_EQ(j["yeastar"]["client_id"], "id1");
  EXPECT_EQ(j["grandstream"]["user"], "cdrapi");
  EXPECT_EQ(j["smtp"]["host"], "smtp.firma.sk");
  EXPECT_EQ(j["smtp"]["heslo_ulozene"], true);
  EXPECT_EQ(j["smdr"]["user"], "SMDR");
  EXPECT_EQ(j["smdr"]["heslo_ulozene"], true);
  EXPECT_EQ(j["bezpecnost_email"], "it@firma.sk");
  EXPECT_EQ(j["vat_rate"], 23);
  EXPECT_EQ(j["prices_with_vat"], true);
  EXPECT_EQ(j["billing_start_day"], 15);
  EXPECT_EQ(j["retention_months"], 24);
  EXPECT_EQ(j["admin_user"], "spravca");
  EXPECT_EQ(j["trunks"]["SIP-O2"]["operator"], "O2");
  EXPECT_EQ(j["klapky"], json::parse(R"([{"ext":"101","name":"Novák"}])"));
  EXPECT_EQ(j["autostart"], false);
  EXPECT_EQ(j["autostart_ine"], false);
}

// ---- the save ----

// The running program's registration on a real server: no done signal, a
// reload signal.
class BeziaciProgram {
public:
  explicit BeziaciProgram(const Instalacia& i, std::shared_ptr<ExtNameStore> names = nullptr) {
    KontextSprievodcu k;
    k.cfgPath = i.Cfg();
    k.zmena = zmena;
    k.names = std::move(names);
    k.brzda = &brzda_;
    k.spustanie = i.spustanie;
    RegistrujSetup(smerovac_, k);
    NastaveniaServera n;
    n.Adresa = "127.0.0.1:0";
    auto s = WebServer::Otvor(n);
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this] {
      auto r = server_->Obsluhuj([this](const Poziadavka& poziadavka, Odpoved& w) { smerovac_.Obsluz(poziadavka, w); });
      (void)r;
    });
  }
  ~BeziaciProgram() {
    if (server_) server_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
  }
  std::string Url(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
  }
  Odozva Uloz(const std::string& telo) { return Posli(PostJSON(Url("/api/setup/ulozit"), telo)); }
  // The same request answered on this thread, as a handler task would.
  Odpoved UlozTu(const std::string& telo) {
    Poziadavka r;
    r.Metoda = "POST";
    r.Cesta = "/api/setup/ulozit";
    r.Hlavicky_ = {{"Host", "localhost:8088"}, {"Content-Type", "application/json"}};
    r.VzdialenaAdresa = "127.0.0.1:50000";
    r.Telo = telo;
    Odpoved w;
    smerovac_.Obsluz(r, w);
    return w;
  }

  std::shared_ptr<Prenastavenie> zmena = NovePrenastavenie();

private:
  BrzdaPrihlasenia brzda_;
  Smerovac smerovac_;
  std::unique_ptr<WebServer> server_;
  std::thread vlakno_;
};

std::string Odsifruj(const std::string& s) {
  EXPECT_TRUE(IsEncrypted(s)) << s;
  auto p = DecryptSecret(s);
  return p ? *p : "<" + p.error().text() + ">";
}

TEST(SetupUlozit, TheSaveMergesEachKindsSectionAndTheSingleSettings) {
  auto yeastarSecret = EncryptSecret("ulozeneYeastar");
  auto smtpHeslo = EncryptSecret("ulozeneSMTP");
  ASSERT_TRUE(yeastarSecret && smtpHeslo);
  const json zaklad = {
      {"pbx_type", "freepbx"},
      {"language", "sk"},
      {"currency", "EUR"},
      {"billing_start_day", 10},
      {"retention_months", 12},
      {"vat_rate", 20},
      {"admin_user", "stary"},
      {"admin_pass", "pbkdf2-sha256:1:YWJj:ZGVm"},
      {"freepbx", {{"host", "10.0.0.5"}, {"user", "cdr"}, {"password", "citatelne"}, {"database", "asteriskcdrdb"}}},
      {"yeastar", {{"host", "pbx.firma.sk"}, {"port", 8088}, {"client_id", "id1"}, {"client_secret", *yeastarSecret}}},
      {"grandstream", {{"host", "ucm"}, {"port", 8443}, {"user", "cdrapi"}, {"password", "citatelneUCM"}}},
      {"threecx",
       {{"url", "https://3cx.firma.sk:5001"},
        {"client_id", "c1"},
        {"client_secret", ""},
        {"trunk_names", {{"10001", "O2"}}},
        {"blok_predvolby", "00"}}},
      {"smdr",
       {{"mode", "listen"},
        {"host", "10.0.0.7"},
        {"port", 2300},
        {"user", "SMDR"},
        {"password", "citatelneSMDR"},
        {"pattern", "^vlastny$"},
        {"log_vsetky_riadky", true}}},
      {"threecx_cdr", {{"rezim", "server"}, {"log_vsetky_riadky", true}}},
      {"smtp",
       {{"host", "smtp.firma.sk"},
        {"port", 587},
        {"user", "brevlin"},
        {"password", *smtpHeslo},
        {"from", "brevlin@firma.sk"}}},
      {"bezpecnost", {{"email", "it@firma.sk"}, {"kontakt_servis", "servis"}}},
      {"trunks", {{"SIP-O2", {{"operator", "O2"}}}}},
  };
  const std::string fpbx = R"("freepbx":{"host":"10.0.0.5","user":"cdr"})";
  struct Pripad {
    const char* nazov;
    std::string telo;
    long status;
    std::string chyba;  // the error's text, for a refusal
    std::function<void(const Config& c, const json& ans)> over;
  } pripady[] = {
      {"yeastar with an empty secret keeps the stored one",
       R"({"pbx_type":"yeastar","yeastar":{"host":" PBX.firma.sk ","port":8088,"client_id":"id1","client_secret":""}})",
       200, "",
       [&](const Config& c, const json&) {
         EXPECT_EQ(c.Yeastar.ClientSecret, *yeastarSecret);
         EXPECT_EQ(c.PBXType, "yeastar");
         EXPECT_TRUE(c.SetupDone);
         // The other kinds' sections are not touched.
         EXPECT_EQ(c.FreePBX.Password, "citatelne");
         EXPECT_EQ(c.Grandstream.Password, "citatelneUCM");
       }},
      {"yeastar with a new secret stores it protected",
       R"({"pbx_type":"yeastar","yeastar":{"host":"iny","port":9000,"client_id":"id2","client_secret":"noveTajne"}})",
       200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(Odsifruj(c.Yeastar.ClientSecret), "noveTajne");
         EXPECT_EQ(c.Yeastar.Host, "iny");
       }},
      {"yeastar with an empty secret for another port is refused",
       R"({"pbx_type":"yeastar","yeastar":{"host":"pbx.firma.sk","port":8089,"client_id":"id1"}})", 400,
       Text("sprievodca.heslo_znova"), nullptr},
      {"grandstream with an empty password for another user is refused",
       R"({"pbx_type":"ucm","grandstream":{"host":"ucm","port":8443,"user":"admin","password":""}})", 400,
       Text("sprievodca.heslo_znova"), nullptr},
      {"grandstream with its stored target keeps the password, protected by the save only when new",
       R"({"pbx_type":"grandstream","grandstream":{"host":"UCM","port":8443,"user":"cdrapi","insecure_tls":false}})",
       200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(c.Grandstream.Password, "citatelneUCM");
         EXPECT_FALSE(c.Grandstream.InsecureTLS);
       }},
      {"grandstream without the certificate check needs the password again",
       R"({"pbx_type":"grandstream","grandstream":{"host":"ucm","port":8443,"user":"cdrapi","insecure_tls":true}})",
       400, Text("sprievodca.heslo_znova"), nullptr},
      {"grandstream without the certificate check takes a typed password",
       R"({"pbx_type":"grandstream","grandstream":{"host":"ucm","port":8443,"user":"cdrapi","password":"noveUCM","insecure_tls":true}})",
       200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(Odsifruj(c.Grandstream.Password), "noveUCM");
         EXPECT_TRUE(c.Grandstream.InsecureTLS);
       }},
      {"yeastar stored over plain HTTP keeps its secret over TLS",
       R"({"pbx_type":"yeastar","yeastar":{"host":"pbx.firma.sk","port":8088,"client_id":"id1","use_https":true,"insecure_tls":true}})",
       200, "",
       [&](const Config& c, const json&) {
         EXPECT_EQ(c.Yeastar.ClientSecret, *yeastarSecret);
         EXPECT_TRUE(c.Yeastar.UseHTTPS);
       }},
      {"3cx normalises the address and keeps the hand-set keys",
       R"({"pbx_type":"3cx","threecx":{"url":"novy.firma.sk/","client_id":"c2","client_secret":"tajne3cx"}})", 200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(c.ThreeCX.URL, "https://novy.firma.sk:5001");
         EXPECT_EQ(Odsifruj(c.ThreeCX.ClientSecret), "tajne3cx");
         EXPECT_EQ(c.ThreeCX.TrunkNames.at("10001"), "O2");
         EXPECT_EQ(c.ThreeCX.BlokPredvolby, "00");
       }},
      {"freepbx without a password protects the readable stored one",
       R"({"pbx_type":"","freepbx":{"host":"10.0.0.5","user":"cdr","port":3306}})", 200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(c.PBXType, "freepbx");
         EXPECT_EQ(Odsifruj(c.FreePBX.Password), "citatelne");
         EXPECT_EQ(c.FreePBX.Database, "asteriskcdrdb");
       }},
      {"freepbx without a password for another host is refused", R"({"freepbx":{"host":"10.0.0.6","user":"cdr"}})", 400,
       Text("sprievodca.heslo_znova"), nullptr},
      {"freepbx without a host is refused", R"({"freepbx":{"host":"","user":"cdr","password":"x"}})", 400,
       Text("sprievodca.chyba_pripojenia"), nullptr},
      {"freepbx without its section is refused", R"({"pbx_type":"freepbx"})", 400, Text("sprievodca.chyba_pripojenia"),
       nullptr},
      {"smdr keeps the hand-set pattern and the all-lines switch and gets the raw-log default",
       R"({"pbx_type":"smdr","smdr":{"mode":"listen","port":2400,"profile":"custom","log_vsetky_riadky":false}})", 200,
       "",
       [&](const Config& c, const json&) {
         EXPECT_EQ(c.SMDR.Port, 2400);
         EXPECT_EQ(c.SMDR.Pattern, "^vlastny$");
         EXPECT_TRUE(c.SMDR.LogVsetkyRiadky);
         EXPECT_EQ(c.SMDR.SurovyLog, SpojCesty(c.DataDir, "smdr-neprecitane.log"));
       }},
      {"smdr of a dialled Panasonic with an empty password for its stored target keeps it, protected",
       R"({"pbx_type":"panasonic","smdr":{"profile":"panasonic-ns","mode":"connect","host":"10.0.0.7","password":""}})",
       200, "",
       [](const Config& c, const json&) {
         EXPECT_TRUE(IsEncrypted(c.SMDR.Password));
         EXPECT_EQ(Odsifruj(c.SMDR.Password), "citatelneSMDR");
         EXPECT_EQ(c.SMDR.User, "SMDR");
       }},
      {"smdr of a dialled Panasonic with a new password stores it protected",
       R"({"pbx_type":"panasonic","smdr":{"profile":"panasonic-ns","mode":"connect","host":"10.0.0.8","password":"noveSMDR"}})",
       200, "", [](const Config& c, const json&) { EXPECT_EQ(Odsifruj(c.SMDR.Password), "noveSMDR"); }},
      {"smdr of a dialled Panasonic without a password for another user is refused",
       R"({"pbx_type":"panasonic","smdr":{"profile":"panasonic-ns","mode":"connect","host":"10.0.0.7","user":"ine"}})",
       400, Text("sprievodca.heslo_znova"), nullptr},
      {"smdr that logs in nowhere drops a password stored for another target",
       R"({"pbx_type":"avaya","smdr":{"profile":"avaya-ipoffice","mode":"listen","host":"10.0.0.8"}})", 200, "",
       [](const Config& c, const json&) { EXPECT_EQ(c.SMDR.Password, ""); }},
      {"3cx-cdr gets its own raw-log default",
       R"({"pbx_type":"threecx-cdr","threecx_cdr":{"povolene_ip":["10.0.0.9"]}})", 200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(c.ThreeCXCDR.SurovyLog, SpojCesty(c.DataDir, "3cx-cdr-neprecitane.log"));
         EXPECT_TRUE(c.ThreeCXCDR.LogVsetkyRiadky);
         EXPECT_EQ(c.ThreeCXCDR.Rezim, "server");
       }},
      {"smtp absent leaves the mail section whole", "{" + fpbx + "}", 200, "",
       [&](const Config& c, const json&) {
         EXPECT_EQ(c.SMTP.Password, *smtpHeslo);
         EXPECT_EQ(c.SMTP.From, "brevlin@firma.sk");
         EXPECT_EQ(c.Bezpecnost.Email, "it@firma.sk");
       }},
      {"smtp with an empty password for the same server keeps it and takes the rest",
       "{" + fpbx +
           R"(,"smtp":{"host":"SMTP.firma.sk","port":0,"user":"brevlin","password":"","insecure_tls":false},"bezpecnost_email":"  sef@firma.sk "})",
       200, "",
       [&](const Config& c, const json&) {
         EXPECT_EQ(c.SMTP.Password, *smtpHeslo);
         EXPECT_EQ(c.SMTP.Port, 0);
         EXPECT_EQ(c.SMTP.From, "");
         EXPECT_EQ(c.SMTP.Host, "SMTP.firma.sk");
         EXPECT_EQ(c.Bezpecnost.Email, "sef@firma.sk");
         EXPECT_EQ(c.Bezpecnost.KontaktServis, "servis");
       }},
      {"smtp with an empty password and the certificate check off is refused",
       "{" + fpbx + R"(,"smtp":{"host":"smtp.firma.sk","port":587,"user":"brevlin","insecure_tls":true}})", 400,
       Text("sprievodca.posta_heslo_znova"), nullptr},
      {"smtp with an empty password for another server is refused",
       "{" + fpbx + R"(,"smtp":{"host":"smtp.iny.sk","user":"brevlin"}})", 400, Text("sprievodca.posta_heslo_znova"),
       nullptr},
      {"smtp with a new password stores it protected",
       "{" + fpbx + R"(,"smtp":{"host":"smtp.iny.sk","user":"x","password":"noveSMTP"},"bezpecnost_email":""})", 200,
       "",
       [](const Config& c, const json&) {
         EXPECT_EQ(Odsifruj(c.SMTP.Password), "noveSMTP");
         EXPECT_EQ(c.Bezpecnost.Email, "");
       }},
      {"trunks null leave the trunk map", "{" + fpbx + R"(,"trunks":null})", 200, "",
       [](const Config& c, const json&) { EXPECT_EQ(c.Trunks.size(), 1u); }},
      {"trunks as an empty object empty the map", "{" + fpbx + R"(,"trunks":{}})", 200, "",
       [](const Config& c, const json&) { EXPECT_TRUE(c.Trunks.empty()); }},
      {"trunks replace the map whole", "{" + fpbx + R"(,"trunks":{"SIP-T":{"operator":"Telekom","free_minutes":100}}})",
       200, "",
       [](const Config& c, const json&) {
         ASSERT_EQ(c.Trunks.size(), 1u);
         EXPECT_EQ(c.Trunks.at("SIP-T").FreeMinutes, 100);
       }},
      {"a password of 7 characters is refused", "{" + fpbx + R"(,"admin_pass":"1234567"})", 400,
       Text("sprievodca.heslo_kratke"), nullptr},
      {"characters count, not bytes", "{" + fpbx + R"(,"admin_pass":"ľščťžýá"})", 400, Text("sprievodca.heslo_kratke"),
       nullptr},
      {"a password of 8 characters is stored as a hash",
       "{" + fpbx + R"(,"admin_pass":"ľščťžýáí","admin_user":"novy"})", 200, "",
       [](const Config& c, const json& ans) {
         EXPECT_TRUE(c.AdminPass.starts_with("pbkdf2-sha256:")) << c.AdminPass;
         EXPECT_TRUE(OverHeslo(c.AdminPass, "ľščťžýáí"));
         EXPECT_EQ(c.AdminUser, "novy");
         EXPECT_EQ(ans["restart_potrebny"], true);
       }},
      {"start day 0 keeps the stored day, retention and VAT take the missing key as 0",
       "{" + fpbx + R"(,"billing_start_day":0})", 200, "",
       [](const Config& c, const json& ans) {
         EXPECT_EQ(c.BillingStartDay, 10);
         EXPECT_EQ(c.RetentionMonths, 0);
         EXPECT_EQ(c.VATRate, 0);
         EXPECT_EQ(c.AdminPass, "pbkdf2-sha256:1:YWJj:ZGVm");
         EXPECT_EQ(c.AdminUser, "stary");
         EXPECT_EQ(ans["restart_potrebny"], true);
       }},
      {"start day 28 is taken", "{" + fpbx + R"(,"billing_start_day":28,"retention_months":12,"vat_rate":20})", 200, "",
       [](const Config& c, const json& ans) {
         EXPECT_EQ(c.BillingStartDay, 28);
         EXPECT_EQ(ans["restart_potrebny"], true);
       }},
      {"start day 29 keeps the stored day; nothing that needs a restart changed",
       "{" + fpbx + R"(,"billing_start_day":29,"retention_months":12,"vat_rate":20,"mena":"","jazyk":""})", 200, "",
       [](const Config& c, const json& ans) {
         EXPECT_EQ(c.BillingStartDay, 10);
         EXPECT_EQ(c.Language, "sk");
         EXPECT_EQ(ans["restart_potrebny"], false);
         EXPECT_EQ(ans["autostart_chyba"], "");
       }},
      {"the single settings",
       "{" + fpbx +
           R"(,"mena":"CZK","jazyk":"cs","import_months":6,"ext_max_len":5,"retention_months":24,"vat_rate":21,"prices_with_vat":true})",
       200, "",
       [](const Config& c, const json&) {
         EXPECT_EQ(c.Currency, "CZK");
         EXPECT_EQ(c.Language, "cs");
         EXPECT_EQ(c.ImportMonths, 6);
         EXPECT_EQ(c.ExtMaxLen, 5);
         EXPECT_EQ(c.RetentionMonths, 24);
         EXPECT_EQ(c.VATRate, 21);
         EXPECT_TRUE(c.PricesWithVAT);
       }},
      {"a body that is not JSON", "{nie", 400, Text("sprievodca.udaje"), nullptr},
      {"a key of the wrong type", R"({"pbx_type":"smdr","smdr":{"port":"2300"}})", 400, Text("sprievodca.udaje"),
       nullptr},
      {"a list of names that is not a list", "{" + fpbx + R"(,"klapky":{"101":"x"}})", 400, Text("sprievodca.udaje"),
       nullptr},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    Instalacia i;
    i.ZapisCfg(zaklad);
    std::string pred = test::Precitaj(i.Cfg());
    BeziaciProgram b(i);
    auto o = b.Uloz(p.telo);
    ASSERT_EQ(o.status, p.status) << o.telo;
    if (p.status != 200) {
      EXPECT_EQ(ChybaZ(o), p.chyba);
      EXPECT_EQ(test::Precitaj(i.Cfg()), pred);
      EXPECT_FALSE(b.zmena->Vezmi(0ms));
      continue;
    }
    auto ans = json::parse(o.telo);
    EXPECT_EQ(ans["ok"], true);
    // The running collection loop is told to read the file again.
    EXPECT_TRUE(b.zmena->Vezmi(0ms));
    if (p.over) p.over(i.Nacitany(), ans);
  }
}

TEST(SetupUlozit, RawLogPathsAreWrittenRelativeAndACustomOneSurvives) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"data_dir", "data"}, {"smdr", {{"profile", "custom"}}}});
  BeziaciProgram b(i);
  ASSERT_EQ(b.Uloz(R"({"pbx_type":"smdr","smdr":{"mode":"listen","port":2300}})").status, 200);
  EXPECT_EQ(i.CitajCfg()["smdr"]["surovy_log"], "data/smdr-neprecitane.log");

  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"surovy_log", "/var/log/brevlin-smdr.log"}}}});
  ASSERT_EQ(b.Uloz(R"({"pbx_type":"avaya","smdr":{"profile":"avaya"}})").status, 200);
  EXPECT_EQ(i.CitajCfg()["smdr"]["surovy_log"], "/var/log/brevlin-smdr.log");
  EXPECT_EQ(i.CitajCfg()["pbx_type"], "avaya");
}

TEST(SetupUlozit, ExtensionNamesKeepEverythingElseOfTheDirectory) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}});
  test::Zapis(i.dir / "klapky.csv", "klapka;meno;limit;sukromie\n101;Novák;20;diskretna\n102;Horváth;5;\n");
  test::Zapis(i.dir / "skupiny.csv", "klapka;skupina\n101;Obchod\n");
  {
    BeziaciProgram b(i);
    auto o = b.Uloz(
        R"({"pbx_type":"smdr","klapky":[{"ext":"101","name":"Nováková"},{"ext":"103","name":"Sklad"},{"ext":"102","name":""}]})");
    ASSERT_EQ(o.status, 200) << o.telo;
    auto n = NovyKlapkyStore(i.dir / "klapky.csv", i.dir / "skupiny.csv");
    ASSERT_FALSE(n.chyba.has_value());
    EXPECT_EQ(n.hodnota->Name("101"), "Nováková");
    EXPECT_EQ(n.hodnota->Limit("101"), 20);
    EXPECT_EQ(n.hodnota->UrovenSukromia("101"), "diskretna");
    EXPECT_EQ(n.hodnota->Skupina("101"), "Obchod");
    EXPECT_EQ(n.hodnota->Name("102"), "");
    EXPECT_EQ(n.hodnota->Limit("102"), 5);
    EXPECT_EQ(n.hodnota->Name("103"), "Sklad");

    // The row check of the directory: a name longer than a directory holds.
    std::string dlhe(maxExtNameLen + 1, 'x');
    std::string pred = test::Precitaj(i.dir / "klapky.csv");
    auto zle = b.Uloz(R"({"pbx_type":"smdr","klapky":[{"ext":"101","name":")" + dlhe + R"("}]})");
    EXPECT_EQ(zle.status, 400);
    EXPECT_TRUE(ChybaZ(zle).starts_with("Mená klapiek: ")) << zle.telo;
    EXPECT_EQ(test::Precitaj(i.dir / "klapky.csv"), pred);
  }
  // A names file that cannot be read is not overwritten from nothing, and
  // the configuration stays as it was.
  test::Zapis(i.dir / "klapky.csv", "klapka;meno\n101;\"neuzavrete\n");
  std::string predCfg = test::Precitaj(i.Cfg());
  {
    BeziaciProgram b(i);
    auto o = b.Uloz(R"({"pbx_type":"smdr","klapky":[{"ext":"101","name":"A"}]})");
    EXPECT_EQ(o.status, 500);
    EXPECT_TRUE(ChybaZ(o).starts_with("Mená klapiek sa nepodarilo uložiť: ")) << o.telo;
    EXPECT_EQ(test::Precitaj(i.dir / "klapky.csv"), "klapka;meno\n101;\"neuzavrete\n");
    EXPECT_EQ(test::Precitaj(i.Cfg()), predCfg);
  }
  // In the running program the names go through the live directory.
  test::Zapis(i.dir / "klapky.csv", "klapka;meno;limit\n101;Novák;20\n");
  auto zivy = NovyKlapkyStore(i.dir / "klapky.csv", i.dir / "skupiny.csv");
  ASSERT_FALSE(zivy.chyba.has_value());
  BeziaciProgram b(i, zivy.hodnota);
  ASSERT_EQ(b.Uloz(R"({"pbx_type":"smdr","klapky":[{"ext":"104","name":"Recepcia"}]})").status, 200);
  EXPECT_EQ(zivy.hodnota->Name("104"), "Recepcia");
  EXPECT_EQ(zivy.hodnota->Name("101"), "Novák");
  EXPECT_EQ(zivy.hodnota->Limit("101"), 20);
}

// Runs `f` on a task of its own without the power to pass over file
// permissions (the tests may run as root).
void BezPravNaSubory(const std::function<void()>& f) {
  std::thread t([&] {
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct d[2]{};
    if (::syscall(SYS_capget, &h, d) == 0) {
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) d[cap / 32].effective &= ~(1u << (cap % 32));
      ::syscall(SYS_capset, &h, d);
    }
    f();
  });
  t.join();
}

TEST(SetupUlozit, WhatCannotBeWrittenOrProtectedLeavesTheFileAsItWas) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}});
  BeziaciProgram b(i);

  // A secret that cannot be protected is never written readable.
  std::string pred = test::Precitaj(i.Cfg());
  std::string stary = getenv("XDG_CONFIG_HOME");
  std::string staryDomov = getenv("HOME");
  test::Zapis(i.dir / "nie-priecinok", "");
  setenv("HOME", (i.dir / "nie-priecinok").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (i.dir / "nie-priecinok").c_str(), 1);
  auto o = b.UlozTu(R"({"pbx_type":"yeastar","yeastar":{"host":"pbx","client_id":"id","client_secret":"tajne"}})");
  setenv("HOME", staryDomov.c_str(), 1);
  setenv("XDG_CONFIG_HOME", stary.c_str(), 1);
  EXPECT_EQ(o.Status, 500);
  EXPECT_TRUE(json::parse(o.Telo)["chyba"].get<std::string>().starts_with("Konfiguráciu sa nepodarilo uložiť: "))
      << o.Telo;
  EXPECT_EQ(test::Precitaj(i.Cfg()), pred);

  // A configuration folder that cannot be written.
  ::chmod(i.dir.cesta().c_str(), 0555);
  Odpoved w;
  BezPravNaSubory([&] { w = b.UlozTu(R"({"pbx_type":"smdr","smdr":{"port":2301}})"); });
  ::chmod(i.dir.cesta().c_str(), 0755);
  EXPECT_EQ(w.Status, 500) << w.Telo;
  EXPECT_TRUE(json::parse(w.Telo)["chyba"].get<std::string>().starts_with("Konfiguráciu sa nepodarilo uložiť: "))
      << w.Telo;
  EXPECT_EQ(test::Precitaj(i.Cfg()), pred);

  // A configuration that cannot be read.
  test::Zapis(i.Cfg(), "{zle");
  auto n = b.Uloz(R"({"pbx_type":"smdr"})");
  EXPECT_EQ(n.status, 500);
  EXPECT_TRUE(ChybaZ(n).starts_with("Pôvodnú konfiguráciu sa nepodarilo načítať: ")) << n.telo;
  EXPECT_EQ(test::Precitaj(i.Cfg()), "{zle");
}

TEST(SetupUlozit, AutostartIsSwitchedAndItsFailureDoesNotFailTheSave) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}});
  BeziaciProgram b(i);
  auto zapni = b.Uloz(R"({"pbx_type":"smdr","autostart":true})");
  ASSERT_EQ(zapni.status, 200) << zapni.telo;
  EXPECT_EQ(json::parse(zapni.telo)["autostart_chyba"], "");
  EXPECT_TRUE(StavSpustania(i.Cfg(), i.spustanie).zapnute);
  EXPECT_TRUE(UlohaStrazeExistuje(i.spustanie));

  // The autostart folder is a file: the record cannot be written.
  std::string stary = getenv("XDG_CONFIG_HOME");
  std::string xdg = i.dir / "xdg";
  ::mkdir(xdg.c_str(), 0755);
  test::Zapis(xdg + "/autostart", "");
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  test::ZachytenyLog log;
  auto o = b.Uloz(R"({"pbx_type":"smdr","autostart":true,"smdr":{"port":2302}})");
  setenv("XDG_CONFIG_HOME", stary.c_str(), 1);
  ASSERT_EQ(o.status, 200) << o.telo;
  std::string chyba = json::parse(o.telo)["autostart_chyba"];
  EXPECT_FALSE(chyba.empty());
  EXPECT_TRUE(log.Obsahuje("Automaticke spustanie sa nepodarilo nastavit: " + chyba)) << log.Text();
  EXPECT_EQ(i.Nacitany().SMDR.Port, 2302);

  ASSERT_EQ(b.Uloz(R"({"pbx_type":"smdr"})").status, 200);
  EXPECT_FALSE(StavSpustania(i.Cfg(), i.spustanie).zapnute);
}

TEST(SetupUlozit, AWatchdogTaskThatCannotBeMadeOrRemovedIsSaidInTheAnswer) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}});
  BeziaciProgram b(i);
  // The scheduler refuses every change while this file lies beside it.
  const std::string zlyhaj = i.dir / "zlyhaj";
  // What the answer's text holds before the scheduler's own words.
  auto uvod = [](std::string_view kluc, std::string_view jazyk) {
    std::string t = Text(kluc, jazyk);
    return t.substr(0, t.find("{0}"));
  };
  struct Pripad {
    bool zapnut;
    const char* jazyk;
    const char* kluc;
  };
  for (const Pripad& p :
       {Pripad{true, "sk", "sprievodca.straz_nevytvorena"}, Pripad{false, "en", "sprievodca.straz_nezrusena"}}) {
    SCOPED_TRACE(p.kluc);
    // Switching off has a task to remove: one made while the scheduler took it.
    ::unlink(zlyhaj.c_str());
    if (!p.zapnut) {
      ASSERT_EQ(b.Uloz(R"({"pbx_type":"smdr","autostart":true})").status, 200);
    }
    test::Zapis(zlyhaj, "");
    test::ZachytenyLog log;
    auto o = Posli(PostJSON(b.Url(std::string("/api/setup/ulozit?jazyk=") + p.jazyk),
                            std::string(R"({"pbx_type":"smdr","autostart":)") + (p.zapnut ? "true" : "false") + "}"));
    ASSERT_EQ(o.status, 200) << o.telo;
    std::string chyba = json::parse(o.telo)["autostart_chyba"];
    EXPECT_TRUE(chyba.starts_with(uvod(p.kluc, p.jazyk))) << chyba;
    EXPECT_NE(chyba.find("crontab: permission denied"), std::string::npos) << chyba;
    // The logon record followed the switch all the same.
    EXPECT_EQ(StavSpustania(i.Cfg(), i.spustanie).zapnute, p.zapnut);
    EXPECT_TRUE(log.Obsahuje("UPOZORNENIE: ")) << log.Text();
  }
}

TEST(SetupUlozit, ARestartIsNeededOnlyByTheRunningProgram) {
  const std::string telo =
      R"({"pbx_type":"smdr","smdr":{"profile":"custom"},"jazyk":"en","admin_pass":"Nove-heslo-9"})";
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}});
  {
    BeziaciProgram b(i);
    auto o = b.Uloz(telo);
    ASSERT_EQ(o.status, 200) << o.telo;
    EXPECT_EQ(json::parse(o.telo)["restart_potrebny"], true);
  }
  // The first start goes on in the same process with what was saved.
  i.ZapisCfg({{"pbx_type", "freepbx"}});
  SetupNaPozadi s(i, Config{});
  auto o = Posli(PostJSON(s.Url("/api/setup/ulozit"), telo));
  ASSERT_EQ(o.status, 200) << o.telo;
  EXPECT_EQ(json::parse(o.telo)["restart_potrebny"], false);
  EXPECT_EQ(s.Koniec(), "");
  EXPECT_EQ(i.Nacitany().Language, "en");
}

TEST(SetupServerTest, TheFirstSaveEndsTheServerAndASecondOneInTheDelayIsAnswered) {
  Instalacia i;
  i.ZapisCfg({{"pbx_type", "freepbx"}});
  std::latch druhaUlozena(1);
  MoznostiSetupu m;
  m.odkladKonca = [&] { druhaUlozena.wait(); };
  SetupNaPozadi s(i, Config{}, m);
  auto prva = Posli(PostJSON(s.Url("/api/setup/ulozit"), R"({"pbx_type":"smdr","smdr":{"profile":"custom"}})"));
  ASSERT_EQ(prva.status, 200) << prva.telo;
  EXPECT_TRUE(s.server().Hotove());
  auto druha = Posli(PostJSON(s.Url("/api/setup/ulozit"), R"({"pbx_type":"smdr","smdr":{"port":2305}})"));
  EXPECT_EQ(druha.status, 200) << druha.telo;
  EXPECT_EQ(json::parse(druha.telo)["ok"], true);
  druhaUlozena.count_down();
  EXPECT_EQ(s.Koniec(), "");
  Config c = i.Nacitany();
  EXPECT_EQ(c.SMDR.Port, 2305);
  EXPECT_EQ(c.SMDR.Profile, "custom");
  EXPECT_FALSE(SetupPotrebny(c));
}

TEST(SetupServerTest, AListenerThatCannotOpenIsTheError) {
  Instalacia i;
  SetupNaPozadi prvy(i, Config{});
  Config c;
  c.Listen = prvy.Url("").substr(std::string("http://").size());
  auto r = SetupServer::Otvor(i.Cfg(), c);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Je(EADDRINUSE)) << r.error().text();
}

}  // namespace
}  // namespace brevlin
