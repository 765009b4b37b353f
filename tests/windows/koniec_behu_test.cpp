// The system's requests to end on Linux: SIGTERM and SIGINT, held by the
// blocked signal mask and taken by the waiting thread, are a stop and never
// the end of a session; no signal within the limit is none.
#include "windows/koniec_behu.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

namespace brevlin::platforma {
namespace {

// The test's thread gets the mask the run's main thread has; the signals are
// raised at this thread alone, so no other thread of the test program (with
// the default action) can take them. The mask is put back afterwards.
class ZiadostiOKoniecLinux : public ::testing::Test {
protected:
  void SetUp() override {
    pthread_sigmask(SIG_SETMASK, nullptr, &povodna_);
    PripravZiadostiOKoniec();
  }
  void TearDown() override { pthread_sigmask(SIG_SETMASK, &povodna_, nullptr); }
  sigset_t povodna_{};
};

TEST_F(ZiadostiOKoniecLinux, SigtermAndSigintAreAStopOfTheUser) {
  struct Pripad {
    int signal;
    ZiadostOKoniec ziadost;
  } pripady[] = {{SIGTERM, {"signalom SIGTERM", false}}, {SIGINT, {"signalom SIGINT", false}}};
  for (const auto& p : pripady) {
    // Raised before anyone waits: blocked, it stays pending, and the process
    // goes on.
    ASSERT_EQ(raise(p.signal), 0);
    auto z = CakajNaZiadostOKoniec(std::chrono::seconds(30));
    ASSERT_TRUE(z.has_value()) << p.ziadost.ako;
    EXPECT_EQ(*z, p.ziadost);
    // Taken once: the next wait finds nothing pending.
    EXPECT_FALSE(CakajNaZiadostOKoniec(std::chrono::milliseconds(0)).has_value()) << p.ziadost.ako;
  }
  // Without a limit the wait takes the pending signal too.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(CakajNaZiadostOKoniec(), (ZiadostOKoniec{"signalom SIGTERM", false}));
  // Nothing to answer on Linux: the end of the run changes nothing.
  BehSkoncil();
}

TEST_F(ZiadostiOKoniecLinux, NoSignalWithinTheLimitIsNoRequest) {
  EXPECT_FALSE(CakajNaZiadostOKoniec(std::chrono::milliseconds(1)).has_value());
  // A negative limit counts as none left.
  EXPECT_FALSE(CakajNaZiadostOKoniec(std::chrono::milliseconds(-5)).has_value());
}

}  // namespace
}  // namespace brevlin::platforma
