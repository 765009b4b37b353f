// The web server's write limit when it counts from the ready answer: a
// handler whose own work outlasts the limit still has its whole answer
// written, while the default (counting from the end of the request) cuts it.
#include <gtest/gtest.h>

#include <thread>

#include "web/klient.h"
#include "web/server/server.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

TEST(ServerZapis, TheLimitFromTheReadyAnswerLeavesTheHandlersWorkUncounted) {
  // An answer far larger than the socket buffers takes several writes: a
  // single one could reach the kernel before an expired limit closes the
  // connection. Counted from the ready answer, the limit is long enough that
  // only a hang, not a loaded machine, keeps the writes from finishing in it.
  const std::string velke(16 << 20, 'x');
  for (bool odOdpovede : {true, false}) {
    NastaveniaServera n;
    n.Adresa = "127.0.0.1:0";
    n.Casy.Zapis = odOdpovede ? 10s : 1s;
    n.ZapisOdOdpovede = odOdpovede;
    auto s = WebServer::Otvor(n);
    ASSERT_TRUE(s) << s.error().text();
    std::thread t([&] {
      (void)(*s)->Obsluhuj([&](const Poziadavka&, Odpoved& w) {
        // The handler's work lasts past the limit by construction.
        auto koniec = std::chrono::steady_clock::now() + n.Casy.Zapis + 500ms;
        while (std::chrono::steady_clock::now() < koniec) std::this_thread::sleep_for(50ms);
        w.Telo = velke;
      });
    });
    test::Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string((*s)->Port()) + "/";
    auto o = test::Posli(z);
    (*s)->Zastav();
    t.join();
    if (odOdpovede) {
      EXPECT_EQ(o.status, 200);
      EXPECT_EQ(o.telo.size(), velke.size());
    } else {
      EXPECT_NE(o.telo.size(), velke.size()) << "the default limit should have cut the answer";
    }
  }
}

}  // namespace
}  // namespace brevlin
