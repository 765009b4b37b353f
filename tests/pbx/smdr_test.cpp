// The SMDR collector over loopback with the PBX stand-in: the settings
// checks, both modes, the raw-line log and the bounds (connections, queue,
// line length, refused hosts). A reload while lines arrive is tested with
// the collection loop (smdr_zber_test.cpp).
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/secret.h"
#include "panasonic_ustredna.h"
#include "pbx/collector.h"
#include "pbx/prenos/surovy_log.h"
#include "pbx/smdr.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "smdr_pomocky.h"
#include "smdr_ustredna.h"
#include "surovy_log_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// Fetches until at least n calls came, or the limit passed.
std::vector<Call> CakajNaHovory(SMDRCollector& k, std::size_t n) {
  std::vector<Call> v;
  CakajNa(
      [&] {
        auto f = k.Fetch(Cas());
        if (f) {
          v.insert(v.end(), f->begin(), f->end());
        } else {
          ADD_FAILURE() << "unexpected error: " << f.error().text();
        }
        return v.size() >= n;
      },
      std::to_string(n) + " calls");
  return v;
}

// Fetches until the collector hands out an error; no calls may come before it.
std::string CakajNaChybu(SMDRCollector& k) {
  std::string chyba = "(no error)";
  CakajNa(
      [&] {
        auto f = k.Fetch(Cas());
        if (!f) chyba = f.error().text();
        EXPECT_TRUE(!f || f->empty());
        return !f;
      },
      "an error from the collector");
  return chyba;
}

std::string Subor(const std::string& meno) {
  std::ifstream f("/work/shared/testdata/" + meno);
  EXPECT_TRUE(f.good()) << meno;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string OrezKoniec(std::string r) {
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.pop_back();
  return r;
}

std::string AlcatelRiadok(int i) {
  return "01/05/2026 09:12:33 201 0903" + std::to_string(1000000 + i) + " 00:01:05 L01\n";
}

}  // namespace

TEST(SMDRSettings, ChecksInOrderAndResolvesTheProfile) {
  struct Pripad {
    Config cfg;
    const char* chyba;  // empty: accepted
    const char *mode, *nazov;
    int port;
  };
  Config vlastny = Nastavenie("custom", "", "", 0);
  vlastny.SMDR.Pattern = R"((?P<klapka>\d+))";
  Config zlyVzor = Nastavenie("custom", "", "", 5000);
  zlyVzor.SMDR.Pattern = "(?P<klapka>\\d+";
  Config zleHeslo = Nastavenie("panasonic-ns", "", "pbx", 0);
  zleHeslo.SMDR.Password = "dpapi:***";
  Config profilSoVzorom = Nastavenie("avaya-ipoffice", "", "", 0);
  profilSoVzorom.SMDR.Pattern = "(";
  for (const Pripad& p : {
           Pripad{Nastavenie("avaya-ipoffice", "", "", 0), "", "listen", "Avaya IP Office (SMDR cez TCP)", 8888},
           Pripad{Nastavenie("openscape", "", "", 0), "", "listen",
                  "Unify OpenScape Business (účtovacie záznamy po LAN)", 9000},
           Pripad{Nastavenie("alcatel-oxo", "", "", 0), "", "listen",
                  "Alcatel-Lucent OXO Connect (účtovacie tickety na IP)", 2533},
           Pripad{Nastavenie("panasonic-ns", "", "", 0), "nie je zadaná adresa ústredne", "", "", 0},
           Pripad{Nastavenie("panasonic-ns", "listen", "", 0), "", "listen",
                  "Panasonic KX-NS / KX-NSX (SMDR cez LAN, port 2300)", 2300},
           Pripad{Nastavenie("panasonic-ns", "Listen", "", 0), "", "Listen", "", 2300},
           Pripad{Nastavenie("custom", "", "", 0), "nie je zadaný profil ústredne ani vlastný vzor riadku", "", "", 0},
           Pripad{Nastavenie("", "listen", "", 5000), "nie je zadaný profil ústredne ani vlastný vzor riadku", "", "",
                  0},
           Pripad{vlastny, "nie je zadaná adresa ústredne", "", "", 0},
           Pripad{Nastavenie("nec", "", "", 0), "", "", "", 0},
           Pripad{zlyVzor, "chybný vzor riadku: missing ): (?P<klapka>\\d+", "", "", 0},
           Pripad{profilSoVzorom, "chybný vzor riadku: missing ): (", "", "", 0},
           Pripad{Nastavenie("panasonic-ns", "connect", "pbx", 70000), "neplatný port 70000", "", "", 0},
           Pripad{zleHeslo, "heslo k SMDR sa nepodarilo dešifrovať: zasifrovane heslo ma chybny format (base64)", "",
                  "", 0},
       }) {
    auto r = PripravSMDR(p.cfg);
    std::string popis = p.cfg.SMDR.Profile + "/" + p.cfg.SMDR.Mode;
    if (p.cfg.SMDR.Profile == "nec") {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(),
                "neznámy profil ústredne \"nec\" (poznám: panasonic-ns, alcatel-oxo, openscape, avaya-ipoffice)");
      continue;
    }
    if (std::string(p.chyba).empty()) {
      ASSERT_TRUE(r) << popis << ": " << r.error().text();
      EXPECT_EQ(r->cfg.Mode, p.mode) << popis;
      EXPECT_EQ(r->cfg.Port, p.port) << popis;
      if (std::string(p.nazov).size() > 0) {
        EXPECT_EQ(r->nazov, p.nazov) << popis;
      }
    } else {
      ASSERT_FALSE(r) << popis;
      EXPECT_EQ(r.error().text(), p.chyba) << popis;
    }
  }
  // An own pattern with a port is complete; its name says it is an own layout.
  vlastny.SMDR.Mode = "listen";
  vlastny.SMDR.Port = 0;
  auto bezPortu = PripravSMDR(vlastny);
  ASSERT_FALSE(bezPortu);
  EXPECT_EQ(bezPortu.error().text(), "nie je zadaný port");
  vlastny.SMDR.Port = 5000;
  auto ok = PripravSMDR(vlastny);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->nazov, "SMDR cez sieť (vlastný formát)");
  EXPECT_EQ(ok->cfg.TimeLayout, "02/01/2006 15:04:05");
}

