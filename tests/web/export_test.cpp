// The CSV export and the heavy reads under load, against the real server on
// 127.0.0.1: the streamed file byte for byte as the whole file was made
// before, in pieces of bounded size, stopped when its client goes, whole
// however many calls its range holds; a few heavy reads at a time, the rest
// refused at once; exports in places of their own, so that downloads that
// wait on the network leave the dashboard its places; the call list's page
// bounded, a long page a heavy read that keeps no memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include <fmt/format.h>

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
    m.exporty = &exporty;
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
  TazkeCitania exporty;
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
  EXPECT_TRUE(test::CakajNa([&] { return exporty.Bezi() == 0; }));
  EXPECT_EQ(tazke.Bezi(), 0);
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
  ASSERT_TRUE(test::CakajNa([&] { return log.Obsahuje("Export hovorov preruseny po "); }));
  EXPECT_TRUE(test::CakajNa([&] { return exporty.Bezi() == 0; }));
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
  struct Pripad {
    std::string ciel, metoda, telo;
    // While every place of the heavy reads is taken, and while every place
    // of the exports is.
    long plneTazke, plneExporty;
  } pripady[] = {
      {"/api/export.csv" + marec, "GET", "", 200, 503},
      {"/api/summary" + marec, "GET", "", 503, 200},
      {"/api/prehlad" + marec, "GET", "", 503, 200},
      // Past the gate its empty list of alternatives is refused.
      {"/api/porovnanie", "POST", R"({"od":"2026-03-01","do":"2026-03-31","alternativy":[]})", 503, 400},
      {"/api/calls" + marec + "&limit=1000", "GET", "", 503, 200},
      // Light reads go on.
      {"/api/calls" + marec, "GET", "", 200, 200},
      {"/api/calls" + marec + "&limit=200", "GET", "", 200, 200},
      {"/api/info", "GET", "", 200, 200},
  };
  for (TazkeCitania* plne : {&tazke, &exporty}) {
    // Every place taken, as by reads still running.
    ASSERT_TRUE(test::CakajNa([&] { return tazke.Bezi() == 0 && exporty.Bezi() == 0; }));
    for (int i = 0; i < TazkeCitania::kNajviac; ++i) ASSERT_TRUE(plne->Zaber());
    for (const auto& p : pripady) {
      const long status = plne == &tazke ? p.plneTazke : p.plneExporty;
      test::Ziadost z;
      z.url = "http://127.0.0.1:" + std::to_string(web.Port()) + p.ciel;
      z.metoda = p.metoda;
      z.menoHeslo = kPrihlasenie;
      if (!p.telo.empty()) {
        z.telo = p.telo;
        z.hlavicky.push_back("Content-Type: application/json");
      }
      auto odpoved = test::Posli(z);
      EXPECT_EQ(odpoved.status, status) << p.ciel;
      if (status == 503) {
        EXPECT_EQ(odpoved.Hlavicka("retry-after"), std::to_string(TazkeCitania::kOpakovatPoSekundach)) << p.ciel;
        EXPECT_EQ(odpoved.telo, "The server is busy preparing other reports – try again in a moment.\n") << p.ciel;
      }
    }
    // Without credentials the login answers first: a refused read costs no place.
    test::Ziadost bez;
    bez.url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/api/summary" + marec;
    EXPECT_EQ(test::Posli(bez).status, 401);
    bez.url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/api/export.csv" + marec;
    EXPECT_EQ(test::Posli(bez).status, 401);

    // A place set free serves the next one.
    plne->Uvolni();
    EXPECT_EQ(Ziadaj("/api/summary" + marec).status, 200);
    EXPECT_EQ(Ziadaj("/api/export.csv" + marec).status, 200);
    EXPECT_TRUE(test::CakajNa([&] { return plne->Bezi() == TazkeCitania::kNajviac - 1; }));
    for (int i = 1; i < TazkeCitania::kNajviac; ++i) plne->Uvolni();
  }
}

