// The console's control events on Windows: what each asks for, and the
// handler's work on a holder of its own. Wine sends a console no logoff or
// shutdown (its end of the session only sends the windows' messages) and its
// Ctrl+C is not reliable enough to test: the events go to the handler's work
// directly, on a thread of their own as the system's would.
#include "windows/koniec_behu_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace brevlin::platforma {
namespace {

TEST(UdalostiKonzoly, LogoffAndShutdownEndTheSessionTheRestAreAStop) {
  struct Pripad {
    DWORD udalost;
    const char* ako;
    bool koniecRelacie;
    bool koniecPoOdpovedi;  // the system ends the process once answered
  } pripady[] = {
      {CTRL_C_EVENT, "udalostou konzoly Ctrl+C", false, false},
      {CTRL_BREAK_EVENT, "udalostou konzoly Ctrl+Break", false, false},
      {CTRL_CLOSE_EVENT, "udalostou konzoly zatvorenie okna", false, true},
      {CTRL_LOGOFF_EVENT, "udalostou konzoly odhlasenie", true, true},
      {CTRL_SHUTDOWN_EVENT, "udalostou konzoly vypnutie", true, true},
      {77, "udalostou konzoly neznama", false, false},
  };
  for (const auto& p : pripady) {
    UdalostKonzoly u = PopisUdalostiKonzoly(p.udalost);
    EXPECT_EQ(u.ziadost.ako, p.ako) << p.udalost;
    EXPECT_EQ(u.ziadost.koniecRelacie, p.koniecRelacie) << p.ako;
    EXPECT_EQ(u.koniecPoOdpovedi, p.koniecPoOdpovedi) << p.ako;
  }
}

TEST(UdalostiKonzoly, CtrlCIsAnsweredAtOnceAndTheFirstRequestStays) {
  ZiadostiOKoniec z;
  EXPECT_FALSE(z.Cakaj(std::chrono::milliseconds(0)).has_value());
  // On this thread: a handler that waited here would hang the test.
  EXPECT_TRUE(z.Obsluz(CTRL_C_EVENT));
  EXPECT_EQ(z.Cakaj(std::nullopt), (ZiadostOKoniec{"udalostou konzoly Ctrl+C", false}));
  // A shutdown after it is answered (the bound here: nothing ends this run)
  // but the run goes on ending as the user's stop.
  EXPECT_TRUE(z.Obsluz(CTRL_SHUTDOWN_EVENT, std::chrono::milliseconds(0)));
  EXPECT_EQ(z.Cakaj(std::chrono::milliseconds(0)), (ZiadostOKoniec{"udalostou konzoly Ctrl+C", false}));
}

TEST(UdalostiKonzoly, ALogoffOrShutdownIsHeldUntilTheRunHasEnded) {
  for (DWORD udalost : {CTRL_SHUTDOWN_EVENT, CTRL_LOGOFF_EVENT, CTRL_CLOSE_EVENT}) {
    ZiadostiOKoniec z;
    std::atomic<bool> odpovedala{false};
    std::thread obsluha([&] {
      EXPECT_TRUE(z.Obsluz(udalost));
      odpovedala = true;
    });
    auto ziadost = z.Cakaj(std::nullopt);
    ASSERT_TRUE(ziadost.has_value());
    EXPECT_EQ(*ziadost, PopisUdalostiKonzoly(udalost).ziadost);
    // The request is there and the run has not ended: no answer yet (its
    // 20 s bound is far off), so the system does not end the process.
    EXPECT_FALSE(odpovedala.load()) << ziadost->ako;
    z.Skoncil();
    obsluha.join();
    EXPECT_TRUE(odpovedala.load());
  }
}

TEST(UdalostiKonzoly, TheHoldIsBounded) {
  // A run that never ends does not hold the handler's thread for ever.
  ZiadostiOKoniec z;
  EXPECT_TRUE(z.Obsluz(CTRL_SHUTDOWN_EVENT, std::chrono::milliseconds(1)));
  EXPECT_EQ(z.Cakaj(std::chrono::milliseconds(0)), (ZiadostOKoniec{"udalostou konzoly vypnutie", true}));
}

}  // namespace
}  // namespace brevlin::platforma
