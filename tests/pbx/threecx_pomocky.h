/*
 * Gathers the fixture the 3CX API tests share. One certificate per process is served by a fresh
 * simulator per test. Collectors get a clock the test moves by hand, and helpers count the token
 * and call-log requests the simulator saw.
 */
#pragma once
// What the 3CX tests share: the simulator with its certificate, a clock the
// test moves by hand, and collectors built against the simulator.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pbx/threecx.h"
#include "pbx/threecx_simulator.h"
#include "pomocky_logu.h"

namespace brevlin::test {

using namespace std::chrono_literals;

inline constexpr std::int64_t kZaciatok = 1767258000;  // 2026-01-01 09:00 UTC

// A clock that the test moves by hand.
struct Hodiny {
  // The counter is shared so every function from Funkcia reads the same value after Posun, even
  // once copied into a collector; tests may also write *t directly to rewind.
  std::shared_ptr<std::atomic<std::int64_t>> t = std::make_shared<std::atomic<std::int64_t>>(kZaciatok);
  std::function<Cas()> Funkcia() const {
    return [t = t] { return Cas::Lokalny(t->load()); };
  }
  void Posun(std::int64_t s) { *t += s; }
};

inline const CertifikatSimulatora& Certifikat() {
  // A function-local static, so the certificate is made once and shared by every test's simulator.
  static CertifikatSimulatora c;
  return c;
}

class ThreeCXTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Certifikat().Ok()) << "no certificate";
    ASSERT_TRUE(sim.Bezi()) << "the simulator did not start";
  }

  Config Nastavenie() const {
    Config c = defaultConfig();
    c.PBXType = "3cx";
    c.ThreeCX.URL = sim.Url();
    c.ThreeCX.ClientID = "brevlin";
    // The "+" and "/" in the secret make the token form's percent-encoding observable.
    c.ThreeCX.ClientSecret = "s+c/r";
    return c;
  }
  MoznostiThreeCX Moznosti() const {
    MoznostiThreeCX m;
    m.hodiny = hodiny.Funkcia();
    m.limit = 20s;
    m.caSubor = Certifikat().Cert();
    return m;
  }
  std::shared_ptr<ThreeCXCollector> Kolektor(const Config& c) {
    auto k = NewThreeCXCollector(c, Moznosti());
    EXPECT_TRUE(k) << k.error().text();
    return k ? *k : nullptr;
  }
  std::shared_ptr<ThreeCXCollector> Kolektor() { return Kolektor(Nastavenie()); }
  // These counts cover requests since the last sim.Zabudni().
  std::size_t Tokenov() { return sim.Ziadosti("POST", "/connect/token").size(); }
  std::size_t Stiahnuti() { return sim.Ziadosti("GET", "/ReportCallLogData").size(); }

  Simulator3CX sim{Certifikat()};
  Hodiny hodiny;
  ZachytenyLog log;
};

}  // namespace brevlin::test