TEST(SMDRCollectorFactory, EveryAliasBuildsTheCollectorFromTheSmdrSection) {
  for (const char* typ : {"smdr", "avaya", "alcatel", "panasonic"}) {
    Config c = Nastavenie("openscape", "listen", "127.0.0.1", VolnyPort());
    c.PBXType = typ;
    auto k = NewCollector(c);
    ASSERT_TRUE(k) << typ << ": " << k.error().text();
    auto* s = dynamic_cast<SMDRCollector*>(k->get());
    ASSERT_NE(s, nullptr) << typ;
    EXPECT_EQ(s->Name(), "Unify OpenScape Business (účtovacie záznamy po LAN)");
    EXPECT_NE(dynamic_cast<VypadokZberu*>(k->get()), nullptr);
    EXPECT_NE(dynamic_cast<PushKolektor*>(k->get()), nullptr);
    ZatvorKolektor(k->get());
  }
}

TEST(SMDRClientMode, ReadsTheLinesRedialsAfterTheCloseAndLogsWhatItCouldNotRead) {
  DocasnyPriecinok d;
  ZachytenyLog log;
  UstrednaNaPorte pbx(AlcatelRiadok(1) + " \t \r\nHlavicka bez hovoru  \r\n" + AlcatelRiadok(2));
  Config c = Nastavenie("alcatel-oxo", "connect", "127.0.0.1", pbx.Port());
  c.SMDR.SurovyLog = d.cesta() + "/surovy.log";
  c.SMDR.LogVsetkyRiadky = true;
  auto k = Kolektor(c);
  ASSERT_TRUE(pbx.CakajNaPripojenia(2));
  auto hovory = CakajNaHovory(*k, 4);
  ASSERT_GE(hovory.size(), 4u);
  EXPECT_EQ(hovory[0].Dst, "09031000001");
  EXPECT_EQ(hovory[1].Dst, "09031000002");
  EXPECT_EQ(hovory[0].Trunk, "L01");
  // The PBX closing the connection is no error, and nothing waits in the queue twice.
  auto f = k->Fetch(Cas());
  ASSERT_TRUE(f);
  k->Close();
  EXPECT_TRUE(k->Close());  // a second Close does nothing

  auto s = SurovyLog(c.SMDR.SurovyLog);
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0], "PRIJATE\t" + OrezKoniec(AlcatelRiadok(1).substr(0, AlcatelRiadok(1).size() - 1)));
  EXPECT_EQ(s[1], "PRIJATE\tHlavicka bez hovoru");
  EXPECT_EQ(s[2], "Hlavicka bez hovoru");
  EXPECT_EQ(s[3].substr(0, 8), "PRIJATE\t");
  struct stat st {};
  ASSERT_EQ(stat(c.SMDR.SurovyLog.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(log.Pocet("SMDR: ZAPNUTA DIAGNOSTIKA - do " + c.SMDR.SurovyLog +
                      " sa zapisuje kazdy prijaty riadok. Po doladeni profilu vypnite \"log_vsetky_riadky\"."),
            1);
  // Client mode logs no connection lines.
  EXPECT_FALSE(log.Obsahuje("ustredna sa pripojila"));
}

TEST(SMDRClientMode, AModeListenWithACapitalDialsThisComputerWithoutAHost) {
  UstrednaNaPorte pbx(AlcatelRiadok(7));
  ZachytenyLog log;
  Config c = Nastavenie("alcatel-oxo", "Listen", "", pbx.Port());
  c.SMDR.LogVsetkyRiadky = true;
  auto k = Kolektor(c, Rychlo(1h));
  auto hovory = CakajNaHovory(*k, 1);
  ASSERT_EQ(hovory.size(), 1u);
  EXPECT_EQ(hovory[0].Dst, "09031000007");
  EXPECT_EQ(log.Pocet("SMDR: \"log_vsetky_riadky\" je zapnute, ale \"surovy_log\" nie je nastaveny - riadky sa nikam "
                      "neukladaju. Doplnte cestu k suboru."),
            1);
}

TEST(SMDRClientMode, ARefusedDialIsReturnedOnceAndOpensAnOutage) {
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("panasonic-ns", "", "127.0.0.1", port), Rychlo(1h));
  EXPECT_EQ(CakajNaChybu(*k),
            "pripojenie na ústredňu 127.0.0.1:" + std::to_string(port) + " zlyhalo: connection refused");
  auto znova = k->Fetch(Cas());
  ASSERT_TRUE(znova);
  EXPECT_TRUE(znova->empty());
  Vypadok v = k->PoslednyVypadok();
  EXPECT_TRUE(v.bol);
  EXPECT_FALSE(v.od.JeNula());
  EXPECT_TRUE(v.do_.JeNula());
}

