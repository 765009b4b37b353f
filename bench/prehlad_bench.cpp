// The dashboard's routes and the tariff comparison on the million-leg year:
// /api/summary for a month, /api/prehlad (thirteen reads and allocations)
// and /api/info through the real server on 127.0.0.1, and Porovnaj over
// twelve months of 100,000 calls with three alternatives. Each figure is
// printed beside a bare SQLite read of the same rows in the same run, since
// absolute times differ between machines.
//
//   prehlad_bench [--legs N] [--dir FOLDER] [--runs N]
//
// A --dir that already holds "rok.db" is reused as it is. --legs 2000
// --runs 1 is a smoke run of a few seconds.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "billing/porovnanie.h"
#include "billing/predaj.h"
#include "core/extnames.h"
#include "http_klient.h"
#include "meranie.h"
#include "rok_hovorov.h"
#include "rok_v_store.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "web/web.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;
using bench::Zlyhaj;

double Zmeraj(int behy, const std::function<void()>& f) {
  std::vector<double> casy;
  for (int i = 0; i <= behy; ++i) {
    auto zac = Hodiny::now();
    f();
    if (i > 0 || behy == 0) casy.push_back(Ms(Hodiny::now() - zac));
  }
  return Median(casy);
}

// Every row of a query, each column read as the store's reader would.
std::int64_t HolyRiadky(Store& store, const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
  return store.Pouzi([&](Spojenie& db) -> std::int64_t {
    auto p = db.Priprav(sql);
    if (!p || !p->NaviazVsetky(hodnoty)) Zlyhaj("holy dotaz " + sql);
    std::int64_t n = 0;
    for (;;) {
      auto k = p->Krok();
      if (!k || !*k) break;
      for (int i = 0; i < 9; ++i) (void)p->Text(i);
      ++n;
    }
    return n;
  });
}

