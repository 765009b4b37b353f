#include "core/spustanie.h"

#include <gtest/gtest.h>

#include <string>

#include "base/retazce.h"
#include "core/spustanie.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "spustanie_pomocky.h"
#include "windows/crontab.h"
#include "windows/prikazovy_riadok.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"

namespace brevlin {
namespace {

// The commands as this system's readers take them: the desktop entry's Exec
// line and the crontab line that sh runs.
TEST(Spustanie, CommandFormsForEachReader) {
  test::DocasnyPriecinok d;
  auto crontab = platforma::NovyCrontab(test::ZastupcaCrontabu(d.cesta()));
  struct Pripad {
    std::string program, cfg, exec, uloha;
  } pripady[] = {
      // The configuration beside the program needs no -config.
      {"/opt/brevlin/brevlin", "/opt/brevlin/config.json", R"("/opt/brevlin/brevlin" "-workdir" "/opt/brevlin")",
       "'/opt/brevlin/brevlin' '-straz'"},
      {"/opt/brevlin/brevlin", "/opt/brevlin/./x/../config.json", R"("/opt/brevlin/brevlin" "-workdir" "/opt/brevlin")",
       "'/opt/brevlin/brevlin' '-straz'"},
      // The bare name is the program folder's own wherever start-up runs.
      {"/opt/brevlin/brevlin", "config.json", R"("/opt/brevlin/brevlin" "-workdir" "/opt/brevlin")",
       "'/opt/brevlin/brevlin' '-straz'"},
      // Elsewhere: -config with the absolute path.
      {"/opt/brevlin/brevlin", "/srv/firma/config.json",
       R"("/opt/brevlin/brevlin" "-workdir" "/opt/brevlin" "-config" "/srv/firma/config.json")",
       "'/opt/brevlin/brevlin' '-straz' '-config' '/srv/firma/config.json'"},
      // Linux file names differ by case: another folder is another configuration.
      {"/opt/Brevlin/brevlin", "/opt/brevlin/config.json",
       R"("/opt/Brevlin/brevlin" "-workdir" "/opt/Brevlin" "-config" "/opt/brevlin/config.json")",
       "'/opt/Brevlin/brevlin' '-straz' '-config' '/opt/brevlin/config.json'"},
      // Blanks, quotes, $ and % reach each reader as plain characters.
      {"/opt/my apps/it's/brevlin", "/srv/100% \"$HOME\"/config.json",
       R"("/opt/my apps/it's/brevlin" "-workdir" "/opt/my apps/it's" "-config" "/srv/100%% \\"\\$HOME\\"/config.json")",
       R"('/opt/my apps/it'\''s/brevlin' '-straz' '-config' '/srv/100'\%' "$HOME"/config.json')"},
  };
  for (const auto& p : pripady) {
    SluzbySpustania s{&platforma::ZaznamSpustaniaSystemu(), crontab.get(), [&] { return p.program; }};
    auto exec = PrikazSpustania(p.cfg, s);
    ASSERT_TRUE(exec.has_value()) << p.cfg << ": " << exec.error().text();
    EXPECT_EQ(*exec, p.exec) << p.cfg;
    auto uloha = PrikazUlohyStraze(p.cfg, s);
    ASSERT_TRUE(uloha.has_value()) << p.cfg;
    EXPECT_EQ(*uloha, p.uloha) << p.cfg;
  }

  // A line break in a path would start another line of the file the
  // command lands in: refused with an error.
  for (const auto& [program, cfg] : std::vector<std::pair<std::string, std::string>>{
           {"/opt/a\nb/brevlin", "/opt/a/config.json"},
           {"/opt/brevlin/brevlin", "/srv/x\r\n* * * * * evil/config.json"}}) {
    SluzbySpustania s{&platforma::ZaznamSpustaniaSystemu(), crontab.get(), [&] { return program; }};
    auto r = PrikazSpustania(cfg, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().text().find("koniec riadku"), std::string::npos);
    EXPECT_FALSE(PrikazUlohyStraze(cfg, s).has_value());
    EXPECT_FALSE(NastavSpustanie(true, cfg, s).has_value());
  }
  SluzbySpustania bezProgramu{&platforma::ZaznamSpustaniaSystemu(), crontab.get(), [] { return std::string(); }};
  EXPECT_FALSE(PrikazSpustania("/srv/config.json", bezProgramu).has_value());
}

// The Windows record and task as the Windows build writes them: the same
// builders with Windows paths, checked here on any system.
class ZaznamWindows : public test::FalosnyZaznam {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    return platforma::RiadokWindows(argumenty);
  }
};
class PlanovacWindows : public test::FalosnyPlanovac {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    return platforma::RiadokWindows(argumenty);
  }
};

