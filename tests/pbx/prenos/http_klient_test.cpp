// The HTTP client layer that the HTTP collectors share, against the API
// simulator on 127.0.0.1 (its answers set per path) and as pure helpers.

#include "pbx/prenos/http_klient.h"

#include <thread>

#include <gtest/gtest.h>

#include "pbx/yeastar_simulator.h"
#include "pomocky.h"
#include "verzia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::SimulatorYeastar;

class HttpKlientTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Bezi());
    auto k = HttpKlient::Novy({});
    ASSERT_TRUE(k);
    klient = *k;
  }
  std::string Url(const std::string& cesta) { return "http://127.0.0.1:" + std::to_string(sim.Port()) + cesta; }

  SimulatorYeastar sim;
  std::shared_ptr<HttpKlient> klient;
};

TEST_F(HttpKlientTest, EveryMethodSendsItsBodyAndTheCallersOwnHeaders) {
  struct Pripad {
    const char* metoda;
    std::optional<std::string> telo;
  };
  const Pripad pripady[] = {
      {"GET", std::nullopt},    {"POST", "client_id=a&client_secret=b%26c&grant_type=client_credentials"},
      {"POST", std::nullopt},   {"PATCH", R"({"DNRanges":[]})"},
      {"DELETE", std::nullopt},
  };
  for (const auto& p : pripady) {
    sim.Zabudni();
    HttpZiadost z;
    z.metoda = p.metoda;
    z.url = Url("/xapi/v1/OutboundRules(5)?a=1");
    z.telo = p.telo;
    z.hlavicky = {{"Authorization", BasicAutorizacia("admin", "tajné:heslo")}, {"Content-Type", "text/plain"}};
    auto o = klient->Posli(z);
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(o->status, 404);
    auto ziadosti = sim.Ziadosti();
    ASSERT_EQ(ziadosti.size(), 1u);
    EXPECT_EQ(ziadosti[0]["method"], p.metoda);
    EXPECT_EQ(ziadosti[0]["path"], "/xapi/v1/OutboundRules(5)");
    EXPECT_EQ(ziadosti[0]["raw_query"], "a=1");
    EXPECT_EQ(ziadosti[0]["body"], p.telo.value_or(""));
    EXPECT_EQ(ziadosti[0]["headers"]["authorization"], "Basic YWRtaW46dGFqbsOpOmhlc2xv");
    EXPECT_EQ(ziadosti[0]["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
    EXPECT_FALSE(ziadosti[0]["headers"].contains("expect"));
  }
}

TEST_F(HttpKlientTest, AChallengeIsAnAnswerWithItsHeadersAndNoAuthenticationOfItsOwn) {
  sim.Nastav({{"odpovede",
               {{"/cdrapi",
                 {{"status", 401},
                  {"raw", "unauthorized"},
                  {"hlavicky", {{"WWW-Authenticate", "Digest realm=\"UCM\", nonce=\"abc\", qop=\"auth\""}}}}}}}});
  HttpZiadost z;
  z.url = Url("/cdrapi?format=json");
  auto o = klient->Posli(z);
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->status, 401);
  EXPECT_EQ(o->Hlavicka("WWW-Authenticate"), "Digest realm=\"UCM\", nonce=\"abc\", qop=\"auth\"");
  EXPECT_EQ(o->telo, "unauthorized");
  // One request: the client does not answer the challenge by itself.
  EXPECT_EQ(sim.Ziadosti().size(), 1u);
}

TEST_F(HttpKlientTest, TheBodyIsCutAtItsLimit) {
  sim.Nastav({{"odpovede", {{"/velke", {{"raw", "0123456789"}, {"krat", 300000}}}}}});
  for (std::size_t limit : {std::size_t{1000}, kMiB, std::size_t{3000000}, 4 * kMiB}) {
    HttpZiadost z;
    z.url = Url("/velke");
    z.najviacBajtov = limit;
    auto o = klient->Posli(z);
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(o->status, 200);
    EXPECT_EQ(o->telo.size(), std::min<std::size_t>(limit, 3000000)) << limit;
    EXPECT_EQ(o->orezane, limit < 3000000) << limit;
  }
  // The connection after a cut transfer is not reused half-read.
  HttpZiadost z;
  z.url = Url("/nic");
  auto o = klient->Posli(z);
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->status, 404);
}

