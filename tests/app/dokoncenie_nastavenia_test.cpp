// Start-up's setup step: while the settings of the chosen PBX kind are
// incomplete the setup-mode server runs, and the configuration is read again
// after each save.

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <sstream>

#include "app/start.h"
#include "core/config.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "windows/porty.h"

namespace brevlin {
namespace {

using test::DocasnyPriecinok;
using test::ZachytenyLog;

// Standard output of one call, for the lines printed for the user.
class ZachytenyVystup {
public:
  ZachytenyVystup() : stary_(std::cout.rdbuf(text_.rdbuf())) {}
  ~ZachytenyVystup() { std::cout.rdbuf(stary_); }
  std::string Text() const { return text_.str(); }

private:
  std::stringstream text_;
  std::streambuf* stary_;
};

TEST(DokonciNastavenie, TheWizardRunsUntilASaveCompletesTheChosenKind) {
  DocasnyPriecinok dir;
  std::string cesta = dir / "config.json";
  Config cfg = defaultConfig();
  // An SMDR source is complete with its profile.
  cfg.PBXType = "smdr";
  cfg.Listen = "0.0.0.0:9090";
  cfg.TLSCert = "c.pem";
  cfg.TLSKey = "k.pem";
  ASSERT_TRUE(ulozConfig(cesta, cfg));

  // The first save leaves the kind incomplete, the second completes it.
  int behov = 0;
  ZamenitelneKroky k;
  k.sprievodca = [&](const std::string& p, const Config& c, const std::function<void()>& pocuva) -> Hotovo {
    ++behov;
    pocuva();
    EXPECT_EQ(p, cesta);
    EXPECT_EQ(c.Listen, "0.0.0.0:9090");
    Config novy = c;
    novy.SetupDone = true;
    if (behov == 2) novy.SMDR.Profile = "custom";
    return ulozConfig(cesta, novy);
  };
  ZachytenyLog log;
  ZachytenyVystup vystup;
  // What follows the open listener (the tray's browser) is told at each run.
  int pocuvani = 0;
  ASSERT_TRUE(DokonciNastavenie(cesta, cfg, k, [&] { ++pocuvani; }));
  EXPECT_EQ(behov, 2);
  EXPECT_EQ(pocuvani, 2);
  EXPECT_EQ(cfg.SMDR.Profile, "custom");
  EXPECT_TRUE(cfg.SetupDone);
  // The setup-mode server speaks plain HTTP whatever the main server will.
  EXPECT_EQ(log.Pocet("Nastavenie nie je dokoncene - otvorte v prehliadaci http://localhost:9090/setup"), 2)
      << log.Text();
  EXPECT_EQ(log.Pocet("Nastavenie dokoncene, spustam zber."), 2);
  EXPECT_EQ(vystup.Text(),
            "\nOtvorte v prehliadaci:  http://localhost:9090/setup\n\n"
            "\nOtvorte v prehliadaci:  http://localhost:9090/setup\n\n");

  // Complete settings run no wizard.
  behov = 0;
  ASSERT_TRUE(DokonciNastavenie(cesta, cfg, k));
  EXPECT_EQ(behov, 0);
}

TEST(DokonciNastavenie, AServerThatCannotStartOrAFileThatCannotBeReadIsFatal) {
  DocasnyPriecinok dir;
  std::string cesta = dir / "config.json";
  Config cfg = defaultConfig();
  cfg.Listen = "127.0.0.1:8088";
  // The default FreePBX source without its host needs the wizard.
  ASSERT_TRUE(cfg.FreePBX.Host.empty());
  ZamenitelneKroky k;
  const Chyba obsadeny = Chyba::ZErrno(EADDRINUSE, "listen tcp 127.0.0.1:8088: address already in use");
  k.sprievodca = [&](const std::string&, const Config&, const std::function<void()>&) -> Hotovo {
    return Zlyhanie(obsadeny);
  };
  ZachytenyLog log;
  ZachytenyVystup vystup;
  auto r = DokonciNastavenie(cesta, cfg, k);
  ASSERT_FALSE(r);
  std::string vysvetlenie = platforma::vysvetleniePortu(obsadeny, "127.0.0.1:8088");
  EXPECT_FALSE(vysvetlenie.empty());
  EXPECT_EQ(r.error().text(),
            "Sprievodcu sa nepodarilo spustit: listen tcp 127.0.0.1:8088: address already in use" + vysvetlenie);

  k.sprievodca = [&](const std::string&, const Config&, const std::function<void()>&) -> Hotovo {
    test::Zapis(cesta, "{zle");
    return {};
  };
  r = DokonciNastavenie(cesta, cfg, k);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("Chyba konfiguracie: ")) << r.error().text();
}

}  // namespace
}  // namespace brevlin
