// Allocation speed: one month of 100,000 calls over 200 extensions in 10
// departments, read from the store as the web summary reads them (the
// period's range, up to 1,000,000 rows) and allocated with free minutes,
// fees, VAT and resale on. Prints the median of several runs and the share
// of it spent in the query and in the computation.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "billing/fakturacia.h"
#include "billing/rating.h"
#include "core/extnames.h"
#include "hovor.h"
#include "meranie.h"
#include "store/store.h"

using namespace brevlin;

namespace {

constexpr int kHovorov = 100'000;
constexpr int kKlapiek = 200;
constexpr int kOddeleni = 10;
constexpr int kBehov = 11;

using bench::Median;

}  // namespace

int main() {
  char sablona[] = "/tmp/brevlin-bench-XXXXXX";
  const char* p = mkdtemp(sablona);
  if (p == nullptr) return 1;
  const std::string dir = p;
  setenv("TZ", "Europe/Bratislava", 0);

  auto store = OpenStore(dir + "/brevlin.db");
  if (!store) {
    fmt::print(stderr, "{}\n", store.error().text());
    return 1;
  }

  ExtNameStore names(dir + "/klapky.csv", dir + "/skupiny.csv");
  std::vector<ExtNameRow> riadky;
  for (int i = 0; i < kKlapiek; ++i) {
    riadky.push_back({.Ext = std::to_string(100 + i),
                      .Name = fmt::format("Zamestnanec {}", i),
                      .Skupina = fmt::format("Oddelenie {}", i % kOddeleni),
                      .Limit = i % 3 == 0 ? 30.0 : 0.0,
                      .Sukromie = ""});
  }
  if (auto h = names.Replace(riadky); !h) {
    fmt::print(stderr, "{}\n", h.error().text());
    return 1;
  }

  // March 2026, local time; calls spread over the month.
  const Cas od = Cas::ZLokalnehoDatumu(Datum{2026, 3, 1, 0, 0, 0});
  const Cas po = Cas::ZLokalnehoDatumu(Datum{2026, 4, 1, 0, 0, 0});
  const std::int64_t dlzka = po.Unix() - od.Unix();
  std::mt19937 g(20260301);
  const char* linky[] = {"SIP-O2", "SIP-Orange", "GSM"};
  const char* smery[] = {"out", "out", "out", "in", "internal"};
  std::vector<Call> hovory;
  hovory.reserve(kHovorov);
  for (int i = 0; i < kHovorov; ++i) {
    // Each call draws its numbers in a fixed order, so that the seed always
    // gives the same month.
    std::string ext = std::to_string(100 + g() % kKlapiek);
    std::string smer = smery[g() % 5];
    std::string src = smer == "in" ? fmt::format("09{:08d}", g() % 100000000) : ext;
    std::string dst = smer == "out" ? fmt::format("09{:08d}", g() % 100000000) : ext;
    Cas start = Cas::Lokalny(od.Unix() + static_cast<std::int64_t>(g() % dlzka));
    std::int64_t billsec = g() % 5 == 0 ? 0 : 1 + g() % 600;
    std::int64_t duration = billsec + g() % 30;
    std::string trunk = linky[g() % 3];
    bool platene = smer == "out" && billsec > 0;
    bool sukromny = g() % 20 == 0;
    // Incoming calls rung at several extensions share a linked ID: about
    // 20,000 incoming legs in 12,500 calls.
    std::string linked = smer == "in" ? fmt::format("L{}", g() % (kHovorov / 8)) : "";
    hovory.push_back(test::Hovor({.uid = fmt::format("bench-{}", i),
                                  .ext = ext,
                                  .start = start,
                                  .billsec = billsec,
                                  .duration = duration,
                                  .cost = platene ? ZaokruhliNa(static_cast<double>((billsec + 59) / 60) * 0.07, 4) : 0,
                                  .dst_name = platene ? "Mobilná sieť SR" : "",
                                  .op = platene ? "O2" : "",
                                  .trunk = trunk,
                                  .direction = smer,
                                  .status = billsec > 0 ? "ANSWERED" : "NO ANSWER",
                                  .sukromny = sukromny,
                                  .src = src,
                                  .dst = dst,
                                  .linked_id = linked}));
  }
  // The import stores calls as the PBX reports them, oldest first.
  std::sort(hovory.begin(), hovory.end(), [](const Call& a, const Call& b) { return a.Start < b.Start; });
  VysledokVkladania v = (*store)->InsertCalls(hovory);
  if (v.chyba) {
    fmt::print(stderr, "{}\n", v.chyba->text());
    return 1;
  }

  Config cfg;
  cfg.VATRate = 23;
  cfg.RoundDecimals = 2;
  cfg.Trunks["SIP-O2"] = {.Operator = "O2", .Pricelist = "", .MonthlyFee = 19.90, .FreeMinutes = 1000};
  cfg.Trunks["SIP-Orange"] = {.Operator = "Orange", .Pricelist = "", .MonthlyFee = 9.90, .FreeMinutes = 0};
  cfg.Predaj.Zapnute = true;
  cfg.Predaj.Predvolene = {.Sposob = "prirazka", .Percent = 15, .ZaMinutu = 0.01, .Cennik = "", .Minimum = 0};
  cfg.Predaj.Skupiny["Oddelenie 3"] = {.Sposob = "ziadny", .Percent = 0, .ZaMinutu = 0, .Cennik = "", .Minimum = 0.05};

  CallFilter f;
  f.From = od;
  f.To = po;
  f.Limit = 1'000'000;

  fmt::print("{} hovorov za mesiac, {} klapiek, {} oddeleni; median z {} behov\n", kHovorov, kKlapiek, kOddeleni,
             kBehov);

  // The yardstick: a bare prepared SELECT of the month's rows with the
  // columns the allocation needs, every value read, on a connection of its
  // own. It runs in the same rounds as the reads it is compared with, so a
  // load that comes and goes weighs on both alike.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir + "/brevlin.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT ext, start_time, direction, dst, status, billsec, cost, trunk, private, linked_id, "
                         "id FROM calls WHERE start_time >= ? AND start_time < ? AND deleted_at IS NULL",
                         -1, &st, nullptr) != SQLITE_OK) {
    return 1;
  }
  const std::string a = CasDB(od), b = CasDB(po);
  std::size_t bajtov = 0;
  auto holySelect = [&] {
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int k : {0, 1, 2, 3, 4, 7, 9}) {
        sqlite3_column_text(st, k);
        bajtov += static_cast<std::size_t>(sqlite3_column_bytes(st, k));
      }
      bajtov += static_cast<std::size_t>(sqlite3_column_int64(st, 5) + sqlite3_column_int64(st, 8) +
                                         sqlite3_column_int64(st, 10) + (sqlite3_column_double(st, 6) > 0));
    }
    sqlite3_reset(st);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };

  // The allocation's own read, and for comparison the full page query of
  // the call list with the same range; ungrouped and grouped.
  struct Cesta {
    bool plny, zoskupit;
    std::vector<double> dotaz, vypocet, spolu;
    std::size_t precitanych = 0;
    double kontrola = 0;
  };
  Cesta cesty[] = {{.plny = false, .zoskupit = false},
                   {.plny = true, .zoskupit = false},
                   {.plny = false, .zoskupit = true},
                   {.plny = true, .zoskupit = true}};
  std::vector<double> holeCasy;
  for (int i = 0; i < kBehov; ++i) {
    holeCasy.push_back(holySelect());
    for (Cesta& c : cesty) {
      f.Zoskupit = c.zoskupit;
      auto t0 = std::chrono::steady_clock::now();
      // Both reads give a page of their own row type; the allocation takes either.
      auto zmeraj = [&](auto s) {
        auto t1 = std::chrono::steady_clock::now();
        Rozuctovanie r = ZostavRozuctovanie(s.hodnota.hovory, cfg, names);
        auto t2 = std::chrono::steady_clock::now();
        if (s.chyba) {
          fmt::print(stderr, "{}\n", s.chyba->text());
          std::exit(1);
        }
        c.precitanych = s.hodnota.hovory.size();
        c.kontrola = r.SpoluSDPH;
        return std::pair(t1, t2);
      };
      auto [t1, t2] = c.plny ? zmeraj((*store)->QueryCalls(f)) : zmeraj((*store)->HovoryNaRozuctovanie(f));
      c.dotaz.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      c.vypocet.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      c.spolu.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  const double holy = Median(holeCasy);
  fmt::print("\nholy SELECT tych istych riadkov a stlpcov: {:.1f} ms ({} bajtov precitanych)\n", holy, bajtov);

  double vysledok = 0;
  for (const Cesta& c : cesty) {
    const double m = Median(c.spolu);
    const double md = Median(c.dotaz);
    const double mv = Median(c.vypocet);
    const bool ciel = !c.plny && c.zoskupit;
    if (ciel) vysledok = m;
    fmt::print("\n{}{}: {} hovorov precitanych, spolu s DPH {:.2f}\n",
               c.plny ? "cez QueryCalls (stranka zoznamu hovorov)" : "cez HovoryNaRozuctovanie",
               c.zoskupit ? ", zoskupene" : "", c.precitanych, c.kontrola);
    fmt::print("  rozuctovanie spolu: {:.1f} ms{}, {:.2f}x holeho SELECT{}\n", m, ciel ? " (ciel pod 150 ms)" : "",
               m / holy, ciel ? " (ciel najviac 1,5x)" : "");
    fmt::print("  dotaz do databazy:  {:.1f} ms ({:.0f} %)\n", md, 100 * md / (md + mv));
    fmt::print("  vypocet:            {:.1f} ms ({:.0f} %)\n", mv, 100 * mv / (md + mv));
  }

  std::string prikaz = "rm -rf '" + dir + "'";
  int ignor = std::system(prikaz.c_str());
  (void)ignor;
  return vysledok < 150 && vysledok <= 1.5 * holy ? 0 : 2;
}
