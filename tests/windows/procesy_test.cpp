#include "windows/procesy.h"
#include "cesty_testov.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pomocky.h"
#include "windows/porty.h"

namespace brevlin::platforma {
namespace {

using namespace std::chrono_literals;

bool Existuje(int pid) { return ::kill(pid, 0) == 0; }

TEST(Procesy, DetachedStartGetsItsOwnSessionNullDevicesAndFolder) {
  test::DocasnyPriecinok d;
  ::mkdir((d / "prac").c_str(), 0755);
  std::string von = d / "stav";
  // sh reports its session, working folder and where its descriptors lead.
  std::string skript =
      "fd=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); { cut -d' ' -f6 /proc/$$/stat; "
      "echo $$; pwd; echo \"$fd\"; echo \"$1\"; } > '" +
      von + ".tmp' && mv '" + von + ".tmp' '" + von + "'";
  auto pid = SpustiOddelene("/bin/sh", {"-c", skript, "sh", "a b $HOME"}, d / "prac");
  ASSERT_TRUE(pid.has_value()) << pid.error().text();
  ASSERT_TRUE(test::CakajNa([&] { return PotomokSkoncil(*pid); }));
  std::string s = test::Precitaj(von);
  std::string p = std::to_string(*pid);
  EXPECT_EQ(s, p + "\n" + p + "\n" + d / "prac" + "\n/dev/null\n/dev/null\n/dev/null\na b $HOME\n");

  auto zly = SpustiOddelene(d / "nie-je", {}, d.cesta());
  EXPECT_FALSE(zly.has_value());
}

TEST(Procesy, AChildThatEndedAtOnceIsReapedNotCountedAlive) {
  test::DocasnyPriecinok d;
  auto pid = SpustiOddelene("/bin/false", {}, d.cesta());
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(test::CakajNa([&] { return PotomokSkoncil(*pid); }));
  // Reaped: no zombie is left behind under its id.
  EXPECT_FALSE(Existuje(*pid));
  EXPECT_TRUE(PotomokSkoncil(*pid));
}

TEST(Procesy, ACommandsOutputExitCodeAndInput) {
  auto v = SpustiPrikaz({"sh", "-c", "cat; echo chyba >&2; exit 3"}, "vstup\n", 60s);
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(v->kod, 3);
  EXPECT_EQ(v->vystup, "vstup\nchyba\n");

  // A program that hangs is ended at the limit.
  auto visi = SpustiPrikaz({"sleep", "600"}, {}, 300ms);
  ASSERT_FALSE(visi.has_value());
  EXPECT_NE(visi.error().text().find("neskoncil"), std::string::npos);

  EXPECT_FALSE(SpustiPrikaz({"/nie/je/taky-program"}, {}, 60s).has_value());
}

// A copy of python named like the program, serving a port.
struct KopiaNaPorte {
  KopiaNaPorte(const test::DocasnyPriecinok& d, const std::string& meno) {
    std::string program = d / meno;
    std::string skopiruj = "cp /usr/bin/python3 '" + program + "'";
    ok = std::system(skopiruj.c_str()) == 0;
    auto p = SpustiOddelene(program, {test::PriecinokTestov() + "/windows/stara_verzia.py", d / "port", "0", "-", "-"},
                            d.cesta());
    ok = ok && p.has_value();
    if (!ok) return;
    pid = *p;
    ok = test::CakajNa([&] { return !test::Precitaj(d / "port").empty(); });
    port = test::Precitaj(d / "port");
  }
  ~KopiaNaPorte() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  bool ok = false;
  int pid = 0;
  std::string port;
};

TEST(Procesy, AnOldCopyIsStoppedOnlyWhenItIsThisProgramAndHoldsThePort) {
  test::DocasnyPriecinok d;
  KopiaNaPorte stara(d, "brevlin");
  ASSERT_TRUE(stara.ok);
  std::string pid = std::to_string(stara.pid);
  ASSERT_EQ(pidDrzitelaPortu(stara.port).pid, pid);

  // Another port than the one it holds: nothing is signalled.
  auto ina = UkonciStaruKopiu(pid, "1");
  ASSERT_FALSE(ina.has_value());
  EXPECT_NE(ina.error().text().find("nedrzi port"), std::string::npos) << ina.error().text();
  EXPECT_TRUE(Existuje(stara.pid));

  ASSERT_TRUE(UkonciStaruKopiu(pid, stara.port).has_value());
  int stav = 0;
  ASSERT_EQ(::waitpid(stara.pid, &stav, 0), stara.pid);
  EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGTERM) << "asked to end first";
  stara.pid = 0;
}

TEST(Procesy, AHolderThatIsAnotherProgramIsNeverSignalled) {
  test::DocasnyPriecinok d;
  KopiaNaPorte cudzi(d, "python3");
  ASSERT_TRUE(cudzi.ok);
  auto r = UkonciStaruKopiu(std::to_string(cudzi.pid), cudzi.port);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("nie brevlin"), std::string::npos) << r.error().text();
  EXPECT_TRUE(Existuje(cudzi.pid));
  EXPECT_FALSE(PotomokSkoncil(cudzi.pid));
}

}  // namespace
}  // namespace brevlin::platforma
