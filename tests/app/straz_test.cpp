#include "app/straz.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/rezimy_pozadia.h"
#include "app/start.h"
#include "core/cesty.h"
#include "core/spustanie_pomocky.h"
#include "pomocky.h"
#include "pomocky_logu.h"

namespace brevlin {
namespace {

Cas O(int hodina, int minuta, int sekunda = 0, int den = 10) {
  return Cas::ZLokalnehoDatumu({2026, 3, den, hodina, minuta, sekunda});
}

TEST(Straz, RestartDecisionAtMostThreeAnHourThenAnHoursQuiet) {
  // One watchdog that finds the program silent every five minutes, and then
  // at the times the quiet period turns on.
  struct Krok {
    Cas teraz;
    bool spustit, vzdat;
  } kroky[] = {
      {O(10, 0), true, false},   {O(10, 5), true, false},   {O(10, 10), true, false},
      {O(10, 15), false, true},  // the fourth within the hour: gives up until 11:15
      {O(10, 20), false, false}, {O(11, 14), false, false}, {O(11, 15), true, false},  // the old starts have aged out
  };
  StavStraze m;
  for (const auto& k : kroky) {
    auto d = RozhodniStraz(m, k.teraz);
    EXPECT_EQ(d.spustit, k.spustit) << FormatujRFC3339(k.teraz);
    EXPECT_EQ(d.vzdat, k.vzdat) << FormatujRFC3339(k.teraz);
    if (k.vzdat) {
      EXPECT_EQ(d.novy.tichoDo, O(11, 15));
    }
    m = d.novy;
  }
  EXPECT_EQ(m.restarty, std::vector<Cas>{O(11, 15)});
  EXPECT_TRUE(m.tichoDo.JeNula());
}

TEST(Straz, OnlyStartsLaterThanAnHourBackCount) {
  struct Pripad {
    std::vector<Cas> restarty;
    Cas teraz;
    bool spustit;
    std::size_t cerstvych;  // kept in the new memory, the new start included
  } pripady[] = {
      {{O(9, 59, 59), O(10, 30), O(10, 40)}, O(11, 0), true, 3},  // 09:59:59 no longer counts
      {{O(10, 0), O(10, 30), O(10, 40)}, O(11, 0), true, 3},      // exactly an hour back: not later than
      {{O(10, 0, 1), O(10, 30), O(10, 40)}, O(11, 0), false, 3},  // one second later still counts
  };
  for (const auto& p : pripady) {
    StavStraze m;
    m.restarty = p.restarty;
    m.cudzieHlasene = O(8, 0);
    auto d = RozhodniStraz(m, p.teraz);
    EXPECT_EQ(d.spustit, p.spustit) << FormatujRFC3339(p.restarty[0]);
    EXPECT_EQ(d.novy.restarty.size(), p.cerstvych);
    // Whatever the decision, a foreign program is reported again at once.
    EXPECT_TRUE(d.novy.cudzieHlasene.JeNula());
  }
}

TEST(Straz, MemoryFileForms) {
  test::DocasnyPriecinok d;
  std::string cesta = d / "straz.json";
  StavStraze m;
  m.restarty = {O(10, 0), O(10, 5)};
  m.cudzieHlasene = O(8, 0);
  ASSERT_TRUE(UlozStavStraze(cesta, m).has_value());
  EXPECT_EQ(test::Precitaj(cesta),
            "{\n"
            "  \"restarty\": [\n"
            "    \"2026-03-10T10:00:00+01:00\",\n"
            "    \"2026-03-10T10:05:00+01:00\"\n"
            "  ],\n"
            "  \"ticho_do\": \"0001-01-01T00:00:00Z\",\n"
            "  \"cudzie_hlasene\": \"2026-03-10T08:00:00+01:00\"\n"
            "}\n");
  struct stat st {};
  ASSERT_EQ(::stat(cesta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(test::Zoznam(d.cesta()), std::vector<std::string>{"straz.json"}) << "no temporary file left";

  auto spat = NacitajStavStraze(cesta);
  EXPECT_EQ(spat.restarty, m.restarty);
  EXPECT_TRUE(spat.tichoDo.JeNula());
  EXPECT_EQ(spat.cudzieHlasene, m.cudzieHlasene);

  struct Forma {
    std::string json;
    std::size_t restartov;
  } formy[] = {
      {"{\"restarty\": null, \"ticho_do\": \"0001-01-01T00:00:00Z\", \"cudzie_hlasene\": \"0001-01-01T00:00:00Z\"}", 0},
      {"{\"restarty\": [\"2026-03-10T10:00:00.250+01:00\"]}", 1},  // fractions and missing keys
      {"{\"restarty\": [\"2026-03-10T10:00:00+01:00\"", 0},        // broken JSON
      {"{\"restarty\": [\"vcera\"]}", 0},
      {"{\"restarty\": 5}", 0},
      // A bad time anywhere drops the whole memory, the good restarts too.
      {"{\"restarty\": [\"2026-03-10T10:00:00+01:00\"], \"ticho_do\": 5}", 0},
      {"{\"restarty\": [\"2026-03-10T10:00:00+01:00\"], \"cudzie_hlasene\": \"vcera\"}", 0},
      {"[]", 0},
      {"", 0},
  };
  for (const auto& f : formy) {
    auto s = DekodujStavStraze(f.json);
    EXPECT_EQ(s.restarty.size(), f.restartov) << f.json;
    EXPECT_TRUE(s.tichoDo.JeNula()) << f.json;
    EXPECT_TRUE(s.cudzieHlasene.JeNula()) << f.json;
  }
  auto chybajuci = NacitajStavStraze(d / "nie-je.json");
  EXPECT_TRUE(chybajuci.restarty.empty());
}

TEST(Straz, ManualStopMarker) {
  test::DocasnyPriecinok d;
  EXPECT_FALSE(ZastaveneRucne(d.cesta()));
  ASSERT_TRUE(OznacZastavenie(d.cesta(), O(17, 30), "b1").has_value());
  EXPECT_TRUE(ZastaveneRucne(d.cesta(), "b1"));
  EXPECT_EQ(test::Precitaj(d / "zastavene"), "2026-03-10T17:30:00+01:00\r\nb1\r\n");
  ZrusZnackuZastavenia(d.cesta());
  EXPECT_FALSE(ZastaveneRucne(d.cesta()));
  ZrusZnackuZastavenia(d.cesta());  // none there: no error
  test::Zapis(d / "subor", "");
  EXPECT_FALSE(OznacZastavenie(d / "subor").has_value()) << "a data folder that is a file";
}

TEST(Straz, AStopMarkerCountsOnlyWithinTheBootItWasWrittenIn) {
  struct Pripad {
    std::string obsah, teraz;
    bool zastavene;
  } pripady[] = {
      {"2026-03-10T17:30:00+01:00\r\nb1\r\n", "b1", true},
      {"2026-03-10T17:30:00+01:00\r\nb1\r\n", "b2", false},  // a shutdown's stop, and the computer rebooted
      {"2026-03-10T17:30:00+01:00\nb1\n", "b2", false},
      {"2026-03-10T17:30:00+01:00\r\n", "b2", true},  // an older version's marker: no boot to compare
      {"", "b2", true},
      {"2026-03-10T17:30:00+01:00\r\nb1\r\n", "", true},  // this boot cannot be told
  };
  for (const auto& p : pripady) {
    test::DocasnyPriecinok d;
    test::Zapis(d / "zastavene", p.obsah);
    EXPECT_EQ(ZastaveneRucne(d.cesta(), p.teraz), p.zastavene) << p.obsah << " / " << p.teraz;
  }
  // The real marker carries the real boot, and holds within it.
  test::DocasnyPriecinok d;
  ASSERT_TRUE(OznacZastavenie(d.cesta()).has_value());
  EXPECT_TRUE(ZastaveneRucne(d.cesta()));
  std::string id = platforma::IdStartuSystemu();
  ASSERT_FALSE(id.empty()) << "the kernel gives a boot id";
  EXPECT_NE(test::Precitaj(d / "zastavene").find("\r\n" + id + "\r\n"), std::string::npos);
}

// The modes with every outside effect replaced.
struct FalosneRezimy {
  test::DocasnyPriecinok d;
  test::FalosneSpustanie spustanie;
  std::string cfg = d / "config.json";
  Cas teraz = O(10, 0);
  std::vector<platforma::OdpovedSondy> odpovede;  // in turn; the last one repeats
  int sond = 0;
  std::vector<std::string> zastavene;
  std::optional<std::string> chybaZastavenia, chybaSpustenia;
  int spusteni = 0;
  bool skoncil = false;
  int cakani = 0;
  std::vector<std::pair<std::string, std::string>> spravy;
  std::ostringstream konzola;

  FalosneRezimy() {
    test::Zapis(cfg, "{\"listen\": \"127.0.0.1:18088\", \"data_dir\": \"data\", \"language\": \"en\"}");
  }
  std::string Data() const { return d / "data"; }

  SluzbyRezimov Sluzby(bool naKonzolu = false) {
    SluzbyRezimov s;
    s.spustanie = spustanie.Sluzby();
    s.teraz = [this] { return teraz; };
    s.sonda = [this](const std::string& url, std::string_view) {
      EXPECT_EQ(url, "http://127.0.0.1:18088/");
      ++sond;
      if (odpovede.empty()) return platforma::OdpovedSondy{};
      auto o = odpovede.front();
      if (odpovede.size() > 1) odpovede.erase(odpovede.begin());
      return o;
    };
    s.spustiInstanciu = [this](const std::string&) -> Vysledok<int> {
      if (chybaSpustenia) return Zlyhanie(Chyba(*chybaSpustenia));
      ++spusteni;
      return 4000 + spusteni;
    };
    s.zastavStaruNaPorte = [this](const std::string& port) -> Hotovo {
      zastavene.push_back(port);
      if (chybaZastavenia) return Zlyhanie(Chyba(*chybaZastavenia));
      return {};
    };
    s.skoncil = [this](int) { return skoncil; };
    s.pockaj = [this](std::chrono::milliseconds) { ++cakani; };
    s.drzitelPortu = [](const std::string&) { return std::string("nginx (proces 77)"); };
    s.chybovaSprava = [this](const std::string& t, const std::string& x) { spravy.emplace_back(t, x); };
    s.naKonzolu = naKonzolu;
    s.konzola = &konzola;
    return s;
  }

  // The watchdog's journal: its lines in the day's logs.
  std::vector<std::string> Dennik() const {
    std::vector<std::string> v;
    for (const auto& f : test::Zoznam(Data() + "/logy")) {
      std::istringstream in(test::Precitaj(Data() + "/logy/" + f));
      std::string r;
      while (std::getline(in, r)) {
        if (auto k = r.find("STRAZ: "); k != std::string::npos) v.push_back(r.substr(k + 7));
      }
    }
    return v;
  }
};

// This installation's answer: by default this very build.
platforma::OdpovedSondy Nasa(std::string verzia = kVerzia, std::string zostavenie = platforma::ZostavenieProgramu()) {
  return {true, true, std::move(verzia), std::move(zostavenie)};
}
platforma::OdpovedSondy Cudzia() { return {true, false, ""}; }
platforma::OdpovedSondy Ticho() { return {}; }

TEST(RezimStraze, StartsASilentProgramAndJournalsIt) {
  FalosneRezimy f;
  f.odpovede = {Ticho()};
  for (int minuta : {0, 5, 10, 15, 20}) {
    f.teraz = O(10, minuta);
    auto s = f.Sluzby();
    EXPECT_EQ(RezimStraze(f.cfg, s), 0);
  }
  EXPECT_EQ(f.spusteni, 3);
  auto dennik = f.Dennik();
  ASSERT_EQ(dennik.size(), 4u);
  EXPECT_EQ(dennik[0], "Brevlin neodpovedal na http://127.0.0.1:18088/ - straz ho spustila znova (proces 4001).");
  EXPECT_EQ(dennik[3],
            "Brevlin neodpoveda na http://127.0.0.1:18088/ a za poslednu hodinu ho straz spustala uz 3x - program "
            "zjavne pada hned po starte. Dovod hladajte vyssie v tomto denniku. Skusim znova o hodinu.");
  auto m = NacitajStavStraze(f.Data() + "/straz.json");
  EXPECT_EQ(m.tichoDo, O(11, 15));

  f.chybaSpustenia = "spustenie /opt/brevlin/brevlin: Permission denied";
  f.teraz = O(11, 15);
  auto s = f.Sluzby();
  RezimStraze(f.cfg, s);
  EXPECT_EQ(f.Dennik().back(),
            "Brevlin neodpoveda na http://127.0.0.1:18088/ a spustit sa ho nepodarilo: spustenie "
            "/opt/brevlin/brevlin: Permission denied");
}

TEST(RezimStraze, TheMarkerKeepsTheProgramStoppedWithoutEvenAProbe) {
  FalosneRezimy f;
  ASSERT_TRUE(VytvorPriecinky(f.Data()).has_value());
  ASSERT_TRUE(OznacZastavenie(f.Data()).has_value());
  auto s = f.Sluzby(true);
  EXPECT_EQ(RezimStraze(f.cfg, s), 0);
  EXPECT_EQ(f.sond, 0);
  EXPECT_EQ(f.spusteni, 0);
  EXPECT_TRUE(f.Dennik().empty());
  EXPECT_EQ(f.konzola.str(), "");
}

TEST(RezimStraze, AMarkerFromAnEarlierBootDoesNotKeepTheProgramStopped) {
  FalosneRezimy f;
  ASSERT_TRUE(VytvorPriecinky(f.Data()).has_value());
  ASSERT_TRUE(OznacZastavenie(f.Data(), Cas::Teraz(), "spustenie-pred-restartom").has_value());
  auto s = f.Sluzby();
  EXPECT_EQ(RezimStraze(f.cfg, s), 0);
  EXPECT_EQ(f.sond, 1);
  EXPECT_EQ(f.spusteni, 1);
}

TEST(RezimStraze, ARunningProgramIsLeftAloneAndSaidSoOnAConsole) {
  FalosneRezimy f;
  f.odpovede = {Nasa("0.1.10")};
  for (bool naKonzolu : {false, true}) {
    auto s = f.Sluzby(naKonzolu);
    RezimStraze(f.cfg, s);
  }
  EXPECT_EQ(f.spusteni, 0);
  EXPECT_EQ(f.konzola.str(), "Brevlin odpoveda na http://127.0.0.1:18088/ - v poriadku, nic nerobim.\n");
  EXPECT_TRUE(f.Dennik().empty());
}

TEST(RezimStraze, AForeignAnswerIsJournalledOncePer24Hours) {
  FalosneRezimy f;
  f.odpovede = {Cudzia()};
  struct Krok {
    Cas teraz;
    bool hlasene;
  } kroky[] = {
      {O(8, 0), true},
      {O(20, 0), false},
      {O(8, 0, 0, 11), false},  // exactly 24 hours later
      {O(8, 0, 1, 11), true},   // later than that
  };
  std::size_t riadkov = 0;
  for (const auto& k : kroky) {
    f.teraz = k.teraz;
    auto s = f.Sluzby();
    RezimStraze(f.cfg, s);
    if (k.hlasene) ++riadkov;
    EXPECT_EQ(f.Dennik().size(), riadkov) << FormatujRFC3339(k.teraz);
  }
  EXPECT_EQ(f.spusteni, 0);
  EXPECT_EQ(f.Dennik()[0], "na http://127.0.0.1:18088/ odpoveda iny program, nie Brevlin s datami v " + f.Data() +
                               " - zber pravdepodobne NEBEZI. Zistite drzitela portu (ss -ltnp) a skontrolujte riadky "
                               "s brevlin v crontab -l.");

  // Once the address went silent and the watchdog started the program, a
  // foreign program is reported at once again.
  f.odpovede = {Ticho()};
  f.teraz = O(9, 0, 0, 11);
  auto s = f.Sluzby();
  RezimStraze(f.cfg, s);
  f.odpovede = {Cudzia()};
  f.teraz = O(9, 5, 0, 11);
  auto s2 = f.Sluzby(true);
  RezimStraze(f.cfg, s2);
  EXPECT_EQ(f.Dennik().size(), riadkov + 2);
  EXPECT_NE(f.konzola.str().find("POZOR: na http://127.0.0.1:18088/ odpoveda iny program"), std::string::npos);
}

// The memory as the watchdog left it before the clock was set right (or a
// clock set back since), and its runs over a silent program after that.
TEST(RezimStraze, StampsInTheFutureNeitherCountNorStretchThePause) {
  struct Krok {
    Cas teraz;
    int spusteni;  // starts made so far
  };
  struct Pripad {
    std::string nazov;
    StavStraze pamat;
    std::vector<Krok> kroky;
  } pripady[] = {
      {"three starts a day ahead",
       {{O(9, 50, 0, 11), O(9, 55, 0, 11), O(10, 0, 0, 11)}, Cas(), Cas()},
       {{O(10, 0), 1}, {O(10, 5), 2}, {O(10, 10), 3}, {O(10, 15), 3}}},
      {"a start within a minute ahead counts", {{O(9, 50), O(9, 55), O(10, 1, 0)}, Cas(), Cas()}, {{O(10, 0), 0}}},
      {"a start more than a minute ahead does not", {{O(9, 50), O(9, 55), O(10, 1, 1)}, Cas(), Cas()}, {{O(10, 0), 1}}},
      {"gave up while the clock was a day ahead",
       {{O(10, 0, 0, 11), O(10, 5, 0, 11), O(10, 10, 0, 11)}, O(11, 15, 0, 11), Cas()},
       {{O(10, 0), 0}, {O(10, 55), 0}, {O(11, 0), 1}}},
      {"clock set back ten minutes after giving up at 10:15",
       {{O(10, 0), O(10, 5), O(10, 10)}, O(11, 15), Cas()},
       {{O(10, 5), 0}, {O(11, 4), 0}, {O(11, 5), 1}}},
      {"a pause end an hour and a minute ahead is kept",
       {{O(9, 30), O(9, 40), O(9, 50)}, O(11, 1), Cas()},
       {{O(10, 0), 0}, {O(11, 0), 0}, {O(11, 1), 1}}},
  };
  for (const auto& p : pripady) {
    FalosneRezimy f;
    f.odpovede = {Ticho()};
    ASSERT_TRUE(VytvorPriecinky(f.Data()).has_value());
    ASSERT_TRUE(UlozStavStraze(f.Data() + "/straz.json", p.pamat).has_value());
    for (const auto& k : p.kroky) {
      f.teraz = k.teraz;
      auto s = f.Sluzby();
      RezimStraze(f.cfg, s);
      EXPECT_EQ(f.spusteni, k.spusteni) << p.nazov << " at " << FormatujRFC3339(k.teraz);
    }
  }
}

TEST(RezimStraze, AForeignReportStampedInTheFutureIsNone) {
  struct Pripad {
    Cas hlasene;
    bool hlasitZnova;
  } pripady[] = {
      {O(10, 0, 0, 11), true},  // reported while the clock was a day ahead
      {O(10, 0, 30), false},    // within a minute ahead: just reported
  };
  for (const auto& p : pripady) {
    FalosneRezimy f;
    f.odpovede = {Cudzia()};
    ASSERT_TRUE(VytvorPriecinky(f.Data()).has_value());
    ASSERT_TRUE(UlozStavStraze(f.Data() + "/straz.json", StavStraze{{}, Cas(), p.hlasene}).has_value());
    auto s = f.Sluzby();
    RezimStraze(f.cfg, s);
    EXPECT_EQ(f.Dennik().size(), p.hlasitZnova ? 1u : 0u) << FormatujRFC3339(p.hlasene);
  }
}

TEST(RezimStraze, AnUnreadableConfigurationEndsSilently) {
  FalosneRezimy f;
  test::Zapis(f.cfg, "{ zle");
  auto s = f.Sluzby(true);
  EXPECT_EQ(RezimStraze(f.cfg, s), 0);
  EXPECT_EQ(f.sond, 0);
  EXPECT_TRUE(f.spravy.empty());
  EXPECT_EQ(f.konzola.str(), "");
}

TEST(RezimSpustenia, TheSameVersionAnsweringIsLeftAsItIs) {
  FalosneRezimy f;
  test::ZachytenyLog log;
  ASSERT_TRUE(VytvorPriecinky(f.Data()).has_value());
  ASSERT_TRUE(OznacZastavenie(f.Data()).has_value());
  f.odpovede = {Nasa()};
  auto s = f.Sluzby();
  EXPECT_EQ(RezimSpustenia(f.cfg, s), 0);
  EXPECT_EQ(f.spusteni, 0);
  EXPECT_TRUE(f.zastavene.empty());
  EXPECT_TRUE(f.spravy.empty());
  EXPECT_FALSE(ZastaveneRucne(f.Data())) << "a background start means the program should run";
}

TEST(RezimSpustenia, AnOldVersionOrAnotherBuildIsReplacedAndTheNewOneAwaited) {
  // An older version; the same version text from another program file (a
  // newer build, an installed upgrade); a build that sends no build yet.
  for (auto stara : {Nasa("0.1.10"), Nasa(kVerzia, "1-2-3-4"), Nasa(kVerzia, "")}) {
    FalosneRezimy f;
    test::ZachytenyLog log;
    ASSERT_FALSE(platforma::ZostavenieProgramu().empty());
    f.odpovede = {stara, Ticho(), Ticho(), Nasa()};
    auto s = f.Sluzby();
    RezimSpustenia(f.cfg, s);
    EXPECT_EQ(f.zastavene, std::vector<std::string>{"18088"}) << stara.verzia << " " << stara.zostavenie;
    EXPECT_EQ(f.spusteni, 1);
    EXPECT_EQ(f.cakani, 2);
    EXPECT_TRUE(f.spravy.empty());
  }
}

TEST(RezimSpustenia, FailuresShowTheirBox) {
  struct Pripad {
    std::string nazov;
    std::vector<platforma::OdpovedSondy> odpovede;
    std::optional<std::string> chybaZastavenia, chybaSpustenia;
    bool skoncil;
    std::string text;
    int cakani;
  } pripady[] = {
      {"old copy not stopped",
       {Nasa("")},
       "port 18088 drzi nginx, nie brevlin",
       {},
       false,
       "Na adrese http://127.0.0.1:18088/ bezi Brevlin starsi nez 0.1.12 a nepodarilo sa ho ukoncit: port 18088 drzi "
       "nginx, nie brevlin\n\nUkoncite ho rucne (Ctrl+C v jeho terminali alebo prikaz kill) a spustite Brevlin znova.",
       0},
      {"foreign holder",
       {Cudzia()},
       {},
       {},
       false,
       "Na adrese http://127.0.0.1:18088/ odpoveda iny program, nie tato instalacia Brevlinu.\n\nPort drzi: nginx "
       "(proces 77).\nAk je to brevlin, bezi stara instalacia - skontrolujte riadky s brevlin v crontab -l a zaznam "
       "~/.config/autostart/brevlin.desktop.",
       0},
      {"start failed",
       {Ticho()},
       {},
       "spustenie: No such file or directory",
       false,
       "Brevlin sa nepodarilo spustit: spustenie: No such file or directory",
       0},
      {"never answers", {Ticho()}, {}, {}, false, "", 40},
      {"ended at once", {Ticho()}, {}, {}, true, "", 0},
  };
  for (const auto& p : pripady) {
    FalosneRezimy f;
    test::ZachytenyLog log;
    f.odpovede = p.odpovede;
    f.chybaZastavenia = p.chybaZastavenia;
    f.chybaSpustenia = p.chybaSpustenia;
    f.skoncil = p.skoncil;
    auto s = f.Sluzby();
    EXPECT_EQ(RezimSpustenia(f.cfg, s), 0);
    std::string text = p.text.empty() ? "Brevlin sa spustil, ale na adrese http://127.0.0.1:18088/ neodpovedá.\n\n"
                                        "Dôvod býva v denníku: " +
                                            f.Data() + "/logy"
                                      : p.text;
    ASSERT_EQ(f.spravy.size(), 1u) << p.nazov;
    EXPECT_EQ(f.spravy[0].first, "Brevlin did not start") << p.nazov;
    EXPECT_EQ(f.spravy[0].second, text) << p.nazov;
    EXPECT_TRUE(log.Obsahuje(text)) << p.nazov;
    EXPECT_EQ(f.cakani, p.cakani) << p.nazov;
  }
}

TEST(RezimSpustenia, AnUnreadableConfigurationShowsItsBoxInSlovak) {
  FalosneRezimy f;
  test::ZachytenyLog log;
  test::Zapis(f.cfg, "{ zle");
  auto s = f.Sluzby();
  RezimSpustenia(f.cfg, s);
  ASSERT_EQ(f.spravy.size(), 1u);
  EXPECT_EQ(f.spravy[0].first, "Brevlin sa nespustil");
  EXPECT_EQ(f.spravy[0].second.rfind("Chyba konfiguracie: ", 0), 0u) << f.spravy[0].second;
  EXPECT_EQ(f.sond, 0);
}

}  // namespace
}  // namespace brevlin
