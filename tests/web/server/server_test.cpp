// The server layer against real clients on 127.0.0.1: methods and bodies
// reaching the handler, the size bounds, the deadlines, keep-alive, TLS and
// a port that is taken.
#include "web/server/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

#include "pomocky.h"
#include "web/klient.h"
#include "windows/porty.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::Posli;
using test::Surovy;
using test::Ziadaj;
using test::Ziadost;

class BeziaciServer {
public:
  explicit BeziaciServer(Handler h, NastaveniaServera n = {}, std::string cert = {}, std::string kluc = {}) {
    if (n.Adresa.empty()) n.Adresa = "127.0.0.1:0";
    if (n.StaleHlavicky.empty()) n.StaleHlavicky = {{"X-Brevlin", "brevlin-test"}, {"X-Brevlin-Verzia", "9.8.7"}};
    auto s = WebServer::Otvor(n);
    if (!s) {
      chyba_ = s.error().text();
      return;
    }
    server_ = std::move(*s);
    if (!cert.empty()) {
      auto t = server_->PouziTLS(cert, kluc);
      if (!t) chyba_ = t.error().text();
    }
    vlakno_ = std::thread([this, h = std::move(h)] { vysledok_ = server_->Obsluhuj(h); });
  }
  ~BeziaciServer() {
    if (server_) server_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
  }
  const std::string& Chyba() const { return chyba_; }
  int Port() const { return server_ ? server_->Port() : 0; }
  std::string Url(const std::string& cesta = "/") const { return "http://127.0.0.1:" + std::to_string(Port()) + cesta; }

private:
  std::unique_ptr<WebServer> server_;
  std::thread vlakno_;
  Hotovo vysledok_;
  std::string chyba_;
};

// Answers with what it saw.
void Ozvena(const Poziadavka& r, Odpoved& w) {
  w.Nastav("Content-Type", "text/plain; charset=utf-8");
  w.Telo = r.Metoda + " " + r.Cesta + " ?" + r.Dotaz + " " + std::to_string(r.Telo.size()) +
           (r.TeloPrilisVelke ? " prilis-velke" : "") + " " + r.VzdialenaAdresa.substr(0, 10);
}

TEST(Server, EveryMethodAndTheBodyReachTheHandler) {
  BeziaciServer s(Ozvena);
  ASSERT_EQ(s.Chyba(), "");
  struct Pripad {
    std::string metoda;
    std::optional<std::string> telo;
    std::string cesta, ocakavane;
  } pripady[] = {
      {"GET", std::nullopt, "/a/b?x=1&y=%20", "GET /a/b ?x=1&y=%20 0 127.0.0.1:"},
      {"POST", std::string("{\"a\":1}"), "/api/x", "POST /api/x ? 7 127.0.0.1:"},
      {"post", std::string("{}"), "/api/x", "post /api/x ? 2 127.0.0.1:"},
      {"DELETE", std::nullopt, "/%7Esubor", "DELETE /~subor ? 0 127.0.0.1:"},
      {"PROPFIND", std::nullopt, "/", "PROPFIND / ? 0 127.0.0.1:"},
  };
  for (const auto& p : pripady) {
    Ziadost z;
    z.url = s.Url(p.cesta);
    z.metoda = p.metoda;
    z.telo = p.telo;
    auto o = Posli(z);
    ASSERT_EQ(o.kod, CURLE_OK) << p.metoda;
    EXPECT_EQ(o.status, 200) << p.metoda;
    EXPECT_EQ(o.telo, p.ocakavane) << p.metoda;
    EXPECT_EQ(o.Hlavicka("x-brevlin"), "brevlin-test");
    EXPECT_EQ(o.Hlavicka("x-brevlin-verzia"), "9.8.7");
  }
  // HEAD: the length of the body, no body.
  auto h = Ziadaj(s.Url("/h"), "HEAD");
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.telo, "");
  EXPECT_EQ(h.Hlavicka("content-length"), std::to_string(std::string("HEAD /h ? 0 127.0.0.1:").size()));
}