TEST(Spustanie, WindowsCommandsCarryTheInstallFolderAndTheConfiguration) {
  struct Pripad {
    std::string program, cfg, run, uloha;
  } pripady[] = {
      // A data folder of its own, with a letter outside ASCII, on another drive.
      {R"(C:\Program Files\Brevlin\brevlin.exe)", R"(D:\Dáta\config.json)",
       R"("C:\Program Files\Brevlin\brevlin.exe" -workdir "C:\Program Files\Brevlin" -config "D:\Dáta\config.json")",
       R"("C:\Program Files\Brevlin\brevlin.exe" -straz -config "D:\Dáta\config.json")"},
      {R"(C:\Program Files\Brevlin\brevlin.exe)", R"(D:\Data\config.json)",
       R"("C:\Program Files\Brevlin\brevlin.exe" -workdir "C:\Program Files\Brevlin" -config "D:\Data\config.json")",
       R"("C:\Program Files\Brevlin\brevlin.exe" -straz -config "D:\Data\config.json")"},
      // Beside the program, in another case, with forward slashes and "..":
      // the same file, so no -config.
      {R"(C:\Program Files\Brevlin\brevlin.exe)", R"(c:/program files/brevlin/x/../CONFIG.json)",
       R"("C:\Program Files\Brevlin\brevlin.exe" -workdir "C:\Program Files\Brevlin")",
       R"("C:\Program Files\Brevlin\brevlin.exe" -straz)"},
      {R"(C:\Program Files\Brevlin\brevlin.exe)", "config.json",
       R"("C:\Program Files\Brevlin\brevlin.exe" -workdir "C:\Program Files\Brevlin")",
       R"("C:\Program Files\Brevlin\brevlin.exe" -straz)"},
      // A configuration on a share; a program at a drive's root, whose folder
      // ends in a backslash that the closing quote must not swallow.
      {R"(C:\brevlin.exe)", R"(\\server\firma\brevlin\config.json)",
       R"("C:\brevlin.exe" -workdir "C:\\" -config "\\server\firma\brevlin\config.json")",
       R"("C:\brevlin.exe" -straz -config "\\server\firma\brevlin\config.json")"},
  };
  for (const auto& p : pripady) {
    ZaznamWindows zaznam;
    PlanovacWindows planovac;
    SluzbySpustania s{&zaznam, &planovac, [&] { return p.program; }, StylCesty::Windows};
    auto run = PrikazSpustania(p.cfg, s);
    ASSERT_TRUE(run.has_value()) << p.cfg << ": " << run.error().text();
    EXPECT_EQ(*run, p.run) << p.cfg;
    auto uloha = PrikazUlohyStraze(p.cfg, s);
    ASSERT_TRUE(uloha.has_value()) << p.cfg;
    EXPECT_EQ(*uloha, p.uloha) << p.cfg;
    // The value just written reads as this installation's, whatever the case.
    ASSERT_TRUE(NastavSpustanie(true, p.cfg, s).has_value());
    zaznam.hodnota = MaleAscii(*run);
    EXPECT_TRUE(StavSpustania(p.cfg, s).zapnute);
    EXPECT_FALSE(StavSpustania(p.cfg, s).ine) << p.cfg;
  }
}

TEST(Spustanie, SwitchingOnWritesTheRecordAndTheTaskOnceEach) {
  test::FalosneSpustanie f;
  test::ZachytenyLog log;
  auto s = f.Sluzby();
  const std::string cfg = "/srv/firma/config.json";
  EXPECT_FALSE(StavSpustania(cfg, s).zapnute);

  ASSERT_TRUE(NastavSpustanie(true, cfg, s).has_value());
  ASSERT_TRUE(NastavSpustanie(true, cfg, s).has_value());
  EXPECT_EQ(f.zaznam.hodnota, "/opt/brevlin/brevlin|-workdir|/opt/brevlin|-config|/srv/firma/config.json");
  ASSERT_EQ(f.planovac.ulohy.size(), 1u);
  EXPECT_EQ(f.planovac.ulohy["Brevlin-strazca"], "/opt/brevlin/brevlin|-straz|-config|/srv/firma/config.json every 5");
  EXPECT_EQ(f.planovac.vytvoreni, 2);  // the second replaces the first
  auto stav = StavSpustania(cfg, s);
  EXPECT_TRUE(stav.zapnute);
  EXPECT_FALSE(stav.ine);
  EXPECT_TRUE(UlohaStrazeExistuje(s));

  ASSERT_TRUE(NastavSpustanie(false, cfg, s).has_value());
  EXPECT_EQ(f.zaznam.hodnota, "");
  EXPECT_TRUE(f.planovac.ulohy.empty());
  EXPECT_FALSE(StavSpustania(cfg, s).zapnute);
  EXPECT_TRUE(log.Riadky().empty());
}

