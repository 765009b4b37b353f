// A second start of a running installation: the same build ends quietly,
// another build names the running version and the command that replaces it.
#include "app/druha_instancia.h"

#include <gtest/gtest.h>

#include "core/zostavenie.h"
#include "pomocky.h"
#include "pomocky_logu.h"

namespace brevlin {
namespace {

TEST(DruhaInstancia, OnlyAnotherBuildOfThisInstallationEndsWithAnError) {
  test::DocasnyPriecinok d;
  std::string cfg = d / "config.json";
  test::Zapis(cfg, "{\"listen\": \"127.0.0.1:18089\", \"data_dir\": \"data\"}");
  const std::string ja = platforma::ZostavenieProgramu();
  ASSERT_FALSE(ja.empty());
  struct Pripad {
    std::string nazov;
    platforma::OdpovedSondy odpoved;
    bool chyba;
    std::string verzia;  // named in the error
  } pripady[] = {
      {"the same build", {true, true, kVerzia, ja}, false, ""},
      {"no answer (still starting)", {}, false, ""},
      {"a foreign program on the port", {true, false, "", ""}, false, ""},
      {"a newer build of the same version", {true, true, kVerzia, "1-2-3-4"}, true, kVerzia},
      {"an older version", {true, true, "0.1.19", "1-2-3-4"}, true, "0.1.19"},
      {"a version that sends no build", {true, true, "", ""}, true, "starsia nez 0.1.12"},
  };
  SluzbySpustania s{nullptr, nullptr, [] { return std::string("/opt/brevlin nova/brevlin"); }, StylCesty::Posix};
  for (const auto& p : pripady) {
    test::ZachytenyLog log;
    std::string url;
    auto chyba = IneZostavenieBezi(
        cfg,
        [&](const std::string& u, std::string_view) {
          url = u;
          return p.odpoved;
        },
        s);
    EXPECT_EQ(url, "http://127.0.0.1:18089/") << p.nazov;
    if (!p.chyba) {
      EXPECT_EQ(chyba, "") << p.nazov;
      EXPECT_NE(log.Text().find("Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta."), std::string::npos)
          << p.nazov;
      continue;
    }
    EXPECT_EQ(chyba, "Brevlin s touto konfiguraciou uz bezi v inom zostaveni (verzia " + p.verzia +
                         ") na http://127.0.0.1:18089/ - toto zostavenie (verzia " + kVerzia +
                         ") sa nespusta. Nahradi ho: '/opt/brevlin nova/brevlin' -spusti -config " + cfg)
        << p.nazov;
  }
}

TEST(DruhaInstancia, TheCommandIsWrittenAsEachSystemsUserTypesIt) {
  struct Pripad {
    std::vector<std::string> argumenty;
    StylCesty styl;
    std::string prikaz;
  } pripady[] = {
      {{"/opt/brevlin/brevlin", "-spusti"}, StylCesty::Posix, "/opt/brevlin/brevlin -spusti"},
      {{"/opt/it's here/brevlin", "-spusti", "-config", "/srv/$x/c.json"},
       StylCesty::Posix,
       R"('/opt/it'\''s here/brevlin' -spusti -config '/srv/$x/c.json')"},
      {{"C:\\Program Files\\Brevlin\\brevlin.exe", "-spusti", "-config", "D:\\Dáta firmy\\config.json"},
       StylCesty::Windows,
       R"("C:\Program Files\Brevlin\brevlin.exe" -spusti -config "D:\Dáta firmy\config.json")"},
  };
  for (const auto& p : pripady) EXPECT_EQ(PrikazNaNapisanie(p.argumenty, p.styl), p.prikaz);
}

}  // namespace
}  // namespace brevlin