TEST(Server, AHandlerErrorIs500) {
  BeziaciServer s([](const Poziadavka&, Odpoved&) { throw std::runtime_error("zle"); });
  auto o = Ziadaj(s.Url());
  EXPECT_EQ(o.status, 500);
  EXPECT_EQ(o.Hlavicka("x-brevlin"), "brevlin-test");
  // The server lives on.
  EXPECT_EQ(Ziadaj(s.Url()).status, 500);
}

TEST(Server, TooLargeHeadersAndABadRequest) {
  BeziaciServer s(Ozvena);
  struct Pripad {
    std::string poziadavka;
    std::string status;
  } pripady[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Velka: " + std::string(70 * 1024, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 431 "},
      // The fields under the bound, with the request line over it.
      {"GET / HTTP/1.1\r\nX-Velka: " + std::string(kMaxHlavicka - 21, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"GET / HTTP/1.1\r\nZla hlavicka\r\n\r\n", "HTTP/1.1 400 "},
      {"GET nie-cesta HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 "},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const auto& p : pripady) {
    Surovy k(s.Port());
    ASSERT_TRUE(k.Pripojeny());
    k.Posli(p.poziadavka);
    std::string prijate;
    EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate)) << p.status;
    EXPECT_EQ(prijate.rfind(p.status, 0), 0u) << prijate.substr(0, 200);
    EXPECT_NE(prijate.find("X-Brevlin: brevlin-test\r\n"), std::string::npos) << prijate.substr(0, 200);
    EXPECT_NE(prijate.find("X-Brevlin-Verzia: 9.8.7\r\n"), std::string::npos);
  }
  // Headers just under the bound pass.
  Ziadost z;
  z.url = s.Url();
  z.hlavicky = {"X-Velka: " + std::string(60 * 1024, 'b')};
  EXPECT_EQ(Posli(z).status, 200);
}

TEST(Server, ABodyWhoseEndIsInDoubtIsRefusedAndItsBytesAreNeverASecondRequest) {
  BeziaciServer s(Ozvena);
  const std::string post = "POST /prva HTTP/1.1\r\nHost: x\r\n";
  const std::string druha = "GET /druha HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string kodovania[] = {
      "Transfer-Encoding: xchunked\r\n",
      "Transfer-Encoding: chunked, identity\r\n",
      "Transfer-Encoding: identity\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
      "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: identity\r\nContent-Length: 0\r\n",
  };
  std::vector<std::string> poziadavky;
  for (const auto& k : kodovania) poziadavky.push_back(post + k + "\r\n" + druha);
  // A chunk size past 64 bits, and one that is not a number.
  poziadavky.push_back(post + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\nx\r\n0\r\n\r\n" + druha);
  poziadavky.push_back(post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nx\r\n0\r\n\r\n" + druha);
  for (const auto& p : poziadavky) {
    Surovy k(s.Port());
    ASSERT_TRUE(k.Pripojeny());
    k.Posli(p);
    std::string prijate;
    EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate)) << p;
    EXPECT_EQ(prijate.rfind("HTTP/1.1 400 ", 0), 0u) << p << "\n" << prijate.substr(0, 200);
    EXPECT_NE(prijate.find("Connection: close\r\n"), std::string::npos) << prijate.substr(0, 200);
    EXPECT_EQ(prijate.find("/prva"), std::string::npos) << prijate;
    EXPECT_EQ(prijate.find("/druha"), std::string::npos) << prijate;
  }
  // The one coding the server reads, in any letter case, still reaches the handler.
  Surovy k(s.Port());
  k.Posli(post + "Transfer-Encoding: Chunked\r\nConnection: close\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  std::string prijate;
  EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate));
  EXPECT_EQ(prijate.rfind("HTTP/1.1 200 ", 0), 0u) << prijate.substr(0, 200);
  EXPECT_NE(prijate.find("POST /prva ? 3 127.0.0.1:"), std::string::npos) << prijate;
}