const char* kStlpce = "ext, start_time, direction, dst, status, billsec, cost, trunk, private";

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 11);
  const std::int64_t nohy = arg.nohy;
  const int behy = arg.behy;
  bench::Priecinok priecinok(arg.priecinok);
  const fs::path& dir = priecinok.Cesta();
  fs::path db = dir / "rok.db";
  if (!fs::exists(db)) {
    bench::Generator g;
    bench::UlozRok(db, nohy, g);
  }
  {
    std::ofstream k(dir / "klapky.csv"), s(dir / "skupiny.csv");
    k << "klapka;meno;limit;sukromie\n";
    s << "klapka;skupina\n";
    for (int e = 100; e < 300; ++e) {
      k << e << ";Zamestnanec " << e << ";20;" << (e % 50 == 0 ? "skryta" : "") << "\n";
      s << e << ";Oddelenie " << (e % 10) << "\n";
    }
  }
  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  Store& store = **s;
  auto names = NovyKlapkyStore((dir / "klapky.csv").string(), (dir / "skupiny.csv").string());
  if (names.chyba) Zlyhaj(names.chyba->text());

  WebObjekty o;
  o.cfgPath = (dir / "config.json").string();
  o.cfg.Listen = "127.0.0.1:0";
  o.cfg.DataDir = (dir / "data").string();
  o.cfg.VATRate = 23;
  o.cfg.Trunks["O2"] = TrunkConfig{"O2", "", 15, 100};
  o.cfg.Trunks["Telekom"] = TrunkConfig{"Telekom", "", 20, 0};
  o.cfg.Predaj.Zapnute = true;
  o.cfg.Predaj.Predvolene.Sposob = "prirazka";
  o.cfg.Predaj.Predvolene.Percent = 15;
  o.store = &store;
  o.names = names.hodnota;
  o.predaj = NovePredajNastavenie(o.cfg.Predaj);
  MoznostiWebu m;
  const Cas teraz = Cas::ZLokalnehoDatumu({2026, 2, 20, 12, 0, 0});
  m.teraz = [teraz] { return teraz; };
  auto w = WebRozhranie::Otvor(o, std::move(m));
  if (!w) Zlyhaj(w.error().text());
  std::thread server([&] { (void)(*w)->Obsluhuj(); });
  const std::string zaklad = "http://127.0.0.1:" + std::to_string((*w)->Port());

  std::optional<bench::KlientHTTP> klient(std::in_place, 120000L);
  auto ziadaj = [&](const std::string& ciel) {
    std::string url = zaklad + ciel;
    if (auto odp = klient->Ziskaj(url); !odp.Uspech()) Zlyhaj(odp.Popis(url));
  };

  const Cas feb = Cas::ZLokalnehoDatumu({2026, 2, 1, 0, 0, 0});
  const Cas mar = Cas::ZLokalnehoDatumu({2026, 3, 1, 0, 0, 0});
  const std::string mesiacSql = std::string("SELECT ") + kStlpce +
                                " FROM calls INDEXED BY idx_calls_start WHERE start_time >= ? AND start_time < ? "
                                "AND deleted_at IS NULL";
  std::vector<HodnotaDB> febHodnoty = {CasDB(feb), CasDB(mar)};
  const std::int64_t riadkovMesiaca = HolyRiadky(store, mesiacSql, febHodnoty);

  std::printf("\nmedian of %d runs (first not counted); %lld legs in the month\n", behy,
              static_cast<long long>(riadkovMesiaca));
  double summary = Zmeraj(behy, [&] { ziadaj("/api/summary?from=2026-02-01&to=2026-02-28"); });
  double holyMesiac = Zmeraj(behy, [&] { (void)HolyRiadky(store, mesiacSql, febHodnoty); });
  std::printf("  %-52s %8.1f ms   bare read of its rows %8.1f ms\n", "/api/summary, one month", summary, holyMesiac);

  double prehlad = Zmeraj(behy, [&] { ziadaj("/api/prehlad?from=2026-02-01&to=2026-02-28"); });
  double holy13 = Zmeraj(behy, [&] {
    (void)HolyRiadky(store, mesiacSql, febHodnoty);
    for (int i = 0; i < 12; ++i) {
      (void)HolyRiadky(store, mesiacSql, {CasDB(feb.PridajMesiace(-i)), CasDB(feb.PridajMesiace(1 - i))});
    }
  });
  std::printf("  %-52s %8.1f ms   bare read of its 13 ranges %5.1f ms\n", "/api/prehlad (13 reads and allocations)",
              prehlad, holy13);

  double info = Zmeraj(behy, [&] { ziadaj("/api/info"); });
  double holyDistinct = Zmeraj(behy, [&] {
    (void)HolyRiadky(
        store, "SELECT DISTINCT ext, '', '', '', '', '', '', '', '' FROM calls WHERE ext<>'' AND deleted_at IS NULL",
        {});
    (void)HolyRiadky(store, "SELECT DISTINCT trunk, '', '', '', '', '', '', '', '' FROM calls WHERE trunk<>''", {});
  });
  std::printf("  %-52s %8.1f ms   bare DISTINCT scans %12.1f ms\n", "/api/info", info, holyDistinct);
  klient.reset();
  (*w)->Zastav();
  server.join();

  // The comparison: 100,000 calls over twelve months, three alternatives.
  for (const char* meno : {"a", "b", "c"}) {
    std::ofstream f(dir / (std::string(meno) + ".csv"));
    f << "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n0903;Mobil A;X;0.09;0;60;1\n0905;Mobil "
         "B;X;0.08;0;60;60\n"
         "09;Mobil;X;0.10;0;60;60\n02;Bratislava;X;0.04;0;60;1\n0048;Polsko;X;0.2;0;60;60\n";
  }
  bench::Generator g2;
  std::vector<Call> rok = g2.Obdobie({2025, 3, 1}, {2026, 3, 1}, std::max<std::int64_t>(nohy / 10, 100));
  std::vector<Alternativa> alt = {{"A", (dir / "a.csv").string(), 10, 100},
                                  {"B", (dir / "b.csv").string(), 0, 0},
                                  {"C", (dir / "c.csv").string(), 25, 1000}};
  const Cas od = Cas::ZLokalnehoDatumu({2025, 3, 1, 0, 0, 0});
  const Cas po = Cas::ZLokalnehoDatumu({2026, 3, 1, 0, 0, 0});
  double porovnaj = Zmeraj(behy, [&] {
    auto v = Porovnaj(rok, od, po, o.cfg, *names.hodnota, alt);
    if (!v) Zlyhaj(v.error().text());
  });
  std::printf("  %-52s %8.1f ms   (%zu calls)\n", "Porovnaj, 12 months, three alternatives", porovnaj, rok.size());

  return 0;
}
