// The wizard's save against a real client on 127.0.0.1: each kind's section
// and the single settings merged into config.json, the raw-log paths, the
// extension names, what cannot be written, and autostart.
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

// The done card learns which calls the saved settings leave unpriced: the
// default list is read from where the next start reads it.
TEST(SetupUlozit, TheAnswerSaysWhenTheDefaultPriceListCannotBeRead) {
  struct Pripad {
    std::string nazov, cennik;
    bool citatelny;
  } pripady[] = {
      {"a list that is missing", "chyba.csv", false},
      {"a list with a bad row", "zly.csv", false},
      {"a list that is read", "dobry.csv", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    Instalacia i;
    test::Zapis(i.dir / "dobry.csv",
                "# plan: sk\nprefix;nazov;operator;cena_min;spojenie;takt1;takt2\n09;Mobil;O2;0.1;0;60;60\n");
    test::Zapis(i.dir / "zly.csv", "# plan: sk\n09;Mobil;O2;x;0;60;60\n");
    test::Zapis(i.dir / "orange.csv", "# plan: sk\n09;Mobil;Orange;0.2;0;60;60\n");
    i.ZapisCfg({{"pbx_type", "smdr"}, {"pricelist", p.cennik}});
    BeziaciProgram b(i);
    auto o = b.Uloz(R"({"pbx_type":"smdr","trunks":{"Orange":{"pricelist":"orange.csv"},"O2":{"operator":"O2"}}})");
    ASSERT_EQ(o.status, 200) << o.telo;
    auto c = json::parse(o.telo)["cenniky"];
    EXPECT_EQ(c["linky_s_cennikom"], (json{"Orange"}));
    EXPECT_EQ(c["linky"], "");
    if (p.citatelny) {
      EXPECT_EQ(c["predvoleny"], "");
    } else {
      EXPECT_NE(c["predvoleny"].get<std::string>().find(p.cennik), std::string::npos) << c;
    }
  }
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

}  // namespace
}  // namespace brevlin
