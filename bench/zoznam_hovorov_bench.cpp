// A page of /api/calls on the million-leg year (or --legs 10000000): the
// real server on 127.0.0.1 with the extension directory, masking and resale
// prices, asked over one kept-alive connection. Prints the median of each
// list beside the plain SQL of the same page in the sqlite3 shell.
//
//   zoznam_hovorov_bench [--legs N] [--dir FOLDER] [--runs N] [--sqlite3 PATH]
//
// A --dir that already holds "rok.db" (from an earlier run, or from
// store_bench --dir) is reused as it is; without --dir the store is made in
// a temporary folder that is removed at the end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "billing/predaj.h"
#include "core/extnames.h"
#include "http_klient.h"
#include "meranie.h"
#include "program.h"
#include "rok_hovorov.h"
#include "rok_v_store.h"
#include "security/sukromie.h"
#include "store/store.h"
#include "web/web.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;
using bench::Zlyhaj;

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 31, {{"sqlite3", "/usr/bin/sqlite3"}});
  const int behy = arg.behy;
  bench::Priecinok priecinok(arg.priecinok);
  const fs::path& dir = priecinok.Cesta();
  fs::path db = dir / "rok.db";
  if (!fs::exists(db)) {
    bench::Generator g;
    bench::UlozRok(db, arg.nohy, g);
  }
  bench::ZapisAdresar(dir);

  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  auto names = NovyKlapkyStore((dir / "klapky.csv").string(), (dir / "skupiny.csv").string());
  if (names.chyba) Zlyhaj(names.chyba->text());
  // As the program does at start: the store counts the default list's and
  // the departments' totals by the directory's classes (once per file).
  {
    auto zac = Hodiny::now();
    if (auto r = (*s)->NastavTriedyKlapiek(names.hodnota->Triedy()); !r) Zlyhaj(r.error().text());
    std::printf("the directory's classes stored in %.0f ms\n", Ms(Hodiny::now() - zac));
  }

  WebObjekty o;
  o.cfgPath = (dir / "config.json").string();
  o.cfg.Listen = "127.0.0.1:0";
  o.cfg.DataDir = (dir / "data").string();
  o.cfg.Sukromie.MaskovatCislic = 3;
  o.cfg.Predaj.Zapnute = true;
  o.cfg.Predaj.Predvolene.Sposob = "prirazka";
  o.cfg.Predaj.Predvolene.Percent = 15;
  o.store = s->get();
  o.names = names.hodnota;
  o.sukromie = NoveSukromie(o.cfg.Sukromie, names.hodnota);
  o.predaj = NovePredajNastavenie(o.cfg.Predaj);
  auto w = WebRozhranie::Otvor(o);
  if (!w) Zlyhaj(w.error().text());
  std::thread server([&] { (void)(*w)->Obsluhuj(); });
  const std::string zaklad = "http://127.0.0.1:" + std::to_string((*w)->Port());

  bench::KlientHTTP klient(30000L);

  // Each list as the web's filter reads it (October, the hidden extensions
  // left out), for the plain SQL of the same page.
  CallFilter mesiac;
  mesiac.From = Cas::ZLokalnehoDatumu({2025, 10, 1});
  mesiac.To = Cas::ZLokalnehoDatumu({2025, 11, 1});
  mesiac.BezKlapiek = names.hodnota->SkryteKlapky();
  mesiac.Zoskupit = mesiac.ZoskupitPrepojene = true;
  auto filter = [&](auto uprav) {
    CallFilter f = mesiac;
    uprav(f);
    return f;
  };
  struct Zoznam {
    const char* popis;
    std::string dotaz;
    CallFilter f;
  };
  const std::string oktober = "/api/calls?from=2025-10-01&to=2025-10-31";
  const std::vector<Zoznam> zoznamy = {
      {"a month, grouped (the page's default), 200 rows", oktober, mesiac},
      {"a month, not grouped, 200 rows", oktober + "&zoskupit=0",
       filter([](CallFilter& f) { f.Zoskupit = f.ZoskupitPrepojene = false; })},
      {"a month, grouped, page 10 (offset 1800)", oktober + "&offset=1800",
       filter([](CallFilter& f) { f.Offset = 1800; })},
      {"a month, one extension, grouped", oktober + "&ext=157", filter([](CallFilter& f) { f.Ext = "157"; })},
      {"a month, one department, grouped", oktober + "&skupina=Oddelenie%203",
       filter([&](CallFilter& f) { f.Klapky = names.hodnota->KlapkyVSkupine("Oddelenie 3"); })},
      {"a month, outgoing only, not grouped", oktober + "&dir=out&zoskupit=0", filter([](CallFilter& f) {
         f.Direction = "out";
         f.Zoskupit = f.ZoskupitPrepojene = false;
       })},
  };
  std::printf(
      "\n/api/calls, median of %d requests (first request of each list not counted); the plain SQL of the "
      "same page (count and rows) in the sqlite3 shell beside it\n",
      behy);
  std::printf("  %-48s %9s %12s %10s %12s\n", "list", "ms", "bytes", "total", "sqlite3 ms");
  for (const auto& z : zoznamy) {
    std::string url = zaklad + z.dotaz;
    std::vector<double> casy;
    std::size_t bajtov = 0;
    std::string telo;
    for (int i = 0; i <= behy; ++i) {
      auto zac = Hodiny::now();
      auto odp = klient.Ziskaj(url);
      double ms = Ms(Hodiny::now() - zac);
      if (!odp.Uspech()) Zlyhaj(odp.Popis(url));
      if (i > 0) casy.push_back(ms);
      telo = std::move(odp.telo);
      bajtov = telo.size();
    }
    long long spolu = -1;
    if (auto j = nlohmann::json::parse(telo, nullptr, false); j.is_object() && j["total"].is_number()) {
      spolu = j["total"].get<long long>();
    }
    double ref = bench::VShelli(arg["sqlite3"], db, dir / "ref.sql", bench::ObycajnaStrana(z.f), std::min(behy, 11));
    std::printf("  %-48s %9.1f %12zu %10lld %12.1f\n", z.popis, Median(casy), bajtov, spolu, ref);
  }
  (*w)->Zastav();
  server.join();
  s->reset();

  // The real program over the same store: its memory once the store is open
  // and one page (the default list of the month) has been served.
  fs::path inst = dir / "program";
  fs::create_directories(inst / "data");
  fs::copy_file(db, inst / "data" / "brevlin.db", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "klapky.csv", inst / "klapky.csv", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "skupiny.csv", inst / "skupiny.csv", fs::copy_options::overwrite_existing);
  const int port = bench::VolnyPort();
  {
    std::ofstream cfg(inst / "config.json");
    cfg << "{\n  \"pbx_type\": \"freepbx\",\n  \"listen\": \"127.0.0.1:" << port
        << "\",\n  \"freepbx\": {\"host\": \"127.0.0.1\", \"port\": 1}\n}\n";
  }
  bench::Program p(inst);
  p.CakajNa("Web rozhranie bezi");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double pred = p.Pamat().first;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + oktober;
  bool podane = false;
  for (int pokus = 0; pokus < 100 && !podane; ++pokus) {
    podane = klient.Ziskaj(url).Uspech();
    if (!podane) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!podane) Zlyhaj("the program did not serve " + url);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto [po, spicka] = p.Pamat();
  std::printf("\nthe program over this store: %.1f MB after start, %.1f MB after one page (peak %.1f MB)\n", pred, po,
              spicka);
  return 0;
}