TEST(SMDRClientMode, ALineOverOneMebibyteEndsTheConnectionWithAnErrorAfterTheQueuedCalls) {
  UstrednaNaPorte pbx(AlcatelRiadok(1) + std::string((1 << 20) + 1, 'x'));
  auto k = Kolektor(Nastavenie("alcatel-oxo", "connect", "127.0.0.1", pbx.Port()), Rychlo(1h));
  auto hovory = CakajNaHovory(*k, 1);
  ASSERT_EQ(hovory.size(), 1u);
  EXPECT_EQ(CakajNaChybu(*k), "riadok je dlhsi ako 1048576 bajtov");
}

TEST(SMDRPanasonicLogin, APromptInPiecesIsAnsweredWithTheProtectedPasswordAndTheRecordsFollow) {
  ZachytenyLog log;
  auto chranene = EncryptSecret("Tajne-SMDR-7");
  ASSERT_TRUE(chranene) << chranene.error().text();
  const std::string zaznamy =
      "01/05/26 09:12:33 101 01 0123456789 00:02:15\r\n01/05/26 09:20:00 102 01 0987654321 00:00:40\r\n";
  PanasonicUstredna pbx({.heslo = "Tajne-SMDR-7", .riadky = zaznamy, .vyzvaPoKusoch = true});
  Config c = Nastavenie("panasonic-ns", "", "127.0.0.1", pbx.Port());
  c.SMDR.Password = *chranene;
  auto k = Kolektor(c, Rychlo(1h));
  auto prihlasenia = pbx.CakajNaPripojenia(1);
  ASSERT_EQ(prihlasenia.size(), 1u);
  EXPECT_EQ(prihlasenia[0].pouzivatel, "SMDR");
  EXPECT_EQ(prihlasenia[0].heslo, "Tajne-SMDR-7");
  auto hovory = CakajNaHovory(*k, 2);
  ASSERT_EQ(hovory.size(), 2u);
  EXPECT_EQ(hovory[0].Dst, "0123456789");
  EXPECT_EQ(hovory[0].BillSec, 135);
  EXPECT_EQ(hovory[1].Dst, "0987654321");
  EXPECT_EQ(k->Nastavenie().User, "SMDR");
  EXPECT_FALSE(log.Obsahuje("Tajne-SMDR-7"));
}