TEST_F(HttpKlientTest, ARedirectIsReturnedNotFollowed) {
  sim.Nastav({{"presmeruj", {{"/a", {{"status", 308}, {"location", "http://127.0.0.1:1/b?token=x"}}}}}});
  HttpZiadost z;
  z.metoda = "POST";
  z.url = Url("/a");
  z.telo = "tajne";
  auto o = klient->Posli(z);
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->status, 308);
  EXPECT_EQ(o->Hlavicka("location"), "http://127.0.0.1:1/b?token=x");
  EXPECT_EQ(sim.Ziadosti().size(), 1u);
}

TEST_F(HttpKlientTest, ParallelRequestsShareThePoolWithoutWaitingForEachOther) {
  sim.Nastav({{"visi", {"/visi"}}});
  std::thread visi([&] {
    HttpZiadost z;
    z.url = Url("/visi");
    EXPECT_TRUE(klient->Posli(z));
  });
  test::CakajNa([&] { return !sim.Ziadosti().empty(); }, "the hanging request at the PBX");
  ASSERT_EQ(sim.Ziadosti().size(), 1u);
  for (int i = 0; i < 10; ++i) {
    HttpZiadost z;
    z.url = Url("/openapi/v1.0/x");
    ASSERT_TRUE(klient->Posli(z));
  }
  klient->ZatvorNecinne();
  HttpZiadost z;
  z.url = Url("/openapi/v1.0/x");
  EXPECT_TRUE(klient->Posli(z));
  sim.Nastav({{"visi", json::array()}});
  visi.join();
}

TEST(HttpPomocky, QueriesFormsAndSafeAddresses) {
  EXPECT_EQ(EscapeDotazu("a b+c/d?e=f&g~h.i_j-k"), "a+b%2Bc%2Fd%3Fe%3Df%26g~h.i_j-k");
  EXPECT_EQ(EscapeDotazu("č"), "%C4%8D");
  EXPECT_EQ(EscapeCesty("a b+c/d?e=f&g~h.i_j-k'l;m,n@o:p$q"), "a%20b+c%2Fd%3Fe=f&g~h.i_j-k%27l%3Bm%2Cn@o:p$q");
  EXPECT_EQ(KodujDotaz({{"page_size", "100"}, {"access_token", "t/1"}, {"page", "2"}}),
            "access_token=t%2F1&page=2&page_size=100");
  EXPECT_EQ(KodujFormular({{"client_id", "x"}, {"client_secret", "a&b"}, {"grant_type", "client_credentials"}}),
            "client_id=x&client_secret=a%26b&grant_type=client_credentials");
  const std::pair<const char*, const char*> adresy[] = {
      {"http://10.0.0.5:8088/openapi/v1.0/cdr/search?access_token=abc&page=1",
       "http://10.0.0.5:8088/openapi/v1.0/cdr/search"},
      {"https://user:heslo@pbx:5001/xapi/v1#x", "https://pbx:5001/xapi/v1"},
      {"https://[fd00::1]:8443?t=1", "https://[fd00::1]:8443"},
      {"/relativna?t=1", "/relativna"},
  };
  for (const auto& [vstup, vystup] : adresy) EXPECT_EQ(BezpecnaAdresa(vstup), vystup) << vstup;
  for (const char* h : {"127.0.0.1", "127.3.2.1", "localhost", "LOCALHOST.", "::1", "[::1]"}) {
    EXPECT_TRUE(JeLoopback(h)) << h;
  }
  for (const char* h : {"192.168.1.20", "pbx.local", "128.0.0.1", "::2", "localhost.firma.sk", ""}) {
    EXPECT_FALSE(JeLoopback(h)) << h;
  }
  EXPECT_EQ(HostDoURL("fd00::1"), "[fd00::1]");
  EXPECT_EQ(HostDoURL("[fd00::1]"), "[fd00::1]");
  EXPECT_EQ(HostDoURL("pbx"), "pbx");
}

}  // namespace
}  // namespace brevlin
