// Bodies nested far deeper than any request of the interface, sent raw to
// the running server without a password: each route refuses them with 400
// and the server goes on answering.
#include <gtest/gtest.h>

#include <string>

#include "core/drzitel_zberu.h"
#include "server_webu.h"

namespace brevlin {
namespace {

using test::Surovy;

class VnoreneTelo : public test::WebSoStore {};

// A hundred thousand levels of arrays: 200 kB, well under the body's bound.
std::string Hlboke() { return std::string(100000, '[') + std::string(100000, ']'); }

std::string Post(int port, const std::string& cesta, const std::string& telo) {
  Surovy k(port);
  if (!k.Pripojeny()) return "";
  std::string z =
      "POST " + cesta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(telo.size()) +
      "\r\n\r\n" + telo;
  if (!k.Posli(z)) return "";
  std::string odpoved;
  k.CakajNaZatvorenie(test::kDlho, &odpoved);
  return odpoved;
}

TEST_F(VnoreneTelo, EveryRouteRefusesItWith400AndTheServerLivesOn) {
  // No guard: the body is refused before the routes would ask for one.
  drzitel = std::make_shared<DrzitelZberu>();
  Spusti();
  const std::string hlboke = Hlboke();
  struct Pripad {
    std::string cesta, telo;
    bool textChyby;  // the plain-text refusal that names the bound
  } pripady[] = {
      {"/api/sukromie", hlboke, true},
      {"/api/bezpecnost/nastavenie", hlboke, true},
      {"/api/predaj", hlboke, true},
      {"/api/setup/ulozit", hlboke, false},
      {"/api/porovnanie", R"({"od":"2026-03-01","do":"2026-03-31","alternativy":)" + hlboke + "}", true},
      {"/api/bezpecnost/vynimka", R"({"id":)" + hlboke + "}", true},
      {"/api/setup/test", R"({"pbx_type":"yeastar","yeastar":)" + hlboke + "}", false},
      {"/api/setup/test-posta", R"({"smtp":)" + hlboke + R"(,"prijemca":"a@firma.sk"})", false},
  };
  for (const auto& p : pripady) {
    std::string o = Post(web.Port(), p.cesta, p.telo);
    EXPECT_EQ(o.rfind("HTTP/1.1 400 ", 0), 0u) << p.cesta << ": " << o.substr(0, 300);
    if (p.textChyby) {
      EXPECT_NE(o.find("hodnoty su vnorene hlbsie ako 16 urovni"), std::string::npos) << p.cesta << ": " << o;
    }
    EXPECT_EQ(Ziadaj("/api/info").status, 200) << "after " << p.cesta;
  }
}

}  // namespace
}  // namespace brevlin
