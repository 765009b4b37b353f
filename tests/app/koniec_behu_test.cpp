// How the run ends: the first asker ends it, a stop of the user's with the
// manual-stop marker, the end of the Windows session (the tray's or a kept
// console's logoff and shutdown) without it; and on Linux a real SIGTERM
// through the main thread's wait.
#include "app/koniec_behu.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/start.h"
#include "pomocky_logu.h"

namespace brevlin {
namespace {

using platforma::ZiadostOKoniec;
using Krok = std::variant<ZiadostOKoniec, DovodKonca>;

const std::string kRiadokRelacie =
    "Relacia Windows sa konci (odhlasenie alebo vypnutie) - Brevlin konci bez znacky o zastaveni.";

TEST(KoniecBehu, TheFirstAskerEndsTheRunAsWhatItIs) {
  const ZiadostOKoniec ctrlC{"udalostou konzoly Ctrl+C", false};
  const ZiadostOKoniec zatvorenie{"udalostou konzoly zatvorenie okna", false};
  const ZiadostOKoniec odhlasenie{"udalostou konzoly odhlasenie", true};
  const ZiadostOKoniec vypnutie{"udalostou konzoly vypnutie", true};
  struct Pripad {
    std::vector<Krok> kroky;
    bool rucne;  // the one end's argument: the marker is written
    std::string popis;
  } pripady[] = {
      {{ZiadostOKoniec{"signalom SIGTERM", false}}, true, "signalom SIGTERM"},
      {{ctrlC}, true, "udalostou konzoly Ctrl+C"},
      {{zatvorenie}, true, "udalostou konzoly zatvorenie okna"},
      {{odhlasenie}, false, "udalostou konzoly odhlasenie"},
      {{vypnutie}, false, "udalostou konzoly vypnutie"},
      {{DovodKonca::Ukoncenie}, true, "z ikony v listi"},
      {{DovodKonca::KoniecRelacie}, false, "koncom relacie Windows"},
      // The console's shutdown ends the run, then closes the icon, whose
      // Quit finds the run ended: no marker after all.
      {{vypnutie, DovodKonca::Ukoncenie}, false, "udalostou konzoly vypnutie"},
      {{ctrlC, DovodKonca::Ukoncenie}, true, "udalostou konzoly Ctrl+C"},
      // The tray's end of the session, and a console event after it.
      {{DovodKonca::KoniecRelacie, ctrlC}, false, "koncom relacie Windows"},
      {{DovodKonca::Ukoncenie, vypnutie}, true, "z ikony v listi"},
      // An empty request (a wait that failed) is a stop all the same.
      {{ZiadostOKoniec{}}, true, ""},
  };
  for (const auto& p : pripady) {
    test::ZachytenyLog log;
    std::vector<bool> konce;
    KoniecBehu k([&](bool rucne) { konce.push_back(rucne); });
    EXPECT_EQ(k.Popis(), "");
    for (const auto& krok : p.kroky) {
      if (const auto* z = std::get_if<ZiadostOKoniec>(&krok)) {
        k.Ziadost(*z);
      } else {
        k.Lista(std::get<DovodKonca>(krok));
      }
    }
    EXPECT_EQ(konce, std::vector<bool>{p.rucne}) << p.popis;
    EXPECT_EQ(k.Popis(), p.popis);
    // The session's end says so in the log before the store is closed.
    EXPECT_EQ(log.Pocet(kRiadokRelacie), p.rucne ? 0 : 1) << p.popis;
  }
}

TEST(KoniecBehu, TheLineOfTheSessionsEndComesBeforeTheRunEnds) {
  // The line comes before the end itself: the system may end the process
  // as soon as the end is done.
  test::ZachytenyLog log;
  std::vector<std::string> riadkyPriKonci;
  KoniecBehu k([&](bool) { riadkyPriKonci = log.Riadky(); });
  k.Ziadost({"udalostou konzoly odhlasenie", true});
  EXPECT_EQ(riadkyPriKonci, std::vector<std::string>{kRiadokRelacie});
}

TEST(KoniecBehu, SigtermOnLinuxEndsTheRunAsAStopWithTheMarker) {
  sigset_t povodna;
  pthread_sigmask(SIG_SETMASK, nullptr, &povodna);
  platforma::PripravZiadostiOKoniec();
  // Pending before the wait (raised at this thread only); the wait takes it.
  ASSERT_EQ(raise(SIGTERM), 0);
  std::vector<bool> konce;
  std::string popis = CakajNaKoniecBehu("config.json", Config{}, [&](bool rucne) { konce.push_back(rucne); });
  pthread_sigmask(SIG_SETMASK, &povodna, nullptr);
  EXPECT_EQ(konce, std::vector<bool>{true});
  EXPECT_EQ(popis, "signalom SIGTERM");
}

}  // namespace
}  // namespace brevlin