TEST(Spustanie, SwitchingOffWhenNothingExistsSucceedsSilently) {
  test::FalosneSpustanie f;
  test::ZachytenyLog log;
  ASSERT_TRUE(NastavSpustanie(false, "/srv/config.json", f.Sluzby()).has_value());
  EXPECT_TRUE(log.Riadky().empty());
}

TEST(Spustanie, TheRecordDecidesTheSwitchAndTheTaskOnlyWarns) {
  test::ZachytenyLog log;
  {
    // The record cannot be written: the error, and the task is not touched.
    test::FalosneSpustanie f;
    f.zaznam.chybaZapisu = "pristup odmietnuty";
    auto r = NastavSpustanie(true, "/srv/config.json", f.Sluzby());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "pristup odmietnuty");
    EXPECT_EQ(f.planovac.vytvoreni, 0);
  }
  {
    // The task cannot be made: autostart is still on, with the warning.
    test::FalosneSpustanie f;
    f.planovac.chybaVytvorenia = "planovac odmietol";
    ASSERT_TRUE(NastavSpustanie(true, "/srv/config.json", f.Sluzby()).has_value());
    EXPECT_FALSE(f.zaznam.hodnota.empty());
    EXPECT_EQ(log.Vezmi(),
              std::vector<std::string>{"UPOZORNENIE: strazcu sa nepodarilo naplanovat (planovac odmietol) - "
                                       "Brevlin sa po starte spusti, ale po pade uz nie."});
  }
  {
    // Switching off: the task that cannot be removed is only logged.
    test::FalosneSpustanie f;
    auto s = f.Sluzby();
    ASSERT_TRUE(NastavSpustanie(true, "/srv/config.json", s).has_value());
    f.planovac.chybaZmazania = "uloha zamknuta";
    ASSERT_TRUE(NastavSpustanie(false, "/srv/config.json", s).has_value());
    EXPECT_EQ(f.zaznam.hodnota, "");
    EXPECT_EQ(log.Vezmi(),
              std::vector<std::string>{"UPOZORNENIE: naplanovanu ulohu strazcu sa nepodarilo zrusit: uloha zamknuta"});
  }
}

TEST(Spustanie, ATaskCommandOverTheLimitIsRefusedButTheRecordIsWritten) {
  test::FalosneSpustanie f;
  test::ZachytenyLog log;
  auto s = f.Sluzby();
  // The stand-in joins with "|": program + "|-straz" is 262 characters.
  f.program = "/" + std::string(254, 'p');
  ASSERT_EQ(f.program.size() + std::string("|-straz").size(), 262u);
  auto prikaz = PrikazUlohyStraze("config.json", s);
  ASSERT_FALSE(prikaz.has_value());
  EXPECT_EQ(prikaz.error().text(),
            "príkaz pre naplánovanú úlohu má 262 znakov, Plánovač úloh berie najviac 261 - nainštalujte Brevlin do "
            "priečinka s kratšou cestou");
  ASSERT_TRUE(NastavSpustanie(true, "config.json", s).has_value());
  EXPECT_FALSE(f.zaznam.hodnota.empty());
  EXPECT_TRUE(f.planovac.ulohy.empty());
  ASSERT_EQ(log.Riadky().size(), 1u);
  EXPECT_NE(log.Riadky()[0].find("má 262 znakov, Plánovač úloh berie najviac 261"), std::string::npos);

  // One character less fits; characters, not bytes, are counted.
  f.program = "/" + std::string(253, 'p');
  EXPECT_TRUE(PrikazUlohyStraze("config.json", s).has_value());
  f.program = "/" + std::string(252, 'p') + "é";
  EXPECT_TRUE(PrikazUlohyStraze("config.json", s).has_value());
}