// The bytes the server's socket may hold unsent: the most the system's
// send buffer grows to.
std::size_t NajvacsiOdosielaci() {
  std::ifstream f("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t najmenej = 0, predvolene = 0, najviac = 0;
  f >> najmenej >> predvolene >> najviac;
  return najviac > 0 ? najviac : std::size_t{4} << 20;
}

TEST_F(ExportWeb, DownloadsThatWaitOnTheNetworkLeaveTheDashboardItsPlaces) {
  ASSERT_NO_FATAL_FAILURE(Spusti(80000));
  const std::string marec = "?from=2026-03-01&to=2026-03-31";
  // Each client takes little and then nothing: the file is larger than its
  // receive buffer and the server's send buffer together (with a piece
  // besides), so no export can end while its client does not read.
  constexpr int kPrijimaci = 64 * 1024;
  ASSERT_GT(CelySubor(marec.substr(1)).size(), NajvacsiOdosielaci() + 2 * kPrijimaci + 160 * 1024);
  std::vector<std::unique_ptr<Surovy>> klienti;
  for (int i = 0; i < TazkeCitania::kNajviac; ++i) {
    klienti.push_back(std::make_unique<Surovy>(web.Port(), nullptr, kPrijimaci));
    Surovy& k = *klienti.back();
    ASSERT_TRUE(k.Posli(Poziadavka_("/api/export.csv" + marec)));
    // The answer has begun, and what follows piles up unread.
    ASSERT_NE(k.CitajPo("\r\n\r\n", test::kDlho).find("200 OK"), std::string::npos);
    ASSERT_TRUE(test::CakajNa([&] { return k.Caka() >= kPrijimaci / 2; })) << k.Caka();
  }
  ASSERT_EQ(exporty.Bezi(), TazkeCitania::kNajviac);
  // The dashboard answers, its own places free.
  for (const std::string& ciel :
       {"/api/summary" + marec, "/api/prehlad" + marec, "/api/calls" + marec + "&limit=1000"}) {
    auto o = Ziadaj(ciel);
    EXPECT_EQ(o.status, 200) << ciel << ": " << o.telo.substr(0, 200);
  }
  // A fourth download finds the exports' places taken.
  auto stvrty = Ziadaj("/api/export.csv" + marec);
  EXPECT_EQ(stvrty.status, 503);
  EXPECT_EQ(stvrty.Hlavicka("retry-after"), std::to_string(TazkeCitania::kOpakovatPoSekundach));
  // The three files still wait on their clients, in their places.
  EXPECT_EQ(exporty.Bezi(), TazkeCitania::kNajviac);
  EXPECT_EQ(tazke.Bezi(), 0);
  for (auto& k : klienti) EXPECT_TRUE(k->Otvoreny());
  // The clients go: their places come back.
  klienti.clear();
  EXPECT_TRUE(test::CakajNa([&] { return exporty.Bezi() == 0; }));
}

TEST_F(ExportWeb, TheCallListsPageIsBoundedAndALongPageIsAHeavyRead) {
  ASSERT_NO_FATAL_FAILURE(Spusti(1500));
  // 1,125 calls to show: the hidden extension's quarter is left out.
  const std::string zoznam = "/api/calls?from=2026-03-01&to=2026-03-31&zoskupit=0&limit=";
  const std::string odmietnute = "The call list gives at most 1000 calls at a time (limit).\n";
  struct Pripad {
    std::string limit;
    long status;
    std::size_t hovorov;
    long plne;  // while every place of the heavy reads is taken
  } pripady[] = {
      {"0", 200, 200, 200},     {"100", 200, 100, 200},
      {"200", 200, 200, 200},   {"201", 200, 201, 503},
      {"1000", 200, 1000, 503}, {"1001", 400, 0, 400},
      {"1000000", 400, 0, 400}, {"abc", 200, 200, 200},
      {"-5", 200, 200, 200},    {"99999999999999999999", 200, 200, 200},
  };
  for (bool plne : {false, true}) {
    if (plne) {
      for (int i = 0; i < TazkeCitania::kNajviac; ++i) ASSERT_TRUE(tazke.Zaber());
    }
    for (const auto& p : pripady) {
      auto o = Ziadaj(zoznam + p.limit);
      const long status = plne ? p.plne : p.status;
      EXPECT_EQ(o.status, status) << "limit " << p.limit << (plne ? ", places taken" : "");
      if (status == 200) {
        auto j = nlohmann::json::parse(o.telo);
        EXPECT_EQ(j["calls"].size(), p.hovorov) << "limit " << p.limit;
        EXPECT_EQ(j["total"], 1125) << "limit " << p.limit;
      } else if (status == 400) {
        EXPECT_EQ(o.telo, odmietnute) << "limit " << p.limit;
      } else {
        EXPECT_EQ(o.Hlavicka("retry-after"), std::to_string(TazkeCitania::kOpakovatPoSekundach));
      }
    }
  }
  for (int i = 0; i < TazkeCitania::kNajviac; ++i) tazke.Uvolni();
  EXPECT_TRUE(test::CakajNa([&] { return tazke.Bezi() == 0; }));
}

// The resident memory of this process, in bytes.
std::int64_t RezidentnaPamat() {
  std::ifstream f("/proc/self/statm");
  std::int64_t velkost = 0, rezidentna = 0;
  f >> velkost >> rezidentna;
  return rezidentna * ::sysconf(_SC_PAGESIZE);
}

TEST_F(ExportWeb, HugePagesOfTheCallListKeepNoMemory) {
  ASSERT_NO_FATAL_FAILURE(Spusti(60000));
  const std::string zoznam = "/api/calls?from=2026-03-01&to=2026-03-31&limit=";
  // A page of the bound first, so that what a first answer sets up once is
  // counted before.
  ASSERT_EQ(Ziadaj(zoznam + "1000").status, 200);
  const std::int64_t pred = RezidentnaPamat();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Ziadaj(zoznam + "1000000").status, 400);
  auto o = Ziadaj(zoznam + "1000");
  ASSERT_EQ(o.status, 200);
  EXPECT_EQ(nlohmann::json::parse(o.telo)["calls"].size(), 1000u);
  // What one page of the bound leaves (about 15 MB where a sanitizer
  // keeps freed memory aside); the 45,000 calls of the range as one answer
  // would leave some 45 times that.
  EXPECT_LT(RezidentnaPamat() - pred, std::int64_t{32} << 20);
}

