// The push transport's own bounds, below what a collector exposes.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pbx/prenos/tcp_prijem.h"
#include "pbx/smdr_ustredna.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

class Udalosti : public UdalostiPrijmu {
public:
  void Riadok(std::string_view) override {}
  void Nedokonceny(std::string_view) override {}
  void Otvorene(const std::string&) override {}
  void Zatvorene(const std::string&, const std::optional<Chyba>&) override {}
  void ChybaPokusu(DruhChyby, const std::string&, const Chyba&) override {}
  void Pocuva(int, const std::string&) override {
    std::lock_guard z(mu);
    pocuva = true;
  }
  void Odmietnute(const std::string& host, int pocet, const std::string&) override {
    std::lock_guard z(mu);
    odmietnute.push_back(host + " " + std::to_string(pocet));
  }
  std::mutex mu;
  bool pocuva = false;
  std::vector<std::string> odmietnute;
};

}  // namespace

TEST(PushTransport, PastTheCapTheLeastRecentlyLoggedRefusedHostIsForgotten) {
  Udalosti u;
  NastaveniePrijmu n;
  n.server = true;
  n.port = VolnyPort();
  n.povoleneIP = {"127.0.0.1"};
  n.maxOdmietnutych = 2;
  n.pauza = [](std::chrono::milliseconds) { return 20ms; };
  PrijemRiadkov p(n, u);
  // Each refusal is on record before its connection closes.
  for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.2", "127.0.0.4", "127.0.0.3", "127.0.0.2"}) {
    auto c = SpojenieUstredne::Pripoj(n.port, host);
    ASSERT_TRUE(c) << host;
    ASSERT_TRUE(c->CakajNaZatvorenie()) << host;
  }
  p.Zastav();
  // .2 and .3 are remembered, a second .2 within the minute is not logged;
  // .4 makes .2 (logged first) the one forgotten, so .3 stays quiet and the
  // third .2 is logged again as a first refusal.
  std::lock_guard z(u.mu);
  EXPECT_EQ(u.odmietnute, (std::vector<std::string>{"127.0.0.2 1", "127.0.0.3 1", "127.0.0.4 1", "127.0.0.2 1"}));
}