TEST(SMDRPanasonicLogin, ARefusedLoginIsAClearErrorThatNeverShowsThePassword) {
  struct Pripad {
    const char* nazov;
    PanasonicUstredna::Nastavenie pbx;
    std::string pouzivatel, heslo;
    const char* chyba;
    // What the PBX got: the user name, and the password when it prompted.
    std::optional<std::string> prijatyPouzivatel, prijateHeslo;
  };
  for (const Pripad& p : {
           Pripad{"wrong password",
                  {.heslo = "spravne"},
                  "",
                  "zle-heslo-42",
                  "ustredna zavrela spojenie hned po zadani hesla - meno alebo heslo zrejme nesedi",
                  "SMDR",
                  "zle-heslo-42"},
           Pripad{"own user name, not the PBX's",
                  {.heslo = "spravne"},
                  "pokladna",
                  "zle-heslo-42",
                  "ustredna zavrela spojenie skor, ako vyzvala na heslo",
                  "pokladna",
                  std::nullopt},
           Pripad{"no password set",
                  {.heslo = "spravne"},
                  "",
                  "",
                  "ustredna ziada heslo, ale v nastaveni nie je zadane",
                  "SMDR",
                  std::nullopt},
           Pripad{"no prompt within the limit",
                  {.bezVyzvy = true},
                  "",
                  "zle-heslo-42",
                  "ustredna do 1 s nevyzvala na zadanie hesla",
                  "SMDR",
                  std::nullopt},
       }) {
    SCOPED_TRACE(p.nazov);
    ZachytenyLog log;
    PanasonicUstredna pbx(p.pbx);
    Config c = Nastavenie("panasonic-ns", "connect", "127.0.0.1", pbx.Port());
    c.SMDR.User = p.pouzivatel;
    c.SMDR.Password = p.heslo;
    CasovanieSMDR t = Rychlo(1h);
    t.limitPrihlasenia = 1s;
    auto k = Kolektor(c, t);
    EXPECT_EQ(CakajNaChybu(*k), p.chyba);
    EXPECT_TRUE(log.Obsahuje("SMDR: spojenie s 127.0.0.1:" + std::to_string(pbx.Port()) + " zatvorene: " + p.chyba));
    k.reset();  // a PBX that never prompts holds the connection until the collector closes it
    auto prihlasenia = pbx.CakajNaPripojenia(1);
    ASSERT_EQ(prihlasenia.size(), 1u);
    EXPECT_EQ(prihlasenia[0].pouzivatel, p.prijatyPouzivatel);
    EXPECT_EQ(prihlasenia[0].heslo, p.prijateHeslo);
    EXPECT_FALSE(log.Obsahuje("zle-heslo-42"));
  }
}

TEST(SMDRPanasonicLogin, OnlyAPanasonicClientLogsInAndAServerSendsThePBXNothing) {
  struct Pripad {
    const char *profil, *mode;
    bool prihlasuje;
  };
  for (const Pripad& p : {Pripad{"panasonic-ns", "", true}, Pripad{"panasonic-ns", "connect", true},
                          Pripad{"panasonic-ns", "Listen", true}, Pripad{"panasonic-ns", "listen", false},
                          Pripad{"alcatel-oxo", "connect", false}, Pripad{"avaya-ipoffice", "", false},
                          Pripad{"custom", "connect", false}}) {
    EXPECT_EQ(SMDRSaPrihlasuje(Nastavenie(p.profil, p.mode, "pbx", 0).SMDR), p.prihlasuje) << p.profil << " " << p.mode;
  }
  int port = VolnyPort();
  Config c = Nastavenie("panasonic-ns", "listen", "127.0.0.1", port);
  c.SMDR.Password = "tajne";
  auto k = Kolektor(c);
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli("01/05/26 09:12:33 101 01 0123456789 00:02:15\r\n"));
  ASSERT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  k.reset();
  EXPECT_EQ(pbx->CitajDoKonca(), "");
}