TEST(Spustanie, AnotherInstallationsRecordReadsAsOnAndDifferent) {
  test::FalosneSpustanie f;
  test::ZachytenyLog log;
  auto s = f.Sluzby();
  f.zaznam.hodnota = "/opt/ina/brevlin|-workdir|/opt/ina";
  auto stav = StavSpustania("config.json", s);
  EXPECT_TRUE(stav.zapnute);
  EXPECT_TRUE(stav.ine);
  // The start-up repair leaves that installation's task alone.
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_TRUE(f.planovac.ulohy.empty());
  EXPECT_TRUE(log.Riadky().empty());

  // A record that cannot be read counts as off.
  f.zaznam.chybaCitania = "kluc sa neda otvorit";
  EXPECT_FALSE(StavSpustania("config.json", s).zapnute);
  // A program that cannot be named: on, and not known to differ.
  f.zaznam.chybaCitania.reset();
  f.program.clear();
  stav = StavSpustania("config.json", s);
  EXPECT_TRUE(stav.zapnute);
  EXPECT_FALSE(stav.ine);
}

TEST(Spustanie, StartUpRepairMakesAMissingTaskAgain) {
  test::FalosneSpustanie f;
  test::ZachytenyLog log;
  auto s = f.Sluzby();
  ASSERT_TRUE(NastavSpustanie(true, "config.json", s).has_value());
  f.planovac.ulohy.clear();
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_EQ(f.planovac.ulohy.count("Brevlin-strazca"), 1u);
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"Doplnena naplanovana uloha strazcu - kazdych 5 minut overi, ci Brevlin bezi."});
  // With the task there, a second start does nothing.
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_TRUE(log.Riadky().empty());

  f.planovac.ulohy.clear();
  f.planovac.chybaVytvorenia = "odmietnute";
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"UPOZORNENIE: strazcu sa nepodarilo naplanovat (odmietnute) - Brevlin "
                                     "sa po starte spusti, ale po pade uz nie."});
}

TEST(Spustanie, OldStartTaskIsDeletedOnlyWhenItNamesAnotherCopy) {
  struct Pripad {
    std::string vypis;
    bool cudzia;
  } pripady[] = {
      {"Task To Run: \"/opt/brevlin/brevlin\" -workdir /opt/brevlin", false},  // this program's own
      {"Task To Run: /OPT/BREVLIN/BREVLIN", false},                            // the listing's case plays no part
      {"Task To Run: /home/stary/brevlin -workdir /home/stary", true},         // another copy
      {"Task To Run: /usr/bin/zaloha", false},                                 // no brevlin at all
      {"", false},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(ulohaJeCudziaStara(p.vypis, "/opt/brevlin/brevlin"), p.cudzia) << p.vypis;
  }
  EXPECT_TRUE(ulohaJeCudziaStara("/opt/brevlin/brevlin", "")) << "the own path unknown";

  test::ZachytenyLog log;
  test::FalosneSpustanie f;
  auto s = f.Sluzby();
  EXPECT_EQ(ZmazStaruUlohuSpustania(s), false);  // none there
  f.planovac.ulohy["Brevlin"] = "/opt/brevlin/brevlin";
  EXPECT_EQ(ZmazStaruUlohuSpustania(s), false);
  EXPECT_EQ(f.planovac.ulohy.count("Brevlin"), 1u);

  f.planovac.ulohy["Brevlin"] = "/home/stary/brevlin";
  f.planovac.chybaZmazania = "Access is denied.";
  auto z = ZmazStaruUlohuSpustania(s);
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text(), "Access is denied.");
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"UPOZORNENIE: naplanovanu ulohu \"Brevlin\" zo starej verzie sa nepodarilo zmazat "
                                     "(Access is denied.). Pri starte Windows kvoli nej vstava stara instalacia a "
                                     "obsadi port webu. Zmazte ju ako spravca: schtasks /delete /tn Brevlin /f"});
  f.planovac.chybaZmazania.reset();
  OpravSpustaniePriStarte("config.json", s);
  EXPECT_TRUE(f.planovac.ulohy.empty());
  EXPECT_EQ(log.Vezmi(), std::vector<std::string>{"Zmazana naplanovana uloha \"Brevlin\" zo starej verzie - spustanie "
                                                  "po starte dnes riesi zaznam v registri a uloha strazcu, nie uloha "
                                                  "pod SYSTEM."});
}

}  // namespace
}  // namespace brevlin