TEST_F(ExportWeb, AnExportOfMoreThanAMillionCallsArrivesWhole) {
  ASSERT_NO_FATAL_FAILURE(Spusti(0));
  // 1,000,003 calls of extension 100 in March, call i at second 2i, its
  // number carrying i; the four newest are two linked calls of two legs,
  // so that grouping leaves 1,000,001 rows.
  constexpr std::int64_t kHovorov = 1000003;
  const Cas zaciatok = test::Kedy("2026-03-02T00:00:00+01:00");
  auto r = store->Pouzi([&](Spojenie& db) {
    return db.Skript(fmt::format(
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
        "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, "
        "dst_name, trunk, linked_id) SELECT 'm' || i, '100', '100', '09' || printf('%08d', i), 'out', "
        "strftime('%Y-%m-%dT%H:%M:%SZ', {0} + 2 * i, 'unixepoch'), 40, 30, 'ANSWERED', 0.1, 'Mobil', 'SIP-A', "
        "CASE WHEN i > {1} - 4 THEN 'L' || (i / 2) ELSE '' END FROM n; COMMIT;",
        zaciatok.Unix(), kHovorov));
  });
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // Read as it comes (HTTP/1.0: the body until the connection closes): the
  // lines counted, the first and the last kept.
  Surovy k(web.Port());
  ASSERT_TRUE(k.Posli(Poziadavka_("/api/export.csv?from=2026-03-01&to=2026-03-31", "HTTP/1.0")));
  std::string zaciatokOdpovede, koniec;
  std::int64_t riadkov = 0;
  ssize_t n = 1;
  const auto limit = std::chrono::steady_clock::now() + 10 * test::kDlho;
  while (n > 0 && std::chrono::steady_clock::now() < limit) {
    std::string kus;
    n = k.Prijmi(kus, test::kDlho);
    if (zaciatokOdpovede.size() < 4096) zaciatokOdpovede += kus;
    riadkov += std::count(kus.begin(), kus.end(), '\n');
    koniec += kus;
    if (koniec.size() > 400) koniec.erase(0, koniec.size() - 200);
  }
  ASSERT_EQ(n, 0) << "the file did not end";
  EXPECT_EQ(zaciatokOdpovede.substr(0, 15), "HTTP/1.0 200 OK");
  // The headers' lines, the file's head and a row for each call.
  const auto telo = zaciatokOdpovede.find("\r\n\r\n");
  ASSERT_NE(telo, std::string::npos);
  const std::int64_t riadkovHlaviciek = std::count(zaciatokOdpovede.begin(), zaciatokOdpovede.begin() + telo + 4, '\n');
  EXPECT_EQ(riadkov - riadkovHlaviciek - 1, kHovorov - 2);
  // The newest first (the newer linked call, by its later leg), the oldest last.
  EXPECT_NE(zaciatokOdpovede.find(";0901000003;"), std::string::npos) << zaciatokOdpovede.substr(0, 600);
  EXPECT_NE(koniec.find(";0900000001;"), std::string::npos) << koniec;
}

}  // namespace
}  // namespace brevlin