TEST(SMDRServerMode, EveryRealLineGivesItsCallOrGoesToTheRawLineLog) {
  // Which lines of a sample are its records: every line that is not a comment
  // in the Avaya sample; the dated records of the Panasonic one but the one
  // cut short; none in the files that give a layout only.
  auto avaya = [](const std::string& r) { return r[0] != '#'; };
  auto panasonic = [](const std::string& r) { return r[0] >= '0' && r[0] <= '9' && r.size() > 40; };
  auto ziadny = [](const std::string&) { return false; };
  struct Pripad {
    const char *profil, *subor, *layout;
    std::size_t hovorov;
    std::function<bool(const std::string&)> zaznam;
  };
  for (const Pripad& p : {Pripad{"avaya-ipoffice", "avaya-ipoffice-smdr.csv", "", 7, avaya},
                          // The sample's PBX prints month/day/year.
                          Pripad{"panasonic-ns", "panasonic-smdr.txt", "01/02/06 03:04PM", 5, panasonic},
                          Pripad{"panasonic-ns", "panasonic-smdr.txt", "", 0, ziadny},
                          Pripad{"alcatel-oxo", "alcatel-oxo-smdr-layout.txt", "", 0, ziadny},
                          Pripad{"openscape", "unify-openscape-business-cdr-layout.txt", "", 0, ziadny}}) {
    DocasnyPriecinok d;
    ZachytenyLog log;
    int port = VolnyPort();
    Config c = Nastavenie(p.profil, "listen", "127.0.0.1", port);
    c.SMDR.TimeLayout = p.layout;
    c.SMDR.SurovyLog = d.cesta() + "/surovy.log";
    auto k = Kolektor(c);
    std::string text = Subor(p.subor);
    {
      auto pbx = SpojenieUstredne::Pripoj(port);
      ASSERT_TRUE(pbx) << p.subor;
      ASSERT_TRUE(pbx->Posli(text));
    }
    ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela")) << p.subor;
    auto f = k->Fetch(Cas());
    ASSERT_TRUE(f) << p.subor;
    EXPECT_EQ(f->size(), p.hovorov) << p.subor;
    std::set<std::string> uid;
    for (const auto& h : *f) {
      EXPECT_EQ(h.UniqueID.substr(0, 5), "smdr:") << p.subor;
      uid.insert(h.UniqueID);
    }
    EXPECT_EQ(uid.size(), f->size()) << p.subor;
    // Every other line that is not blank is in the raw-line log, as received.
    std::vector<std::string> necitane;
    std::istringstream riadky(text);
    for (std::string r; std::getline(riadky, r);) {
      r = OrezKoniec(r);
      if (r.empty()) continue;
      if (p.zaznam(r)) continue;
      necitane.push_back(r);
    }
    EXPECT_EQ(SurovyLog(c.SMDR.SurovyLog), necitane) << p.subor;
  }
}