TEST(Server, ABodyOverTheLimitIsTooLargeAndClosesTheConnection) {
  BeziaciServer s(Ozvena);
  // Exactly 1 MiB is accepted whole.
  Ziadost z;
  z.url = s.Url("/api");
  z.metoda = "POST";
  z.telo = std::string(1024 * 1024, 'x');
  auto o = Posli(z);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.telo, "POST /api ? 1048576 127.0.0.1:");
  // One byte more, announced by its length: the handler sees an oversized
  // body, and the connection is closed after the answer.
  z.telo = std::string(1024 * 1024 + 1, 'x');
  o = Posli(z);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.telo, "POST /api ? 0 prilis-velke 127.0.0.1:");
  EXPECT_EQ(o.Hlavicka("connection"), "close");

  // The same in chunks, without an announced length.
  Surovy k(s.Port());
  std::string kus(64 * 1024, 'y');
  std::string poz = "POST /kus HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  k.Posli(poz);
  char dlzka[32];
  std::snprintf(dlzka, sizeof dlzka, "%zx\r\n", kus.size());
  for (int i = 0; i < 17; ++i) {
    if (!k.Posli(dlzka + kus + "\r\n")) break;
  }
  std::string prijate;
  EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate));
  EXPECT_EQ(prijate.rfind("HTTP/1.1 200 ", 0), 0u);
  EXPECT_NE(prijate.find("POST /kus ? 0 prilis-velke"), std::string::npos) << prijate.substr(0, 300);
}

TEST(Server, ATrailerThatNeverEndsIsCutAtTheHeadersBound) {
  // Long enough a request deadline that only the bound can end it.
  NastaveniaServera n;
  n.Casy.Poziadavka = std::chrono::hours(1);
  BeziaciServer s(Ozvena, n);
  Surovy k(s.Port());
  ASSERT_TRUE(k.Pripojeny());
  k.Posli("POST /t HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-Dlhy: ");
  for (int i = 0; i < 4; ++i) {
    if (!k.Posli(std::string(32 * 1024, 't'))) break;
  }
  std::string prijate;
  EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate));
  EXPECT_EQ(prijate, "");
}

// A header that never ends, a body that never comes, a kept-alive idle
// connection, and one that says nothing at all.
struct PomaliKlienti {
  explicit PomaliKlienti(int port) : hlavicka(port), telo(port), necinny(port), ticho(port) {
    hlavicka.Posli("GET / HTTP/1.1\r\nHost: x\r\nX-Pomaly: ");
    telo.Posli("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789");
    necinny.Posli("GET /prva HTTP/1.1\r\nHost: x\r\n\r\n");
    prva = necinny.CitajPo("127.0.0.1:", test::kDlho);
  }
  Surovy hlavicka, telo, necinny, ticho;
  std::string prva;
};

TEST(Server, SlowClientsDoNotHoldUpTheOthers) {
  // Deadlines far away: whatever the machine's speed, the slow ones are
  // still open while the others are served.
  NastaveniaServera n;
  n.Casy.Hlavicky = n.Casy.Poziadavka = n.Casy.Necinnost = 600s;
  BeziaciServer s(Ozvena, n);
  PomaliKlienti p(s.Port());
  EXPECT_NE(p.prva.find("GET /prva"), std::string::npos);

  std::vector<std::future<long>> ine;
  for (int i = 0; i < 8; ++i)
    ine.push_back(std::async(std::launch::async, [&] { return Ziadaj(s.Url("/ina")).status; }));
  for (auto& f : ine) EXPECT_EQ(f.get(), 200);
  EXPECT_TRUE(p.hlavicka.Otvoreny());
  EXPECT_TRUE(p.telo.Otvoreny());
  EXPECT_TRUE(p.necinny.Otvoreny());
  EXPECT_TRUE(p.ticho.Otvoreny());
}

