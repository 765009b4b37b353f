// The CSV export and the heavy reads under load, against the real server on
// 127.0.0.1: the streamed file byte for byte as the whole file was made
// before, in pieces of bounded size, stopped when its client goes; a few
// heavy reads at a time, the rest refused at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "base/base64.h"
#include "billing/csv_zostavy.h"
#include "billing/predaj.h"
#include "core/extnames.h"
#include "hovor.h"
#include "klient.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "security/sukromie.h"
#include "store/store.h"
#include "web/filter.h"
#include "web/heslo.h"
#include "web/tazke_citania.h"
#include "web/web.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::Surovy;

const char* const kPrihlasenie = "spravca:Dobre-heslo1";

// Calls of March over four extensions (one hidden, one discreet), texts
// that the file must quote or defuse, legs of linked calls, and two calls
// in every second that starts one.
std::vector<Call> Hovory(int pocet) {
  const char* klapky[] = {"100", "101", "102", "103"};
  const char* nazvy[] = {"Mobil \"SK\"", "=Pevna;linka", "", " Zahranicie"};
  std::vector<Call> v;
  Cas zaciatok = test::Kedy("2026-03-02T08:00:00+01:00");
  for (int i = 0; i < pocet; ++i) {
    test::NovyHovor n;
    n.uid = "u" + std::to_string(i);
    n.ext = klapky[i % 4];
    n.start = zaciatok.PridajSekundy((i / 2) * 37);
    n.billsec = 10 + i % 300;
    n.cost = 0.01 * (i % 97);
    n.dst = "0903" + std::to_string(100000 + i);
    n.dst_name = nazvy[i % 4];
    n.trunk = i % 3 == 0 ? "SIP-A" : "SIP-B";
    if (i % 5 < 2) n.linked_id = "L" + std::to_string(i / 5);
    if (i % 7 == 0) n.direction = kPrichadzajuci;
    n.sukromny = i % 11 == 0;
    v.push_back(test::Hovor(n));
  }
  return v;
}

class ExportWeb : public ::testing::Test {
protected:
  void Spusti(int hovorov) {
    test::Zapis(dir / "klapky.csv",
                "klapka;meno;limit;sukromie\n100;Anna;;\n101;Boris;;diskretna\n102;Cyril;;skryta\n103;=Dana;;\n");
    test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Obchod\n101;Obchod\n103;Sklad\n");
    auto a = NovyKlapkyStore(dir / "klapky.csv", dir / "skupiny.csv");
    ASSERT_FALSE(a.chyba) << a.chyba->text();
    names = a.hodnota;
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    auto r = store->InsertCalls(Hovory(hovorov));
    ASSERT_FALSE(r.chyba) << r.chyba->text();

    objekty.cfgPath = dir / "config.json";
    objekty.cfg.Listen = "127.0.0.1:0";
    objekty.cfg.Language = "en";
    objekty.cfg.DataDir = dir / "data";
    objekty.cfg.AdminUser = "spravca";
    objekty.cfg.AdminPass = ZahashujHeslo("Dobre-heslo1", 1000).value_or("");
    objekty.cfg.Sukromie.MaskovatCislic = 3;
    objekty.store = store.get();
    objekty.names = names;
    objekty.sukromie = NoveSukromie(objekty.cfg.Sukromie, names);
    PredajConfig pc;
    pc.Zapnute = true;
    pc.Predvolene.Sposob = "prirazka";
    pc.Predvolene.Percent = 10;
    objekty.cfg.Predaj = pc;
    objekty.predaj = NovePredajNastavenie(pc);
    MoznostiWebu m;
    m.tazke = &tazke;
    web.Spusti(objekty, m);
  }

  // The file as the export made it in one piece: every call of the query
  // read at once, resale prices added, written by csvHovory.
  std::string CelySubor(const std::string& dotaz) {
    Poziadavka r;
    r.Dotaz = dotaz;
    CallFilter f = parseFilterCfg(r, objekty.cfg, names.get());
    f.BezKlapiek = names->SkryteKlapky();
    f.Limit = 1000000;
    StranaHovorov s = store->QueryCalls(f);
    EXPECT_FALSE(s.chyba);
    DoplnPredaj(s.hodnota.hovory, objekty.predaj->SPredajom(objekty.cfg), *names);
    Prekladac p = NovyPrekladac("en");
    const Sukromie* suk = objekty.sukromie.get();
    return csvHovory(
        s.hodnota.hovory, *names, [suk](const std::vector<Call>& c) { return ZobrazHovory(suk, c); }, p,
        p.Mena(objekty.cfg.Currency), true);
  }

