// The systemd unit as the autostart switch writes it, checked by systemd's own
// offline verifier, and the switch's round trip with systemctl and loginctl
// replaced by stand-ins that record their calls (no test needs a running
// systemd, and none touches the machine's own units).
#include "windows/systemd.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/subory.h"
#include "core/spustanie.h"
#include "pomocky.h"
#include "windows/crontab.h"
#include "windows/platforma.h"
#include "zastupca_crontabu.h"

namespace brevlin {
namespace {

// A stand-in for systemctl or loginctl: each call is a line in "volania";
// while "zlyhaj" lies beside it, it fails as a refused call does.
std::string Zastupca(const test::DocasnyPriecinok& d, const std::string& meno) {
  std::string program = d / meno;
  test::Zapis(program, "#!/bin/sh\necho \"" + meno + " $*\" >> '" + (d / "volania") + "'\n" + "if [ -e '" +
                           (d / "zlyhaj") + "' ]; then echo 'Access denied' >&2; exit 1; fi\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

platforma::NastaveniaSystemd Nastavenia(const test::DocasnyPriecinok& d, bool systemova) {
  platforma::NastaveniaSystemd n;
  n.systemctl = Zastupca(d, "systemctl");
  n.loginctl = Zastupca(d, "loginctl");
  n.priecinokJednotiek = d / "jednotky/systemd/user";
  n.systemova = systemova;
  n.ucet = "ucet";
  return n;
}

// One key's value in the unit's text; empty when the key is missing.
std::string Kluc(const std::string& text, const std::string& kluc) {
  auto i = text.find("\n" + kluc + "=");
  if (i == std::string::npos) return {};
  i += kluc.size() + 2;
  return text.substr(i, text.find('\n', i) - i);
}

TEST(Systemd, TheUnitStartsTheProgramRestartsAfterACrashAndKeepsTheWatchdogsLimit) {
  test::DocasnyPriecinok d;
  for (bool systemova : {true, false}) {
    auto n = Nastavenia(d, systemova);
    n.ucet = "root";
    auto jednotka = platforma::NovaJednotkaSystemd(n);
    std::string program = platforma::CestaProgramu();
    auto prikaz = jednotka->Prikaz({program, "-workdir", "/opt/brevlin", "-config", "/srv/firma/config.json"});
    ASSERT_TRUE(prikaz.has_value());
    std::string text = platforma::TextJednotky(n, *prikaz);
    EXPECT_EQ(Kluc(text, "ExecStart"),
              "\"" + program + "\" \"-workdir\" \"/opt/brevlin\" \"-config\" \"/srv/firma/config.json\"");
    EXPECT_EQ(Kluc(text, "Restart"), "on-failure");
    EXPECT_EQ(Kluc(text, "StartLimitBurst"), "3");
    EXPECT_EQ(Kluc(text, "StartLimitIntervalSec"), "3600");
    EXPECT_EQ(Kluc(text, "KillSignal"), "SIGTERM");
    EXPECT_EQ(Kluc(text, "User"), systemova ? "root" : "");
    EXPECT_EQ(Kluc(text, "WantedBy"), systemova ? "multi-user.target" : "default.target");

    // systemd's own reader of unit files accepts it (offline, system mode).
    std::string subor = d / (systemova ? "system.service" : "user.service");
    test::Zapis(subor, text);
    std::string overenie = "systemd-analyze verify '" + subor + "' > '" + (d / "overenie") + "' 2>&1";
    EXPECT_EQ(std::system(overenie.c_str()), 0) << test::Precitaj(d / "overenie");
  }
}

TEST(Systemd, ArgumentsReachTheProgramAsTheyStand) {
  test::DocasnyPriecinok d;
  auto jednotka = platforma::NovaJednotkaSystemd(Nastavenia(d, false));
  struct Pripad {
    std::string argument, zapis;
  } pripady[] = {
      {"/opt/brevlin/brevlin", R"("/opt/brevlin/brevlin")"},
      {"/opt/my apps/it's", R"("/opt/my apps/it's")"},
      // Specifiers and variables doubled, quotes and backslashes escaped.
      {"/srv/100% \"$HOME\"\\x", R"("/srv/100%% \"$$HOME\"\\x")"},
  };
  for (const auto& p : pripady) {
    auto prikaz = jednotka->Prikaz({p.argument});
    ASSERT_TRUE(prikaz.has_value()) << p.argument;
    EXPECT_EQ(*prikaz, p.zapis);
  }
  EXPECT_FALSE(jednotka->Prikaz({"/opt/a\nExecStartPre=/bin/rm"}).has_value());
}

TEST(Systemd, TheAutostartSwitchEnablesAndRemovesTheUnitAndTheCrontabWatchdogGoes) {
  test::DocasnyPriecinok d;
  auto n = Nastavenia(d, false);
  auto jednotka = platforma::NovaJednotkaSystemd(n);
  auto crontab = platforma::NovyCrontab(test::ZastupcaCrontabu(d.cesta()));
  // A crontab watchdog of an older setup.
  ASSERT_TRUE(crontab->Vytvor(nazovUlohyStraze, {"/opt/brevlin/brevlin", "-straz"}, 5).has_value());
  auto straz = platforma::NovaStrazSystemd(n, platforma::NovyCrontab(d / "crontab"));
  SluzbySpustania s{jednotka.get(), straz.get(), [] { return std::string("/opt/brevlin/brevlin"); }};

  EXPECT_FALSE(StavSpustania("/srv/firma/config.json", s).zapnute);
  ASSERT_TRUE(NastavSpustanie(true, "/srv/firma/config.json", s).has_value());
  std::string unit = test::Precitaj(n.priecinokJednotiek + "/brevlin.service");
  EXPECT_EQ(Kluc(unit, "ExecStart"),
            R"("/opt/brevlin/brevlin" "-workdir" "/opt/brevlin" "-config" "/srv/firma/config.json")");
  EXPECT_EQ(test::Precitaj(d / "volania"),
            "systemctl --user daemon-reload\nsystemctl --user enable brevlin.service\nloginctl enable-linger ucet\n");
  auto stav = StavSpustania("/srv/firma/config.json", s);
  EXPECT_TRUE(stav.zapnute);
  EXPECT_FALSE(stav.ine);
  EXPECT_TRUE(StavSpustania("/srv/ina/config.json", s).ine);
  // The unit is the watchdog: start-up finds it there and makes no task.
  EXPECT_TRUE(UlohaStrazeExistuje(s));
  EXPECT_EQ(test::Precitaj(d / "tabulka").find("-straz"), std::string::npos);

  test::Zapis(d / "volania", "");
  ASSERT_TRUE(NastavSpustanie(false, "/srv/firma/config.json", s).has_value());
  EXPECT_FALSE(Existuje(n.priecinokJednotiek + "/brevlin.service"));
  EXPECT_EQ(test::Precitaj(d / "volania"),
            "systemctl --user disable brevlin.service\nsystemctl --user daemon-reload\n");
  EXPECT_FALSE(StavSpustania("/srv/firma/config.json", s).zapnute);
  EXPECT_FALSE(UlohaStrazeExistuje(s));
  // Off again with nothing there: no call, no error.
  test::Zapis(d / "volania", "");
  ASSERT_TRUE(NastavSpustanie(false, "/srv/firma/config.json", s).has_value());
  EXPECT_EQ(test::Precitaj(d / "volania"), "");
}

TEST(Systemd, ARefusedEnableIsTheSwitchsErrorWithSystemctlsOwnMessage) {
  test::DocasnyPriecinok d;
  auto n = Nastavenia(d, true);
  auto jednotka = platforma::NovaJednotkaSystemd(n);
  auto straz = platforma::NovaStrazSystemd(n, platforma::NovyCrontab(test::ZastupcaCrontabu(d.cesta())));
  SluzbySpustania s{jednotka.get(), straz.get(), [] { return std::string("/opt/brevlin/brevlin"); }};
  test::Zapis(d / "zlyhaj", "");
  auto r = NastavSpustanie(true, "/srv/firma/config.json", s);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("daemon-reload skoncil s kodom 1: Access denied"), std::string::npos)
      << r.error().text();
  // A system unit names its account and asks for no lingering.
  EXPECT_EQ(test::Precitaj(d / "volania").find("loginctl"), std::string::npos);
  EXPECT_EQ(Kluc(test::Precitaj(n.priecinokJednotiek + "/brevlin.service"), "User"), "ucet");
}

}  // namespace
}  // namespace brevlin