TEST(SMDRServerMode, AcceptsOnlyTheHostAndCountsTheRefusalsOncePerMinute) {
  ZachytenyLog log;
  std::atomic<int> minuty{0};
  CasovanieSMDR t = Rychlo();
  t.hodiny = [&] { return std::chrono::steady_clock::now() + std::chrono::minutes(minuty.load()); };
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port), t);
  const std::string odmietnute = "SMDR: odmietnute spojenie z 127.0.0.2 (";
  for (int i = 0; i < 3; ++i) {
    if (i == 2) minuty = 2;
    auto cudzi = SpojenieUstredne::Pripoj(port, "127.0.0.2");
    ASSERT_TRUE(cudzi);
    cudzi->Posli(AlcatelRiadok(100 + i));
    EXPECT_TRUE(cudzi->CakajNaZatvorenie()) << i;
  }
  // The refusals are handled one after another, so once the third is logged
  // the second has been counted without a line.
  EXPECT_TRUE(CakajNaLog(log, odmietnute + "2x za poslednu minutu; povolene: 127.0.0.1 → 127.0.0.1)")) << log.Text();
  EXPECT_TRUE(log.Obsahuje(odmietnute + "1x za poslednu minutu; povolene: 127.0.0.1 → 127.0.0.1)"));
  EXPECT_EQ(log.Pocet(odmietnute), 2);
  EXPECT_FALSE(log.Obsahuje("UPOZORNENIE"));

  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli(AlcatelRiadok(1)));
  auto hovory = CakajNaHovory(*k, 1);
  ASSERT_EQ(hovory.size(), 1u);
  EXPECT_EQ(hovory[0].Dst, "09031000001");
  EXPECT_TRUE(log.Obsahuje("SMDR: ustredna sa pripojila z 127.0.0.1:" + std::to_string(pbx->MiestnyPort())));
}

TEST(SMDRServerMode, WithoutAHostAnyoneMayConnectAndTheLogSaysSoOnce) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "", port));
  auto pbx = SpojenieUstredne::Pripoj(port, "127.0.0.2");
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli(AlcatelRiadok(1)));
  ASSERT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  EXPECT_EQ(log.Pocet("SMDR: UPOZORNENIE: \"host\" nie je nastaveny - na port " + std::to_string(port) +
                      " sa moze pripojit ktorykolvek pocitac v sieti."),
            1);
}

TEST(SMDRServerMode, IdleConnectionsNeverPushOutThePBXAndOnlyTheLastEndingOpensAnOutage) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port));
  const std::string viac = "SMDR: spojeni je viac ako 4, zatvaram to, ktore najdlhsie neposlalo riadok (127.0.0.1:";
  auto ustredna = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(ustredna && ustredna->Posli(AlcatelRiadok(0)));
  ASSERT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  // Idle connections fill the limit; each one past it closes the oldest idle one.
  std::vector<SpojenieUstredne> necinne;
  for (int i = 0; i < 6; ++i) {
    auto s = SpojenieUstredne::Pripoj(port);
    ASSERT_TRUE(s);
    necinne.push_back(std::move(*s));
    ASSERT_TRUE(CakajNaLog(log, "ustredna sa pripojila", i + 2));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(necinne[static_cast<std::size_t>(i)].CakajNaZatvorenie()) << i;
    EXPECT_TRUE(log.Obsahuje(viac + std::to_string(necinne[static_cast<std::size_t>(i)].MiestnyPort()) + ")")) << i;
  }
  ASSERT_TRUE(ustredna->Posli(AlcatelRiadok(1)));
  auto h = CakajNaHovory(*k, 1);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].Dst, "09031000001");
  // When all four delivered lately, the newcomer is the one closed.
  for (std::size_t i = 3; i < 6; ++i) ASSERT_TRUE(necinne[i].Posli(AlcatelRiadok(static_cast<int>(i))));
  ASSERT_EQ(CakajNaHovory(*k, 3).size(), 3u);
  auto navyse = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(navyse);
  EXPECT_TRUE(navyse->CakajNaZatvorenie());
  EXPECT_TRUE(CakajNaLog(log, viac + std::to_string(navyse->MiestnyPort()) + ")"));
  EXPECT_FALSE(k->PoslednyVypadok().bol);

  // One connection ending while three still deliver is no outage.
  ustredna->Zavri();
  ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela", 4));
  EXPECT_FALSE(k->PoslednyVypadok().bol);
  for (std::size_t i = 3; i < 6; ++i) necinne[i].Zavri();
  ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela", 7));
  Vypadok v = k->PoslednyVypadok();
  EXPECT_TRUE(v.bol);
  EXPECT_TRUE(v.do_.JeNula());
  auto znova = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(znova);
  ASSERT_TRUE(CakajNaLog(log, "ustredna sa pripojila", 8));
  EXPECT_FALSE(k->PoslednyVypadok().do_.JeNula());
}