  test::Odozva Ziadaj(const std::string& ciel) {
    test::Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web.Port()) + ciel;
    z.menoHeslo = kPrihlasenie;
    return test::Posli(z);
  }

  static std::string Poziadavka_(const std::string& ciel, const std::string& verzia = "HTTP/1.1",
                                 const std::string& metoda = "GET") {
    return metoda + " " + ciel + " " + verzia + "\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + Base64(kPrihlasenie) +
           "\r\nConnection: close\r\n\r\n";
  }

  test::DocasnyPriecinok dir;
  std::shared_ptr<ExtNameStore> names;
  std::unique_ptr<Store> store;
  WebObjekty objekty;
  TazkeCitania tazke;
  test::ZivyWeb web;
};

// The chunks of a chunked body: their sizes and the body they make.
struct Kusy {
  std::vector<std::size_t> velkosti;
  std::string telo;
  bool koniec = false;  // the last, empty chunk came
};

Kusy RozoberKusy(std::string_view s) {
  Kusy k;
  while (!s.empty()) {
    auto riadok = s.find("\r\n");
    if (riadok == std::string_view::npos) break;
    std::size_t n = std::stoul(std::string(s.substr(0, riadok)), nullptr, 16);
    if (n == 0) {
      k.koniec = true;
      break;
    }
    k.velkosti.push_back(n);
    k.telo.append(s.substr(riadok + 2, n));
    s.remove_prefix(riadok + 2 + n + 2);
  }
  return k;
}

