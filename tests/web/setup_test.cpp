// The setup wizard's server side against a real client on 127.0.0.1: when
// the wizard runs, the guards of its routes, the status and the setup-mode
// server's end after the first save.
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
#include "sprievodca_pomocky.h"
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
using namespace sprievodca_test;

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