TEST(SMDRServerMode, AHeldPortIsReportedAndListenedOnOnceFree) {
  DrzanyPort drzitel;
  ASSERT_GT(drzitel.Port(), 0);
  int port = drzitel.Port();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port));
  EXPECT_EQ(CakajNaChybu(*k), "port " + std::to_string(port) + " sa nepodarilo otvoriť: Address already in use");
  drzitel.Uvolni();
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli(AlcatelRiadok(1)));
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
}

TEST(SMDRServerMode, ALineCutOffByTheCloseIsNoCallAndGoesToTheRawLog) {
  DocasnyPriecinok d;
  ZachytenyLog log;
  int port = VolnyPort();
  Config c = Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port);
  c.SMDR.SurovyLog = d.cesta() + "/surovy.log";
  auto k = Kolektor(c);
  // Cut inside the dialled number: read as a line it is a call to 0903100.
  std::string kus = AlcatelRiadok(2).substr(0, AlcatelRiadok(2).find("0903") + 7);
  {
    auto pbx = SpojenieUstredne::Pripoj(port);
    ASSERT_TRUE(pbx);
    ASSERT_TRUE(pbx->Posli(AlcatelRiadok(1) + kus + "\r"));
  }
  ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela"));
  auto f = k->Fetch(Cas());
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 1u);
  EXPECT_EQ((*f)[0].Dst, "09031000001");
  EXPECT_EQ(SurovyLog(c.SMDR.SurovyLog), std::vector<std::string>{OrezKoniec(kus)});
}

TEST(SMDRServerMode, WhileTheStoreTakesCallsAFloodPastTheQueueBoundIsHeldBackNotDropped) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port));
  const int n = static_cast<int>(SMDRCollector::maxFrontaSMDR) + 10;
  std::string text;
  for (int i = 0; i < n; ++i) text += AlcatelRiadok(i);
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  std::thread posli([&] { pbx->Posli(text); });
  // Reading 50,000 lines under the sanitizers takes seconds of CPU, many
  // more on a loaded machine: only a hang may reach these bounds.
  ASSERT_TRUE(CakajNa([&] { return k->VoFronte() >= SMDRCollector::maxFrontaSMDR; }, "a full queue", 300s));
  std::vector<Call> vsetky;
  ASSERT_TRUE(CakajNa(
      [&] {
        auto f = k->Fetch(Cas());
        if (f) vsetky.insert(vsetky.end(), f->begin(), f->end());
        return vsetky.size() >= static_cast<std::size_t>(n);
      },
      "every queued call", 300s));
  posli.join();
  ASSERT_EQ(vsetky.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(vsetky[static_cast<std::size_t>(i)].Dst, "0903" + std::to_string(1000000 + i));
  EXPECT_FALSE(log.Obsahuje("fronta hovorov je plna"));
}

TEST(SMDRServerMode, WhileTheStoreFailsAFullQueueDropsItsOldestAndSaysHowManyAndWhy) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port));
  k->UkladanieZlyhava(Chyba("database is locked"));
  const int navyse = 10;
  std::string text;
  for (int i = 0; i < static_cast<int>(SMDRCollector::maxFrontaSMDR) + navyse; ++i) text += AlcatelRiadok(i);
  {
    auto pbx = SpojenieUstredne::Pripoj(port);
    ASSERT_TRUE(pbx);
    ASSERT_TRUE(pbx->Posli(text));
  }
  ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela", 1, std::chrono::seconds(300)));
  EXPECT_EQ(log.Pocet("SMDR: fronta hovorov je plna ("), 1);
  EXPECT_TRUE(
      log.Obsahuje("SMDR: fronta hovorov je plna (50000), zahodenych 1 najstarsich zaznamov (spolu 1) - databaza "
                   "hovory neprijima: database is locked"));
  auto f = k->Fetch(Cas());
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), SMDRCollector::maxFrontaSMDR);
  EXPECT_EQ(f->front().Dst, "0903" + std::to_string(1000000 + navyse));
  // The drops after the first warning are counted once the queue is taken.
  EXPECT_TRUE(
      log.Obsahuje("SMDR: fronta hovorov je plna (50000), zahodenych 9 najstarsich zaznamov (spolu 10) - databaza "
                   "hovory neprijima: database is locked"));
}