// Waits (bounded) until `podmienka` holds.
template <class F> bool Pockaj(F podmienka) {
  auto koniec = std::chrono::steady_clock::now() + test::kDlho;
  while (!podmienka()) {
    if (std::chrono::steady_clock::now() > koniec) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST_F(ExportWeb, TheStreamedFileIsTheWholeFileByteForByteInPiecesOfBoundedSize) {
  ASSERT_NO_FATAL_FAILURE(Spusti(6000));
  const std::string marec = "from=2026-03-01&to=2026-03-31";
  for (const std::string& dotaz : std::vector<std::string>{
           marec, marec + "&zoskupit=0", marec + "&offset=1000&limit=3", marec + "&ext=101", marec + "&ext=102",
           marec + "&dir=in", marec + "&dir=in&zoskupit=0", "from=2026-04-01&to=2026-04-30"}) {
    std::string ocakavane = CelySubor(dotaz);
    auto odpoved = Ziadaj("/api/export.csv?" + dotaz);
    EXPECT_EQ(odpoved.status, 200) << dotaz;
    EXPECT_EQ(odpoved.telo.size(), ocakavane.size()) << dotaz;
    EXPECT_TRUE(odpoved.telo == ocakavane) << dotaz;
  }
  // The masking and the hidden extension are in the file as before.
  std::string subor = CelySubor(marec);
  EXPECT_EQ(subor.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(subor.find(";Cyril;"), std::string::npos);
  EXPECT_NE(subor.find(";Boris;"), std::string::npos);
  EXPECT_NE(subor.find("xxx;"), std::string::npos);

  // On the wire: chunks no larger than a piece and the calls read with it,
  // many of them, the whole file in all; to HTTP/1.0 the body until the
  // connection closes; to HEAD the headers alone.
  struct Pripad {
    std::string verzia, metoda;
  } pripady[] = {{"HTTP/1.1", "GET"}, {"HTTP/1.0", "GET"}, {"HTTP/1.1", "HEAD"}};
  for (const auto& p : pripady) {
    Surovy k(web.Port());
    ASSERT_TRUE(k.Posli(Poziadavka_("/api/export.csv?" + marec, p.verzia, p.metoda)));
    std::string prijate;
    ASSERT_TRUE(k.CakajNaZatvorenie(test::kDlho, &prijate)) << p.verzia << " " << p.metoda;
    auto hlavicky = prijate.find("\r\n\r\n");
    ASSERT_NE(hlavicky, std::string::npos);
    std::string h = prijate.substr(0, hlavicky + 2);
    std::string telo = prijate.substr(hlavicky + 4);
    EXPECT_EQ(h.substr(0, 12), p.verzia + " 200") << h;
    EXPECT_EQ(h.find("Content-Length"), std::string::npos) << h;
    if (p.metoda == "HEAD") {
      EXPECT_EQ(telo, "");
    } else if (p.verzia == "HTTP/1.0") {
      EXPECT_EQ(h.find("chunked"), std::string::npos) << h;
      EXPECT_TRUE(telo == subor);
    } else {
      EXPECT_NE(h.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << h;
      Kusy kusy = RozoberKusy(telo);
      EXPECT_TRUE(kusy.koniec);
      EXPECT_TRUE(kusy.telo == subor);
      // A piece is sent once it passes 64 KiB, so it holds at most that and
      // the rows of one read from the store (500 calls).
      EXPECT_GE(kusy.velkosti.size(), 3u);
      for (std::size_t v : kusy.velkosti) EXPECT_LE(v, 160u * 1024) << "a piece of " << v << " bytes";
    }
  }
  // Each read gave its place back after its answer.
  EXPECT_TRUE(Pockaj([&] { return tazke.Bezi() == 0; }));
}

TEST_F(ExportWeb, AnExportWhoseClientLeavesStopsReadingTheStore) {
  constexpr int kHovorov = 40000;
  ASSERT_NO_FATAL_FAILURE(Spusti(kHovorov));
  test::ZachytenyLog log;
  {
    Surovy k(web.Port());
    ASSERT_TRUE(k.Posli(Poziadavka_("/api/export.csv?from=2026-03-01&to=2026-03-31&zoskupit=0")));
    // The first piece of the file has come: the client goes.
    EXPECT_NE(k.CitajPo("\r\n\r\n", test::kDlho).find("200 OK"), std::string::npos);
  }
  ASSERT_TRUE(Pockaj([&] { return log.Obsahuje("Export hovorov preruseny po "); }));
  EXPECT_TRUE(Pockaj([&] { return tazke.Bezi() == 0; }));
  // Only the calls read before the client went.
  auto riadok = log.Riadky();
  std::int64_t precitanych = -1;
  for (const auto& r : riadok) {
    auto k = r.find("Export hovorov preruseny po ");
    if (k != std::string::npos) precitanych = std::stoll(r.substr(k + 28));
  }
  EXPECT_GT(precitanych, 0);
  EXPECT_LT(precitanych, kHovorov / 2);
}

TEST_F(ExportWeb, HeavyReadsBeyondTheBoundAreRefusedAtOnceWithRetryAfter) {
  ASSERT_NO_FATAL_FAILURE(Spusti(40));
  const std::string marec = "?from=2026-03-01&to=2026-03-31";
  // Every place taken, as by reads still running.
  for (int i = 0; i < TazkeCitania::kNajviac; ++i) ASSERT_TRUE(tazke.Zaber());
  struct Pripad {
    std::string ciel, metoda, telo;
    long status;  // while the places are taken
  } pripady[] = {
      {"/api/export.csv" + marec, "GET", "", 503},
      {"/api/summary" + marec, "GET", "", 503},
      {"/api/prehlad" + marec, "GET", "", 503},
      {"/api/porovnanie", "POST", R"({"od":"2026-03-01","do":"2026-03-31","alternativy":[]})", 503},
      // Light reads go on.
      {"/api/calls" + marec, "GET", "", 200},
      {"/api/info", "GET", "", 200},
  };
  for (const auto& p : pripady) {
    test::Ziadost z;
    z.url = "http://127.0.0.1:" + std::to_string(web.Port()) + p.ciel;
    z.metoda = p.metoda;
    z.menoHeslo = kPrihlasenie;
    if (!p.telo.empty()) {
      z.telo = p.telo;
      z.hlavicky.push_back("Content-Type: application/json");
    }
    auto odpoved = test::Posli(z);
    EXPECT_EQ(odpoved.status, p.status) << p.ciel;
    if (p.status == 503) {
      EXPECT_EQ(odpoved.Hlavicka("retry-after"), std::to_string(TazkeCitania::kOpakovatPoSekundach)) << p.ciel;
      EXPECT_EQ(odpoved.telo, "The server is busy preparing other reports – try again in a moment.\n") << p.ciel;
    }
  }
  // Without credentials the login answers first: a refused read costs no place.
  test::Ziadost bez;
  bez.url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/api/summary" + marec;
  EXPECT_EQ(test::Posli(bez).status, 401);

  // A place set free serves the next one.
  tazke.Uvolni();
  EXPECT_EQ(Ziadaj("/api/summary" + marec).status, 200);
  EXPECT_EQ(Ziadaj("/api/export.csv" + marec).status, 200);
  EXPECT_TRUE(Pockaj([&] { return tazke.Bezi() == TazkeCitania::kNajviac - 1; }));
}

}  // namespace
}  // namespace brevlin
