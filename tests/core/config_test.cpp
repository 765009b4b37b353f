/*
 * Tests reading, writing and changing the settings file. When the file is missing a sample is
 * written. Keys in the file are read over the defaults, and a bad file gives an error with the
 * defaults and is left untouched. Size and nesting limits are enforced, symbolic links are
 * followed, and paths switch between relative and absolute. The tests also cover concurrent
 * ZmenConfig calls, file modes, finding the config location and decrypting a password on reload.
 * KodujConfig's encoded text serves as the equality test for whole records.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/cesty.h"
#include "core/config.h"
#include "core/secret.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;

namespace {

// A record with every key away from its default, so a round trip that drops
// or mangles any key shows.
Config PlnyConfig(const std::string& priecinok) {
  // Each field differs from its default, including nested blocks, maps and lists.
  Config c;
  c.Listen = "127.0.0.1:9000";
  c.PBXType = "smdr";
  c.DataDir = priecinok + "/udaje";
  c.Pricelist = priecinok + "/ceny/moj.csv";
  c.Currency = "CZK";
  c.Language = "cs";
  c.ExtMaxLen = 5;
  c.PollSec = 30;
  c.SetupDone = true;
  c.ImportMonths = 12;
  c.ExtNames = priecinok + "/k.csv";
  c.Groups = priecinok + "/s.csv";
  c.PrivatePrefix = "*9";
  c.AdminUser = "spravca";
  c.AdminPass = "pbkdf2-sha256:600000:c29s:aGFzaA==";
  c.RetentionMonths = 24;
  c.LogDays = 7;
  c.TLSCert = "/etc/ssl/brevlin.crt";
  c.TLSKey = "/etc/ssl/brevlin.key";
  c.VATRate = 23.5;
  c.PricesWithVAT = true;
  c.RoundDecimals = 3;
  c.RoundEachCall = true;
  c.BillingStartDay = 15;
  c.SMTP = {"smtp.firma.sk", 465, "ucet", "dpapi:AAAA", "brevlin@firma.sk", "ssl", true};
  c.Zostavy = {true, "tyzdenne", {"a@firma.sk", "b@firma.sk"}, {"klapky", "hovory"}, true};
  c.Bezpecnost = {true, "it@firma.sk", "servis 0900", "2026-01-02T03:04:05+01:00", "10.0.0.5", "pbx.firma.sk"};
  c.Sukromie = {4, true, {"116111", "0800 123"}};
  c.Predaj.Zapnute = true;
  c.Predaj.Predvolene = {"prirazka", 12.5, 0.02, "", 0.1};
  c.Predaj.Skupiny["Nájomca B"] = {"cennik", 0, 0, "predaj/b.csv", 0};
  c.Predaj.Skupiny["A"] = {"ziadny", 0, 0, "", 0};
  c.FreePBX = {"10.0.0.2", 3307, "citac", "tajne", "cdr"};
  c.Yeastar = {"10.0.0.3", 8088, "id", "sekret", true, true};
  c.Grandstream = {"10.0.0.4", 8443, "cdrapi", "heslo", true};
  c.ThreeCX.URL = "https://pbx.firma.sk";
  c.ThreeCX.ClientID = "brevlin";
  c.ThreeCX.ClientSecret = "s";
  c.ThreeCX.InsecureTLS = true;
  c.ThreeCX.TrunkNames = {{"10000", "O2"}, {"10001", "Telekom"}};
  c.ThreeCX.BlokPredvolby = "00";
  c.ThreeCXCDR = {
      "server", "0.0.0.0",           5001, {"10.0.0.0/24"}, {"historyid", "duration"}, priecinok + "/raw.log",
      true,     {{"T1", "Linka 1"}}, "utc"};
  c.SMDR = {
      "listen",        "", 2300, "panasonic", "(?P<ext>\\d+) & more", "02.01.06", priecinok + "/smdr.log", true, "SMDR",
      "dpapi:c21kcg=="};
  c.Trunks["SIP-O2"] = {"O2", priecinok + "/ceny/o2.csv", 9.9, 200};
  c.Trunks["Linka-2"] = {"", "", 0, 0};
  return c;
}

// Equality through the encoded text means every field that KodujConfig writes takes part in the
// comparison.
bool Rovnake(const Config& a, const Config& b) { return KodujConfig(a) == KodujConfig(b); }

}  // namespace

// A missing file is written as a sample. The returned defaults have their relative paths resolved
// against the config file's folder.
TEST(Config, MissingFileWritesTheSampleWithRelativeDefaults) {
  DocasnyPriecinok d;
  auto n = loadConfig(d / "config.json");
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  EXPECT_EQ(n.hodnota.DataDir, d / "data");
  EXPECT_EQ(n.hodnota.Pricelist, d / "pricelists/sk_vzor.csv");
  EXPECT_EQ(n.hodnota.ExtNames, d / "klapky.csv");
  EXPECT_EQ(n.hodnota.Groups, d / "skupiny.csv");

  std::string subor = test::Precitaj(d / "config.json");
  // The sample begins with "listen" and then "pbx_type", in exactly this layout.
  EXPECT_EQ(subor.rfind("{\n  \"listen\": \":8088\",\n  \"pbx_type\": \"freepbx\",\n", 0), 0u) << subor;
  for (const char* kus :
       {"\"data_dir\": \"data\",", "\"pricelist\": \"pricelists/sk_vzor.csv\",", "\"ext_names\": \"klapky.csv\",",
        "\"groups\": \"skupiny.csv\",", "\"trunks\": null\n}", "\"prijemcovia\": null,", "\"zostavy\": null,",
        "\"port\": 3306,", "\"vat_rate\": 0,", "\"surovy_log\": \"\""}) {
    // The sample stores paths relative to its folder and writes empty lists and maps as null.
    EXPECT_NE(subor.find(kus), std::string::npos) << kus;
  }
  EXPECT_EQ(subor.back(), '}');
  // These keys are left out of the sample altogether.
  EXPECT_EQ(subor.find("tiesnove_ip"), std::string::npos);
  EXPECT_EQ(subor.find("linky_pomoci"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((d / "config.json").c_str(), &st), 0);
  // The sample file is written with mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The sample reads back as the defaults.
  auto znova = loadConfig(d / "config.json");
  ASSERT_FALSE(znova.chyba);
  // Reading the sample back gives the same record as the defaults.
  EXPECT_TRUE(Rovnake(znova.hodnota, n.hodnota));
}

TEST(Config, FileIsReadOverTheDefaults) {
  DocasnyPriecinok d;
  struct Pripad {
    std::string json;
    std::function<void(const Config&)> over;
  };
  const Pripad pripady[] = {
      {R"({"pbx_type": "yeastar"})",
       [](const Config& c) {
         EXPECT_EQ(c.PBXType, "yeastar");
         EXPECT_EQ(c.FreePBX.Port, 3306);
         EXPECT_EQ(c.Listen, ":8088");
       }},
      {R"({"freepbx": {"host": "10.1.1.1"}})",
       [](const Config& c) {
         EXPECT_EQ(c.FreePBX.Host, "10.1.1.1");
         EXPECT_EQ(c.FreePBX.Port, 3306);
         EXPECT_EQ(c.FreePBX.User, "cdruser");
         EXPECT_EQ(c.FreePBX.Database, "asteriskcdrdb");
       }},
      {R"({"Listen": "127.0.0.1:1", "POLL_SEC": 5, "nezname": [1, 2]})",
       [](const Config& c) {
         EXPECT_EQ(c.Listen, "127.0.0.1:1");
         EXPECT_EQ(c.PollSec, 5);
       }},
      {R"({"listen": null, "zostavy": {"prijemcovia": null}, "smtp": null})",
       [](const Config& c) {
         EXPECT_EQ(c.Listen, ":8088");
         EXPECT_TRUE(c.Zostavy.Prijemcovia.empty());
       }},
      // Of two spellings of one key the one written later wins, whichever sorts first.
      {R"({"listen": "127.0.0.1:1", "Listen": "127.0.0.1:2", "SMTP": {"host": "a"}, "smtp": {"host": "b"}})",
       [](const Config& c) {
         EXPECT_EQ(c.Listen, "127.0.0.1:2");
         EXPECT_EQ(c.SMTP.Host, "b");
       }},
      {R"({"Listen": "127.0.0.1:3", "listen": "127.0.0.1:4"})",
       [](const Config& c) { EXPECT_EQ(c.Listen, "127.0.0.1:4"); }},
      {R"j({"smdr": {"pattern": "(?P\u003cext\u003e\\d+)"}})j",
       [](const Config& c) { EXPECT_EQ(c.SMDR.Pattern, "(?P<ext>\\d+)"); }},
  };
  // One file is overwritten for each case and read again.
  for (const auto& p : pripady) {
    test::Zapis(d / "config.json", p.json);
    auto n = loadConfig(d / "config.json");
    EXPECT_FALSE(n.chyba) << p.json << ": " << n.chyba->text();
    p.over(n.hodnota);
  }
}

TEST(Config, BadFilesGiveTheDefaultsAndAnErrorAndStayUntouched) {
  DocasnyPriecinok d;
  // The fourth line lacks the comma that should end the line before it, so the text is not JSON.
  const std::string zly = "{\n  \"listen\": \":9000\",\n  \"admin_pass\": \"tajne heslo\"\n  \"x\": 1\n}";
  test::Zapis(d / "config.json", zly);
  auto n = loadConfig(d / "config.json");
  ASSERT_TRUE(n.chyba);
  // The message gives only the line and column, so no part of the file, such as the password
  // value, appears in it.
  EXPECT_EQ(n.chyba->text(), "subor nie je platny JSON: chyba na riadku 4, stlpec 5");
  EXPECT_EQ(n.chyba->text().find("tajne"), std::string::npos);
  EXPECT_EQ(n.hodnota.Listen, ":8088");
  // Even on error, the defaults come back with their paths resolved.
  EXPECT_EQ(n.hodnota.DataDir, d / "data");
  EXPECT_EQ(test::Precitaj(d / "config.json"), zly);

  // A value of the wrong type leaves that key alone and the others are read.
  test::Zapis(d / "config.json", R"({"poll_sec": "60", "listen": ":7000", "smtp": {"port": 2.5}})");
  auto t = loadConfig(d / "config.json");
  ASSERT_TRUE(t.chyba);
  EXPECT_EQ(t.chyba->text(), "hodnota kluca \"poll_sec\" ma nespravny typ (ocakava sa cele cislo)");
  EXPECT_EQ(t.hodnota.PollSec, 60);
  EXPECT_EQ(t.hodnota.Listen, ":7000");
  // The port with a fraction ends as 0.
  EXPECT_EQ(t.hodnota.SMTP.Port, 0);
}

TEST(Config, FilesThatCannotBeSettingsAreRefusedWithTheirPlaceOrReason) {
  DocasnyPriecinok d;
  struct Pripad {
    std::string obsah;
    std::string chyba;
  };
  // Sixteen nested empty arrays. substr(1, 30) drops one bracket from each end, leaving fifteen,
  // and the surrounding object makes sixteen in all.
  const std::string hlboko = std::string(16, '[') + std::string(16, ']');
  const Pripad pripady[] = {
      // A number out of range is shown where it stands.
      {"{\n  \"poll_sec\": 1e400\n}", "subor nie je platny JSON: chyba na riadku 2, stlpec 15"},
      {"null", "subor nie je platny JSON objekt s nastaveniami"},
      {"[1, 2]", "subor nie je platny JSON objekt s nastaveniami"},
      // Sixteen levels are read (an unknown key is ignored), seventeen are not.
      {"{\"neznamy\": " + hlboko.substr(1, 30) + "}", ""},
      {"{\"neznamy\": " + hlboko + "}", "subor nie je platny subor nastaveni: hodnoty su vnorene hlbsie ako 16 urovni"},
      {std::string(1 << 20, '['), "subor nie je platny subor nastaveni: hodnoty su vnorene hlbsie ako 16 urovni"},
  };
  for (const Pripad& p : pripady) {
    test::Zapis(d / "config.json", p.obsah);
    auto n = loadConfig(d / "config.json");
    // An empty expected text means the file is accepted.
    EXPECT_EQ(n.chyba ? n.chyba->text() : "", p.chyba) << p.obsah.substr(0, 40);
    // Whatever the outcome, PollSec keeps its default, and the file is never rewritten.
    EXPECT_EQ(n.hodnota.PollSec, defaultConfig().PollSec);
    EXPECT_EQ(test::Precitaj(d / "config.json"), p.obsah);
  }

  // A file far larger than any settings is not read at all.
  std::string velky = "{\"listen\": \":7000\"}" + std::string(5 << 20, ' ');
  test::Zapis(d / "config.json", velky);
  auto n = loadConfig(d / "config.json");
  ASSERT_TRUE(n.chyba);
  EXPECT_EQ(n.chyba->text(),
            "subor " + (d / "config.json") + " ma 5242899 bajtov, nastavenia mozu mat najviac 4194304");
  EXPECT_EQ(n.hodnota.Listen, ":8088");
}

// A link to a missing file is an error. The link is not replaced by a sample, and no file is
// created at its target.
TEST(Config, ALinkToAMissingFileIsAnErrorAndStaysALink) {
  DocasnyPriecinok d;
  const std::string cesta = d / "config.json";
  ASSERT_EQ(::symlink((d / "zdielane/config.json").c_str(), cesta.c_str()), 0);
  auto n = loadConfig(cesta);
  ASSERT_TRUE(n.chyba);
  EXPECT_EQ(n.chyba->text(), "konfiguracny subor " + cesta + " je odkaz na subor, ktory neexistuje");
  struct stat st {};
  ASSERT_EQ(::lstat(cesta.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(Existuje(d / "zdielane/config.json"));

  // Once the target is there, it is read through the link.
  ASSERT_EQ(::mkdir((d / "zdielane").c_str(), 0700), 0);
  test::Zapis(d / "zdielane/config.json", R"({"listen": ":7000"})");
  auto m = loadConfig(cesta);
  EXPECT_FALSE(m.chyba) << m.chyba->text();
  EXPECT_EQ(m.hodnota.Listen, ":7000");
}

// Saving, loading and saving again gives equal records and identical bytes.
TEST(Config, RoundTripKeepsEveryValue) {
  DocasnyPriecinok d;
  Config c = PlnyConfig(d.cesta());
  ASSERT_TRUE(ulozConfig(d / "config.json", c));
  auto n = loadConfig(d / "config.json");
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  EXPECT_TRUE(Rovnake(n.hodnota, c)) << KodujConfig(n.hodnota) << "\n---\n" << KodujConfig(c);
  // Save again: the bytes stay the same.
  std::string prvy = test::Precitaj(d / "config.json");
  ASSERT_TRUE(ulozConfig(d / "config.json", n.hodnota));
  EXPECT_EQ(test::Precitaj(d / "config.json"), prvy);

  // Paths inside the config folder are written relative to it.
  EXPECT_NE(prvy.find("\"data_dir\": \"udaje\""), std::string::npos);
  EXPECT_NE(prvy.find("\"pricelist\": \"ceny/o2.csv\""), std::string::npos);
  EXPECT_NE(prvy.find("\"pattern\": \"(?P\\u003cext\\u003e\\\\d+) \\u0026 more\""), std::string::npos);
  EXPECT_NE(prvy.find("\"vat_rate\": 23.5"), std::string::npos);
  EXPECT_NE(prvy.find("\"monthly_fee\": 9.9"), std::string::npos);
  // Map keys are written in sorted order, so "Linka-2" comes before "SIP-O2" and "A" before
  // "Nájomca B".
  EXPECT_LT(prvy.find("\"Linka-2\""), prvy.find("\"SIP-O2\""));
  EXPECT_LT(prvy.find("\"A\""), prvy.find("\"Nájomca B\""));
  // The sale price list is kept exactly as written.
  EXPECT_NE(prvy.find("\"cennik\": \"predaj/b.csv\""), std::string::npos);
}

// Relative paths, including ones with "../", are resolved against the config folder when read.
// Absolute paths stay as they are.
TEST(Config, PathsRelativeToTheConfigFolder) {
  DocasnyPriecinok d;
  ASSERT_TRUE(VytvorPriecinky(d / "konf"));
  test::Zapis(d / "konf/config.json",
              R"({"data_dir": "../data", "trunks": {"T1": {"pricelist": "ceny/t1.csv"}}, "tls_cert": "/etc/c.pem"})");
  auto n = loadConfig(d / "konf/config.json");
  ASSERT_FALSE(n.chyba);
  EXPECT_EQ(n.hodnota.DataDir, d / "data");
  EXPECT_EQ(n.hodnota.Trunks["T1"].Pricelist, d / "konf/ceny/t1.csv");
  EXPECT_EQ(n.hodnota.TLSCert, "/etc/c.pem");
  ASSERT_TRUE(ulozConfig(d / "konf/config.json", n.hodnota));
  std::string s = test::Precitaj(d / "konf/config.json");
  // Above the configuration folder stays absolute; inside becomes relative.
  EXPECT_NE(s.find("\"data_dir\": \"" + d / "data" + "\""), std::string::npos) << s;
  EXPECT_NE(s.find("\"pricelist\": \"ceny/t1.csv\""), std::string::npos);
  EXPECT_NE(s.find("\"tls_cert\": \"/etc/c.pem\""), std::string::npos);
  // The caller's record is unchanged by saving.
  EXPECT_EQ(n.hodnota.Trunks["T1"].Pricelist, d / "konf/ceny/t1.csv");

  // The config folder itself becomes ".".
  Config c;
  c.DataDir = d / "konf";
  OdnormalizujCesty(c, d / "konf");
  EXPECT_EQ(c.DataDir, ".");
}

// ZmenConfig reads, changes and writes under one lock. Two threads each add 40 to a different key,
// and if either lost an update the totals would fall short. The defaults are 60 for PollSec and 3
// for ImportMonths.
TEST(Config, ConcurrentChangesNeverLoseOne) {
  DocasnyPriecinok d;
  std::string cesta = d / "config.json";
  ASSERT_FALSE(loadConfig(cesta).chyba);
  constexpr int kKrokov = 40;
  auto pracuj = [&](bool prvy) {
    for (int i = 0; i < kKrokov; ++i) {
      auto r = ZmenConfig(cesta, [&](Config& c) -> Hotovo {
        if (prvy) {
          c.PollSec += 1;
        } else {
          c.ImportMonths += 1;
        }
        return {};
      });
      ASSERT_TRUE(r) << r.error().text();
    }
  };
  std::thread a(pracuj, true), b(pracuj, false);
  a.join();
  b.join();
  auto n = loadConfig(cesta);
  EXPECT_EQ(n.hodnota.PollSec, 60 + kKrokov);
  EXPECT_EQ(n.hodnota.ImportMonths, 3 + kKrokov);

  // A change that fails writes nothing.
  std::string pred = test::Precitaj(cesta);
  // When the callback returns an error, nothing is written, not even the Listen it changed.
  auto r = ZmenConfig(cesta, [](Config& c) -> Hotovo {
    c.Listen = ":1";
    return Zlyhanie("neplatne");
  });
  EXPECT_FALSE(r);
  EXPECT_EQ(test::Precitaj(cesta), pred);
}

// The limit applies to the encoded file, with its quotes, indentation and other keys. So a text of
// exactly the limit, and one 1000 characters shorter, are both refused, while one 4000 characters
// shorter fits.
TEST(Config, AWriteLargerThanTheReaderAcceptsIsRefusedAndTheFileStays) {
  DocasnyPriecinok d;
  std::string cesta = d / "config.json";
  ASSERT_FALSE(loadConfig(cesta).chyba);
  const std::string pred = test::Precitaj(cesta);
  // The expected message, without the path, gives the limit in bytes.
  const std::string bezCesty = fmt::format("moze mat najviac {} - zmena sa neulozila", kNajviacKonfiguracie);
  // The file as written: quotes and indentation around the long text.
  for (long long dlzka : {kNajviacKonfiguracie, kNajviacKonfiguracie - 1000}) {
    auto r = ZmenConfig(cesta, [&](Config& c) -> Hotovo {
      c.Bezpecnost.KontaktServis = std::string(static_cast<std::size_t>(dlzka), 'k');
      return {};
    });
    ASSERT_FALSE(r) << dlzka;
    EXPECT_NE(r.error().text().find(bezCesty), std::string::npos) << r.error().text();
    EXPECT_EQ(test::Precitaj(cesta), pred);
  }
  // Up to the bound the file is written and read again.
  auto r = ZmenConfig(cesta, [&](Config& c) -> Hotovo {
    c.Bezpecnost.KontaktServis = std::string(static_cast<std::size_t>(kNajviacKonfiguracie - 4000), 'k');
    return {};
  });
  ASSERT_TRUE(r) << r.error().text();
  auto n = loadConfig(cesta);
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  EXPECT_EQ(n.hodnota.Bezpecnost.KontaktServis.size(), static_cast<std::size_t>(kNajviacKonfiguracie - 4000));
  // The password modes write through the same bound.
  const std::string zapisany = test::Precitaj(cesta);
  // ZapisConfigSubor writes raw text under the same limit, so one byte over is refused and the
  // file keeps its content.
  EXPECT_FALSE(ZapisConfigSubor(cesta, std::string(static_cast<std::size_t>(kNajviacKonfiguracie) + 1, ' ')));
  EXPECT_EQ(test::Precitaj(cesta), zapisany);
}

// The sample is 0644. Every later write is 0600, unless the owner set a narrower mode such as
// 0400, which is kept. A wider mode such as 0664 is narrowed again to 0600.
TEST(Config, EveryWriteAfterTheSampleIsOwnerOnlyAndNeverWidensTheMode) {
  DocasnyPriecinok d;
  auto rezim = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((d / "config.json").c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  ASSERT_FALSE(loadConfig(d / "config.json").chyba);
  EXPECT_EQ(rezim(), 0644u);  // the sample holds no secret
  auto zmen = [&] {
    return ZmenConfig(d / "config.json", [](Config& c) -> Hotovo {
      c.AdminPass = "pbkdf2-sha256:210000:c29s:aGFzaA";
      return {};
    });
  };
  ASSERT_TRUE(zmen());
  EXPECT_EQ(rezim(), 0600u);
  ASSERT_EQ(::chmod((d / "config.json").c_str(), 0400), 0);
  ASSERT_TRUE(zmen());
  EXPECT_EQ(rezim(), 0400u);
  ASSERT_EQ(::chmod((d / "config.json").c_str(), 0664), 0);
  ASSERT_TRUE(ulozConfig(d / "config.json", Config{}));
  EXPECT_EQ(rezim(), 0600u);
}

// Missing folders are not created for the sample. The error comes from writing it, and the
// defaults come back with paths not resolved.
TEST(Config, AMissingFolderGetsNoSampleFileAndTheWriteFails) {
  DocasnyPriecinok d;
  std::string cesta = d / "preklep/priecinok/config.json";
  auto n = loadConfig(cesta);
  ASSERT_TRUE(n.chyba);
  EXPECT_EQ(n.chyba->text().rfind("do konfiguracny subor sa neda zapisat (" + cesta + "): ", 0), 0u) << n.chyba->text();
  EXPECT_FALSE(Existuje(d / "preklep"));
  EXPECT_EQ(n.hodnota.DataDir, "data");  // the defaults, unconverted
}

// A path that is given is returned as it is. A blank path, including one of spaces only, gives
// config.json under the data home; with true the data home folder is created.
TEST(Config, LookupOrder) {
  DocasnyPriecinok d;
  setenv("XDG_DATA_HOME", (d / "xdg").c_str(), 1);
  auto dana = NajdiKonfiguraciu("moje/config.json", true);
  ASSERT_TRUE(dana) << dana.error().text();
  EXPECT_EQ(*dana, "moje/config.json");
  auto prazdna = NajdiKonfiguraciu("   ", true);
  EXPECT_EQ(prazdna.value_or(""), d / "xdg/Brevlin/config.json");
  EXPECT_TRUE(Existuje(d / "xdg/Brevlin"));
  auto bez = NajdiKonfiguraciu("", false);
  EXPECT_EQ(bez.value_or(""), d / "xdg/Brevlin/config.json");

  // When a regular file blocks the data home, it cannot be made, and the error names the data
  // folder.
  test::Zapis(d / "blok", "x");
  setenv("XDG_DATA_HOME", (d / "blok").c_str(), 1);
  auto zla = NajdiKonfiguraciu("", false);
  ASSERT_FALSE(zla);
  EXPECT_EQ(zla.error().text().rfind("do datovy priecinok sa neda zapisat (" + d / "blok/Brevlin" + "): ", 0), 0u)
      << zla.error().text();
}

// SkutocnaCestaKonfiguracie resolves links in the folders but not in the file name.
// inst/config.json is itself a link, yet the result still ends in config.json. realpath gives the
// expected folder, since the temporary folder may itself lie behind a link.
TEST(Config, TheFoundPathIsResolvedThroughLinkedFolders) {
  DocasnyPriecinok d;
  ASSERT_EQ(::mkdir((d / "inst").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((d / "inst").c_str(), (d / "odkaz").c_str()), 0);
  test::Zapis(d / "inst/ina.json", "{}");
  ASSERT_EQ(::symlink((d / "inst/ina.json").c_str(), (d / "inst/config.json").c_str()), 0);
  std::string skutocny = d / "inst";
  char buf[PATH_MAX];
  ASSERT_NE(::realpath(skutocny.c_str(), buf), nullptr);
  skutocny = buf;
  struct Pripad {
    std::string cesta, vysledok;
  } pripady[] = {
      {d / "inst/config.json", skutocny + "/config.json"},
      {d / "odkaz/config.json", skutocny + "/config.json"},  // the linked install folder
      {d / "odkaz/./../odkaz/config.json", skutocny + "/config.json"},
      {d / "odkaz/novy.json", skutocny + "/novy.json"},  // need not exist yet
  };
  for (const auto& p : pripady) {
    auto r = SkutocnaCestaKonfiguracie(p.cesta);
    ASSERT_TRUE(r) << p.cesta << ": " << r.error().text();
    EXPECT_EQ(*r, p.vysledok) << p.cesta;
  }
  // A relative path is taken against the working folder.
  std::string predtym = std::filesystem::current_path();
  // Works from inside the linked folder, then returns to the earlier working folder before
  // checking.
  ASSERT_EQ(::chdir((d / "odkaz").c_str()), 0);
  auto relativna = SkutocnaCestaKonfiguracie("config.json");
  ASSERT_EQ(::chdir(predtym.c_str()), 0);
  EXPECT_EQ(relativna.value_or(""), skutocny + "/config.json");

  // A folder that is not there: the error names it.
  auto chyba = SkutocnaCestaKonfiguracie(d / "preklep/inst/config.json");
  ASSERT_FALSE(chyba);
  EXPECT_EQ(chyba.error().text(), "priecinok " + d / "preklep/inst" + " s konfiguracnym suborom " +
                                      d / "preklep/inst/config.json" + " nie je dostupny: No such file or directory");
  EXPECT_FALSE(Existuje(d / "preklep"));
}

// On reload, PrenacitajConfig decrypts the PBX database password, while the SMTP password keeps
// its encrypted form.
TEST(Config, ReloadDecryptsTheDatabasePassword) {
  DocasnyPriecinok d;
  auto z = EncryptSecret("heslo-db");
  ASSERT_TRUE(z) << z.error().text();
  Config c;
  c.FreePBX.Password = *z;
  c.SMTP.Password = *z;
  ASSERT_TRUE(ulozConfig(d / "config.json", c));
  auto n = PrenacitajConfig(d / "config.json");
  ASSERT_FALSE(n.chyba);
  EXPECT_EQ(n.hodnota.FreePBX.Password, "heslo-db");
  EXPECT_EQ(n.hodnota.SMTP.Password, *z);

  // A value with the encrypted-password prefix but malformed content fails to decrypt. The
  // decoder's message stays as the cause.
  c.FreePBX.Password = "dpapi:@@@";
  ASSERT_TRUE(ulozConfig(d / "config.json", c));
  auto zle = PrenacitajConfig(d / "config.json");
  ASSERT_TRUE(zle.chyba);
  EXPECT_EQ(zle.chyba->text(),
            "heslo k ustredni sa nepodarilo desifrovat: zasifrovane heslo ma chybny format (base64)");
  ASSERT_NE(zle.chyba->pricina(), nullptr);
  EXPECT_EQ(zle.chyba->pricina()->text(), "zasifrovane heslo ma chybny format (base64)");
}