TEST(Server, EverySlowClientIsClosedWithinItsDeadline) {
  NastaveniaServera n;
  n.Casy.Hlavicky = 1500ms;
  n.Casy.Poziadavka = 2500ms;
  n.Casy.Necinnost = 2000ms;
  BeziaciServer s(Ozvena, n);
  auto zaciatok = std::chrono::steady_clock::now();
  PomaliKlienti p(s.Port());
  EXPECT_NE(p.prva.find("GET /prva"), std::string::npos);
  EXPECT_TRUE(p.hlavicka.CakajNaZatvorenie(test::kDlho));
  EXPECT_TRUE(p.ticho.CakajNaZatvorenie(test::kDlho));
  std::string bezOdpovede;
  EXPECT_TRUE(p.telo.CakajNaZatvorenie(test::kDlho, &bezOdpovede));
  EXPECT_EQ(bezOdpovede, "");
  EXPECT_TRUE(p.necinny.CakajNaZatvorenie(test::kDlho));
  // None went before its deadline.
  EXPECT_GE(std::chrono::steady_clock::now() - zaciatok, 1500ms);
}

TEST(Server, ConnectionsAreCappedPerAddressAndInTotalClosingTheOldestIdleFirst) {
  const auto dlho = 60s;  // reached only when something hangs
  std::promise<void> pusti;
  std::shared_future<void> pustene = pusti.get_future().share();
  std::atomic<int> cakajucich{0};
  // How often a connection has started to wait for its next request. A
  // client reads its answer before the server has seen the write end, so
  // "idle" is what the server says, not what the client has read.
  std::atomic<int> necinnych{0};
  NastaveniaServera n;
  n.MaxSpojeni = 4;
  n.MaxSpojeniZAdresy = 2;
  n.PriNecinnosti = [&] { ++necinnych; };
  BeziaciServer s(
      [&](const Poziadavka& r, Odpoved& w) {
        if (r.Cesta == "/caka") {
          ++cakajucich;
          pustene.wait_for(dlho);
        }
        Ozvena(r, w);
      },
      n);
  ASSERT_EQ(s.Chyba(), "");
  // Whatever fails below, the held handlers are let go before the server stops.
  struct Pustenie {
    std::promise<void>& p;
    bool hotovo = false;
    void operator()() {
      if (!hotovo) p.set_value();
      hotovo = true;
    }
    ~Pustenie() { (*this)(); }
  } pust{pusti};
  auto necinne = [&](int pred, int kolko, const std::string& co) {
    return test::CakajNa([&] { return necinnych >= pred + kolko; }, "the server counting idle " + co);
  };
  // A request, its answer, and the server counting the connection idle again.
  auto ziadaj = [&](Surovy& k, const std::string& cesta) {
    const int pred = necinnych;
    k.Posli("GET " + cesta + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return k.CitajPo("GET " + cesta + " ? 0", dlho).find("GET " + cesta + " ? 0") != std::string::npos &&
           necinne(pred, 1, "the connection of " + cesta);
  };

  // Two idle connections of one address; a third closes the older one.
  Surovy a(s.Port()), b(s.Port());
  ASSERT_TRUE(ziadaj(a, "/a"));
  ASSERT_TRUE(ziadaj(b, "/b"));
  Surovy c(s.Port());
  EXPECT_TRUE(ziadaj(c, "/c"));
  EXPECT_TRUE(a.CakajNaZatvorenie(dlho));
  EXPECT_TRUE(ziadaj(b, "/b2"));

  // Both busy: a further connection of that address is refused unanswered.
  b.Posli("GET /caka HTTP/1.1\r\nHost: x\r\n\r\n");
  c.Posli("GET /caka HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(test::CakajNa([&] { return cakajucich == 2; }, "both held requests at the handler"));
  Surovy d(s.Port());
  d.Posli("GET /d HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string odmietnute;
  EXPECT_TRUE(d.CakajNaZatvorenie(dlho, &odmietnute));
  EXPECT_EQ(odmietnute, "");
  // Another address is still served meanwhile.
  Surovy e(s.Port(), "127.0.0.2");
  EXPECT_TRUE(ziadaj(e, "/e"));
  const int predPustenim = necinnych;
  pust();
  EXPECT_NE(b.CitajPo("GET /caka ? 0", dlho).find("GET /caka ? 0"), std::string::npos);
  EXPECT_NE(c.CitajPo("GET /caka ? 0", dlho).find("GET /caka ? 0"), std::string::npos);
  ASSERT_TRUE(necinne(predPustenim, 2, "both held connections"));

  // Four open in total (b, c, e, f): a fifth from a new address closes the
  // oldest idle one of all, b.
  Surovy f(s.Port(), "127.0.0.3");
  EXPECT_TRUE(ziadaj(f, "/f"));
  EXPECT_TRUE(ziadaj(c, "/c2"));
  Surovy g(s.Port(), "127.0.0.4");
  EXPECT_TRUE(ziadaj(g, "/g"));
  EXPECT_TRUE(b.CakajNaZatvorenie(dlho));
  EXPECT_TRUE(ziadaj(c, "/c3"));
  EXPECT_TRUE(ziadaj(e, "/e2"));
}

TEST(Server, ConnectionBoundsStayWellBelowTheDescriptorLimit) {
  struct Pripad {
    std::size_t limit, spolu, zAdresy;
  } pripady[] = {
      {1024, 448, 64}, {4096, 1000, 64}, {0, 1000, 64}, {300, 86, 64}, {200, 16, 16},
  };
  for (const auto& p : pripady) {
    auto [spolu, zAdresy] = HraniceSpojeni(p.limit);
    EXPECT_EQ(spolu, p.spolu) << p.limit;
    EXPECT_EQ(zAdresy, p.zAdresy) << p.limit;
  }
}

TEST(Server, KeepAliveCarriesSeveralRequests) {
  BeziaciServer s(Ozvena);
  Surovy k(s.Port());
  // Two requests in one write (pipelined), then a third.
  k.Posli("GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string o = k.CitajPo("GET /2 ? 0 127.0.0.1:", test::kDlho);
  EXPECT_NE(o.find("GET /1 ? 0 127.0.0.1:"), std::string::npos);
  EXPECT_NE(o.find("GET /2 ? 0 127.0.0.1:"), std::string::npos);
  k.Posli("GET /3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string koniec;
  EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &koniec));
  EXPECT_NE(koniec.find("GET /3 ? 0"), std::string::npos);
  // HTTP/1.0 without keep-alive closes after one answer.
  Surovy stary(s.Port());
  stary.Posli("GET /stary HTTP/1.0\r\n\r\n");
  std::string st;
  EXPECT_TRUE(stary.CakajNaZatvorenie(test::kDlho, &st));
  EXPECT_EQ(st.rfind("HTTP/1.0 200 ", 0), 0u);
}

TEST(Server, ASlowHandlerDoesNotDelayOthers) {
  std::promise<void> pusti;
  std::shared_future<void> pustene = pusti.get_future().share();
  std::atomic<int> bezi{0};
  std::promise<void> vsetkyBezia;
  BeziaciServer s([&](const Poziadavka& r, Odpoved& w) {
    if (r.Cesta == "/pomaly") {
      if (++bezi == 3) vsetkyBezia.set_value();
      pustene.wait();
    }
    w.Telo = r.Cesta;
  });
  std::vector<std::future<test::Odozva>> pomale;
  for (int i = 0; i < 3; ++i)
    pomale.push_back(std::async(std::launch::async, [&] { return Ziadaj(s.Url("/pomaly")); }));
  vsetkyBezia.get_future().wait();
  // Answered while the three slow handlers still run.
  auto o = Ziadaj(s.Url("/rychly"));
  EXPECT_EQ(o.telo, "/rychly");
  pusti.set_value();
  for (auto& f : pomale) EXPECT_EQ(f.get().telo, "/pomaly");
}

// A request the settings name as quick is answered on the network thread:
// also while every handler thread is held by another request, and its
// handler's error is still a 500.
TEST(Server, AQuickRequestIsAnsweredWithoutTheHandlerPool) {
  std::promise<void> pusti;
  std::shared_future<void> pustene = pusti.get_future().share();
  std::promise<void> bezi;
  NastaveniaServera n;
  n.VlaknaObsluhy = 1;
  n.NaSieti = [](const Poziadavka& r) { return r.Cesta.starts_with("/rychly"); };
  BeziaciServer s(
      [&](const Poziadavka& r, Odpoved& w) {
        if (r.Cesta == "/pomaly") {
          bezi.set_value();
          pustene.wait();
        }
        if (r.Cesta == "/rychly/zle") throw std::runtime_error("zle");
        w.Telo = r.Cesta;
      },
      n);
  ASSERT_EQ(s.Chyba(), "");
  auto pomaly = std::async(std::launch::async, [&] { return Ziadaj(s.Url("/pomaly")); });
  bezi.get_future().wait();
  // The pool's one thread waits in the slow handler.
  auto o = Ziadaj(s.Url("/rychly"));
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.telo, "/rychly");
  EXPECT_EQ(o.Hlavicka("x-brevlin"), "brevlin-test");
  EXPECT_EQ(Ziadaj(s.Url("/rychly/zle")).status, 500);
  pusti.set_value();
  EXPECT_EQ(pomaly.get().telo, "/pomaly");
}

TEST(Server, ATakenPortIsAnErrorNamingItsHolder) {
  BeziaciServer prvy(Ozvena);
  ASSERT_NE(prvy.Port(), 0);
  NastaveniaServera n;
  n.Adresa = "127.0.0.1:" + std::to_string(prvy.Port());
  auto druhy = WebServer::Otvor(n);
  ASSERT_FALSE(druhy);
  EXPECT_TRUE(druhy.error().Je(EADDRINUSE)) << druhy.error().text();
  EXPECT_EQ(druhy.error().text().rfind("web nemoze pocuvat na " + n.Adresa + ": bind: ", 0), 0u)
      << druhy.error().text();
  std::string v = platforma::vysvetleniePortu(druhy.error(), n.Adresa);
  EXPECT_NE(v.find(" uz pouziva iny program: "), std::string::npos) << v;
  EXPECT_NE(v.find("(proces " + std::to_string(::getpid()) + ")"), std::string::npos) << v;
  // Every interface on the same port is refused as well.
  n.Adresa = ":" + std::to_string(prvy.Port());
  auto vsetky = WebServer::Otvor(n);
  ASSERT_FALSE(vsetky);
  EXPECT_TRUE(vsetky.error().Je(EADDRINUSE));
}

TEST(Server, ListeningAddressesAndTheirErrors) {
  struct Pripad {
    std::string adresa;
    bool ok;
    std::string chyba;  // the error's text after "web nemoze pocuvat na <adresa>: "
  } pripady[] = {
      {"127.0.0.1:0", true},
      {"localhost:0", true},
      {":0", true},
      {"[::1]:0", true},
      {"8088", false, "v adrese chyba port"},
      {"127.0.0.1:x", false, "neplatny port \"x\""},
      {"127.0.0.1:70000", false, "neplatny port \"70000\""},
      {"::1:0", false, "adresu IPv6 treba zapisat v hranatych zatvorkach"},
      {"", false, "v adrese chyba port"},
  };
  for (const auto& p : pripady) {
    NastaveniaServera n;
    n.Adresa = p.adresa;
    auto s = WebServer::Otvor(n);
    if (p.adresa == "[::1]:0" && !s) continue;  // a machine without IPv6 loopback
    EXPECT_EQ(s.has_value(), p.ok) << p.adresa << ": " << (s ? "" : s.error().text());
    if (s) {
      EXPECT_NE((*s)->Port(), 0);
    } else {
      EXPECT_EQ(s.error().text().rfind("web nemoze pocuvat na " + p.adresa + ": " + p.chyba, 0), 0u)
          << s.error().text();
    }
  }
  // A listener on every interface answers on 127.0.0.1 too.
  NastaveniaServera n;
  n.Adresa = ":0";
  BeziaciServer vsetky(Ozvena, n);
  EXPECT_EQ(Ziadaj(vsetky.Url("/v")).telo, "GET /v ? 0 127.0.0.1:");
}

class TLSServer : public ::testing::Test {
protected:
  void SetUp() override {
    cert_ = dir_ / "cert.pem";
    kluc_ = dir_ / "kluc.pem";
    ASSERT_TRUE(test::VytvorCertifikat(cert_, kluc_));
  }
  test::DocasnyPriecinok dir_;
  std::string cert_, kluc_;
};

TEST_F(TLSServer, HttpsWithTheTestsCertificate) {
  BeziaciServer s(Ozvena, {}, cert_, kluc_);
  ASSERT_EQ(s.Chyba(), "");
  std::string https = "https://127.0.0.1:" + std::to_string(s.Port());
  Ziadost z;
  z.url = https + "/tajne?a=b";
  z.ca = cert_;
  z.metoda = "POST";
  z.telo = "{}";
  auto o = Posli(z);
  ASSERT_EQ(o.kod, CURLE_OK) << curl_easy_strerror(o.kod);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.telo, "POST /tajne ?a=b 2 127.0.0.1:");
  EXPECT_EQ(o.Hlavicka("x-brevlin"), "brevlin-test");

  // Without trusting the certificate the client refuses; plain HTTP gets no answer.
  z.ca = "";
  EXPECT_NE(Posli(z).kod, CURLE_OK);
  auto obycajne = Ziadaj(s.Url());
  EXPECT_EQ(obycajne.status, 0);
  // The server still serves.
  z.ca = cert_;
  EXPECT_EQ(Posli(z).status, 200);
}

TEST_F(TLSServer, BadTlsFilesAreRefused) {
  std::string cudzi = dir_ / "cudzi.pem", cudziKluc = dir_ / "cudzi-kluc.pem";
  ASSERT_TRUE(test::VytvorCertifikat(cudzi, cudziKluc));
  test::Zapis(dir_ / "zly.pem", "toto nie je certifikat\n");
  struct Pripad {
    std::string cert, kluc, zaciatok;
  } pripady[] = {
      {dir_ / "chyba.pem", kluc_, "certifikat " + dir_ / "chyba.pem" + " sa nepodarilo nacitat: "},
      {dir_ / "zly.pem", kluc_, "certifikat " + dir_ / "zly.pem" + " sa nepodarilo nacitat: "},
      {cert_, dir_ / "chyba.pem", "kluc " + dir_ / "chyba.pem" + " sa nepodarilo nacitat: "},
      {cert_, cudziKluc, "kluc "},
  };
  for (const auto& p : pripady) {
    NastaveniaServera n;
    n.Adresa = "127.0.0.1:0";
    auto s = WebServer::Otvor(n);
    ASSERT_TRUE(s);
    auto t = (*s)->PouziTLS(p.cert, p.kluc);
    ASSERT_FALSE(t) << p.cert;
    EXPECT_EQ(t.error().text().rfind(p.zaciatok, 0), 0u) << t.error().text();
  }
}

TEST(Server, AStopBeforeServingEndsItAtOnce) {
  NastaveniaServera n;
  n.Adresa = "127.0.0.1:0";
  auto s = WebServer::Otvor(n);
  ASSERT_TRUE(s);
  (*s)->Zastav();
  EXPECT_TRUE((*s)->Obsluhuj(Ozvena));
}

}  // namespace
}  // namespace brevlin
