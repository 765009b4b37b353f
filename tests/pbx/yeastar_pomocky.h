#pragma once
// What the Yeastar collector's tests share: the API simulator on
// 127.0.0.1, a clock the test moves by hand, the settings and records they
// start from, and collectors built against the simulator.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pbx/yeastar.h"
#include "pbx/yeastar_simulator.h"
#include "pomocky_logu.h"

namespace brevlin::yeastar_test {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::SimulatorYeastar;

inline constexpr std::int64_t kZaciatok = 1767258000;  // 2026-01-01 09:00 UTC

// A clock that the test moves by hand.
struct Hodiny {
  std::shared_ptr<std::atomic<std::int64_t>> t = std::make_shared<std::atomic<std::int64_t>>(kZaciatok);
  std::function<Cas()> Funkcia() const {
    return [t = t] { return Cas::Lokalny(t->load()); };
  }
  void Posun(std::int64_t s) { *t += s; }
};

inline Config Nastavenie(int port) {
  Config c = defaultConfig();
  c.PBXType = "yeastar";
  c.Yeastar.Host = "127.0.0.1";
  c.Yeastar.Port = port;
  c.Yeastar.ClientID = "brevlin";
  c.Yeastar.ClientSecret = "tajne";
  return c;
}

inline json Zaznamy(int od, int pocet) {
  json v = json::array();
  for (int i = od; i < od + pocet; ++i) {
    v.push_back({{"uid", "u" + std::to_string(i)},
                 {"call_id", "c" + std::to_string(i)},
                 {"timestamp", kZaciatok + i},
                 {"call_from_number", "201"},
                 {"call_to_number", "0903123456"},
                 {"duration", 70},
                 {"talk_duration", 60},
                 {"disposition", "ANSWERED"},
                 {"call_type", "Outbound"},
                 {"dst_trunk", "SIP-O2"}});
  }
  return v;
}

class Yeastar : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sim.Bezi()) << "the simulator did not start"; }

  std::shared_ptr<YeastarCollector> Kolektor(Config c, std::chrono::milliseconds limit = 10s) {
    MoznostiYeastar m;
    m.hodiny = hodiny.Funkcia();
    m.limit = limit;
    auto k = NewYeastarCollector(c, m);
    EXPECT_TRUE(k) << k.error().text();
    return k ? *k : nullptr;
  }
  std::shared_ptr<YeastarCollector> Kolektor() { return Kolektor(Nastavenie(sim.Port())); }

  SimulatorYeastar sim;
  Hodiny hodiny;
  test::ZachytenyLog log;
};

}  // namespace brevlin::yeastar_test