TEST(SMDRServerMode, InvalidUtf8InALineIsReplacedBeforeTheCallIsQueued) {
  ZachytenyLog log;
  int port = VolnyPort();
  Config c = Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port);
  c.SMDR.Pattern =
      R"(^(?P<datum>\d{2}/\d{2}/\d{4})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<cislo>\d+)\s+)"
      R"((?P<trvanie>\d{2}:\d{2}:\d{2})\s+(?P<linka>\S+))";
  auto k = Kolektor(c);
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli("01/05/2026 09:12:33 201 09031000001 00:01:05 L\xff\xc3\x28\xc3\xa1\n"));
  auto h = CakajNaHovory(*k, 1);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].Trunk, "L\xef\xbf\xbd\xef\xbf\xbd(\xc3\xa1");
}

TEST(SMDRServerMode, ALineOverOneMebibyteClosesOnlyThatConnection) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port));
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  ASSERT_TRUE(pbx->Posli(AlcatelRiadok(1)));
  int miestny = pbx->MiestnyPort();
  pbx->Posli(std::string((1 << 20) + 1, 'x'));
  EXPECT_TRUE(pbx->CakajNaZatvorenie());
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  // The log says why the connection ended, not that the PBX closed it.
  EXPECT_TRUE(CakajNaLog(
      log, "SMDR: spojenie s 127.0.0.1:" + std::to_string(miestny) + " zatvorene: riadok je dlhsi ako 1048576 bajtov"));
  EXPECT_FALSE(log.Obsahuje("ustredna 127.0.0.1:" + std::to_string(miestny) + " spojenie zavrela"));
  // The listener stays: the PBX connects again at once.
  auto znova = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(znova);
  ASSERT_TRUE(znova->Posli(AlcatelRiadok(2)));
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  auto f = k->Fetch(Cas());
  EXPECT_TRUE(f);
}

TEST(SurovyLog, ControlBytesAreEscapedAndADayKeepsItsBoundWithOneLineAboutTheRest) {
  DocasnyPriecinok d;
  std::string cesta = d.cesta() + "/surovy.log";
  zapisSurovyRiadok(cesta, std::string("a\tb\x1b[2J\x07\x7f", 9) + std::string(1, '\0') + "c", 80);
  zapisSurovyRiadok(cesta, "druhy riadok", 80);  // 44 and 33 bytes: 77 of 80
  zapisSurovyRiadok(cesta, "treti riadok", 80);  // would pass 80
  zapisSurovyRiadok(cesta, "stvrty", 80);
  EXPECT_EQ(SurovyLog(cesta), (std::vector<std::string>{
                                  "a\tb\\x1b[2J\\x07\\x7f\\x00c",
                                  "druhy riadok",
                                  "--- denny limit 80 bajtov dosiahnuty, dalsie riadky dnes vynechavam",
                              }));
}

TEST(SMDRServerMode, ConnectionLinesOfOnePeerAreThrottledAMinuteAndCountedAfter) {
  ZachytenyLog log;
  std::atomic<int> minuty{0};
  CasovanieSMDR t = Rychlo();
  t.hodiny = [&] { return std::chrono::steady_clock::now() + std::chrono::minutes(minuty.load()); };
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("alcatel-oxo", "listen", "127.0.0.1", port), t);
  for (int i = 0; i < 15; ++i) {
    auto c = SpojenieUstredne::Pripoj(port);
    ASSERT_TRUE(c && c->Posli(AlcatelRiadok(i)));
    ASSERT_EQ(CakajNaHovory(*k, 1).size(), 1u) << i;
    c->Zavri();
    ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 0; })) << i;
  }
  EXPECT_EQ(log.Pocet("SMDR: ustredna sa pripojila z 127.0.0.1:"), 10);
  EXPECT_EQ(log.Pocet("spojenie zavrela"), 10);
  minuty = 2;
  auto c = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(c);
  EXPECT_TRUE(CakajNaLog(log, "SMDR: ustredna sa pripojila z 127.0.0.1:" + std::to_string(c->MiestnyPort()) +
                                  " (dalsich 10 riadkov o spojeniach z tejto adresy vynechanych)"));
}
