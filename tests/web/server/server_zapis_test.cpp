// The web server's write limit. When it counts from the ready answer, a
// handler whose own work outlasts the limit still has its whole answer
// written, while the default (counting from the end of the request) cuts it.
// A streamed answer is bounded piece by piece: one that keeps progressing
// outlasts the limit whole, one that the client stops reading is cut.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "pomocky.h"
#include "web/klient.h"
#include "web/server/server.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using Hodiny = std::chrono::steady_clock;

// Serves one handler on 127.0.0.1 until the end of the scope.
class Sluzba {
public:
  Sluzba(NastaveniaServera n, Handler h) {
    n.Adresa = "127.0.0.1:0";
    auto s = WebServer::Otvor(std::move(n));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this, h = std::move(h)] { (void)server_->Obsluhuj(h); });
  }
  ~Sluzba() {
    if (server_) server_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
  }
  int Port() const { return server_ ? server_->Port() : 0; }

private:
  std::unique_ptr<WebServer> server_;
  std::thread vlakno_;
};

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

TEST(ServerZapis, AStreamThatKeepsProgressingOutlastsTheLimitWhole) {
  // Each piece comes well within the limit; the whole takes three times it,
  // as a year's export to a slow line takes longer than the limit.
  NastaveniaServera n;
  n.Casy.Zapis = 2s;
  constexpr int kKusov = 10;
  const auto medzera = 700ms;
  Sluzba s(n, [&](const Poziadavka&, Odpoved& w) {
    w.Nastav("Content-Type", "text/csv; charset=utf-8");
    w.Prud = [&](const ZapisKusu& zapis) {
      for (int i = 0; i < kKusov; ++i) {
        if (i > 0) std::this_thread::sleep_for(medzera);
        if (!zapis("kus " + std::to_string(i) + "\n")) return false;
      }
      return true;
    };
  });
  struct Pripad {
    const char* verzia;
    const char* koniec;  // how the whole body ends on the wire
  };
  // HTTP/1.1 gets chunks closed by the empty one; HTTP/1.0 a body that
  // ends with the connection. Both at once, so the test lasts one stream.
  const Pripad pripady[] = {{"HTTP/1.1", "\r\n0\r\n\r\n"}, {"HTTP/1.0", "kus 9\n"}};
  const auto zaciatok = Hodiny::now();
  std::vector<std::unique_ptr<test::Surovy>> klienti;
  for (const auto& p : pripady) {
    klienti.push_back(std::make_unique<test::Surovy>(s.Port()));
    ASSERT_TRUE(klienti.back()->Pripojeny());
    ASSERT_TRUE(klienti.back()->Posli(std::string("GET /export.csv ") + p.verzia +
                                      "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  }
  for (std::size_t k = 0; k < klienti.size(); ++k) {
    SCOPED_TRACE(pripady[k].verzia);
    std::string prijate;
    EXPECT_TRUE(klienti[k]->CakajNaZatvorenie(test::kDlho, &prijate));
    EXPECT_TRUE(prijate.starts_with(std::string(pripady[k].verzia) + " 200 OK\r\n")) << prijate.substr(0, 200);
    for (int i = 0; i < kKusov; ++i) {
      EXPECT_NE(prijate.find("kus " + std::to_string(i) + "\n"), std::string::npos) << "piece " << i;
    }
    EXPECT_TRUE(prijate.ends_with(pripady[k].koniec)) << prijate;
  }
  EXPECT_GE(Hodiny::now() - zaciatok, 3 * n.Casy.Zapis) << "the whole should have outlasted the limit";
}

TEST(ServerZapis, AStreamToAClientThatStopsReadingIsCutWithinTheLimit) {
  struct Koniec {
    Hodiny::duration zapisu;  // from the start of the last write to the stream's end
    bool cely;
  };
  std::promise<Koniec> koniec;
  const std::string kus(64 << 10, 'x');
  constexpr int kKusov = 1024;  // 64 MB, far past what the socket buffers hold
  NastaveniaServera n;
  n.Casy.Zapis = 1s;
  Sluzba s(n, [&](const Poziadavka&, Odpoved& w) {
    w.Prud = [&](const ZapisKusu& zapis) {
      for (int i = 0; i < kKusov; ++i) {
        const auto pred = Hodiny::now();
        if (!zapis(kus)) {
          koniec.set_value({Hodiny::now() - pred, false});
          return false;
        }
      }
      koniec.set_value({{}, true});
      return true;
    };
  });
  test::Surovy klient(s.Port(), nullptr, 4096);
  ASSERT_TRUE(klient.Pripojeny());
  ASSERT_TRUE(klient.Posli("GET /export.csv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto f = koniec.get_future();
  ASSERT_EQ(f.wait_for(test::kDlho), std::future_status::ready) << "the stream to a client that reads nothing ran on";
  const Koniec e = f.get();
  EXPECT_FALSE(e.cely);
  // The limit counts from the write that stalled: it never cuts sooner, and
  // only a badly stalled machine would see it cut much later.
  EXPECT_GE(e.zapisu, n.Casy.Zapis);
  EXPECT_LT(e.zapisu, 15 * n.Casy.Zapis);
  // The client sees the answer cut: the connection closes without the closing chunk.
  std::string prijate;
  EXPECT_TRUE(klient.CakajNaZatvorenie(test::kDlho, &prijate));
  EXPECT_EQ(prijate.find("\r\n0\r\n\r\n"), std::string::npos);
}

}  // namespace
}  // namespace brevlin
