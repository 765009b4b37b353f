// The call store on a realistic year: 1,000,000 call legs over 12 months
// (or --legs 10000000, a busy site's year), 200 extensions, ring groups and
// transfers with linked legs, four trunks. It measures the import path
// against a bare prepared INSERT of the same rows, and one page of the
// month's list against the machine's own sqlite3 running the plain SQL of
// the same page, all in one run.
//
//   store_bench [--legs N] [--dir FOLDER] [--sqlite3 PATH] [--runs N] [--list-only 1] [--batch-only 1]
//               [--batch-runs N]
//
// --list-only and --batch-only reuse the store that an earlier run left in
// --dir and measure the list alone or the batch of new calls alone.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "holy_insert.h"
#include "meranie.h"
#include "rok_hovorov.h"
#include "rok_v_store.h"
#include "store/dotazy.h"
#include "store/store.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;

using bench::Zlyhaj;

using bench::Generator;
using bench::HolyInsert;

void Skopiruj(const fs::path& z, const fs::path& na) {
  std::error_code ec;
  fs::remove(na, ec);
  fs::remove(na.string() + "-wal", ec);
  fs::remove(na.string() + "-shm", ec);
  if (!fs::copy_file(z, na, ec)) Zlyhaj("kopia " + z.string() + ": " + ec.message());
  // The copy is written out before a run is timed, so that no run competes
  // with the write-back of the copy made for it.
  int fd = open(na.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) Zlyhaj("kopia " + na.string() + ": fsync");
  close(fd);
}

std::unique_ptr<Store> Otvor(const fs::path& p) {
  auto s = OpenStore(p.string());
  if (!s) Zlyhaj(s.error().text());
  return std::move(*s);
}

double CezStore(const fs::path& p, const std::vector<Call>& hovory) {
  auto s = Otvor(p);
  auto zac = Hodiny::now();
  auto v = s->InsertCalls(hovory);
  double ms = Ms(Hodiny::now() - zac);
  if (v.chyba) Zlyhaj(v.chyba->text());
  if (v.hodnota.vlozenych != static_cast<std::int64_t>(hovory.size())) Zlyhaj("import nevlozil vsetky hovory");
  return ms;
}

std::string Plan(Store& s, const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
  return s.Pouzi([&](Spojenie& db) {
    std::string v;
    auto p = db.Priprav("EXPLAIN QUERY PLAN " + sql);
    if (!p || !p->NaviazVsetky(hodnoty)) return std::string("?");
    while (p->Krok().value_or(false)) v += (v.empty() ? "" : "; ") + p->Text(3);
    return v;
  });
}

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 31,
                       {{"sqlite3", "/usr/bin/sqlite3"}, {"list-only", "0"}, {"batch-only", "0"}, {"batch-runs", "3"}});
  const std::int64_t nohy = arg.nohy;
  const std::string shell = arg["sqlite3"];
  const int behy = arg.behy;
  const bool lenZoznam = arg["list-only"] == "1";
  const bool lenDavka = arg["batch-only"] == "1";
  const int davky = std::max(1, std::atoi(arg["batch-runs"].c_str()));
  bench::Priecinok priecinok(arg.priecinok);
  const fs::path& dir = priecinok.Cesta();
  fs::path zaklad = dir / "rok.db";
  std::printf("SQLite %s, %lld call legs, folder %s\n", sqlite3_libversion(), static_cast<long long>(nohy),
              dir.c_str());

  if ((lenZoznam || lenDavka) && (priecinok.Docasny() || !fs::exists(zaklad))) {
    Zlyhaj("--list-only a --batch-only potrebuju --dir s rok.db");
  }
  Generator g;
  auto zac = Hodiny::now();
  if (!lenZoznam) {
    // The first import of the year through the import path, in batches,
    // generated a month at a time.
    if (lenDavka) {
      // The year's calls are numbered below its leg count: the batch's
      // identifiers stay new without generating the year again.
      g.cislo = nohy;
    } else {
      std::error_code ec;
      fs::remove(zaklad, ec);
      double ms = bench::UlozRok(zaklad, nohy, g);
      std::printf("first import: batches of 10000: %.2f s\n", ms / 1000);
      // A few deleted and private calls, as a store in use has, marked as the
      // web's bulk actions mark them (every leg of a chosen call).
      auto s = Otvor(zaklad);
      CallFilter rok;
      rok.From = Cas::ZLokalnehoDatumu({2025, 1, 1});
      rok.To = Cas::ZLokalnehoDatumu({2027, 1, 1});
      CallFilter zmaz = rok, sukromne = rok;
      for (std::int64_t id = 97; id <= nohy; id += 97) zmaz.IDs.push_back(id);
      for (std::int64_t id = 89; id <= nohy; id += 89) sukromne.IDs.push_back(id);
      zac = Hodiny::now();
      if (auto r = s->ZmazHovory(zmaz, "admin"); !r) Zlyhaj(r.error().text());
      if (auto r = s->OznacSukromne(sukromne, "admin", true); !r) Zlyhaj(r.error().text());
      std::printf("marked every 97th call deleted and every 89th private: %.1f s\n", Ms(Hodiny::now() - zac) / 1000);
      if (auto r = s->Close(); !r) Zlyhaj(r.error().text());
    }
    std::printf("store file: %.0f MB\n", static_cast<double>(fs::file_size(zaklad)) / 1e6);
    std::vector<Call> dalsi = g.Obdobie({2026, 3, 1}, {2026, 4, 1}, 100000);
    dalsi.resize(std::min<std::size_t>(dalsi.size(), 100000));

    // One call at a time in autocommit, for contrast (a few hundred only).
    if (!lenDavka) {
      fs::path p = dir / "jeden.db";
      Skopiruj(zaklad, p);
      auto s = Otvor(p);
      const std::size_t n = 300;
      zac = Hodiny::now();
      for (std::size_t i = 0; i < n; ++i) {
        if (!s->InsertCall(dalsi[i])) Zlyhaj("InsertCall");
      }
      double ms = Ms(Hodiny::now() - zac);
      std::printf("one-by-one autocommit InsertCall: %.0f calls/s (for contrast)\n",
                  static_cast<double>(n) / ms * 1000);
      s.reset();
      fs::remove(p);
    }

    // A batch of 100,000 new calls: the store's import path against a bare
    // prepared INSERT, each on a fresh copy of the year, alternating.
    {
      std::vector<double> store, holy;
      fs::path p = dir / "import.db";
      std::printf("\nbatch of %zu new calls, each run on a fresh copy of the year (store / bare ms):", dalsi.size());
      for (int i = 0; i < davky; ++i) {
        Skopiruj(zaklad, p);
        holy.push_back(HolyInsert(p, dalsi));
        Skopiruj(zaklad, p);
        store.push_back(CezStore(p, dalsi));
        std::printf(" %.0f/%.0f", store.back(), holy.back());
        std::fflush(stdout);
      }
      fs::remove(p);
      double ms = Median(store), ref = Median(holy);
      double n = static_cast<double>(dalsi.size());
      std::printf("\nmedian of %d runs\n", davky);
      std::printf("  store InsertCalls:      %8.0f ms  %9.0f calls/s\n", ms, n / ms * 1000);
      std::printf("  bare prepared INSERT:   %8.0f ms  %9.0f calls/s\n", ref, n / ref * 1000);
      std::printf("  ratio store/bare rate:  %8.2f  (target >= 0.9)\n", ref / ms);
    }
  }
  if (lenDavka) return 0;

  // One page of the month's default list, with totals.
  {
    auto s = Otvor(zaklad);
    CallFilter mesiac;
    mesiac.From = Cas::ZLokalnehoDatumu({2025, 10, 1});
    mesiac.To = Cas::ZLokalnehoDatumu({2025, 11, 1});
    mesiac.Limit = 100;
    struct Variant {
      const char* nazov;
      CallFilter f;
    };
    std::vector<Variant> varianty;
    varianty.push_back({"ungrouped", mesiac});
    CallFilter skup = mesiac;
    skup.Zoskupit = true;
    varianty.push_back({"grouped", skup});
    CallFilter prep = skup;
    prep.ZoskupitPrepojene = true;
    varianty.push_back({"grouped, all linked legs", prep});
    CallFilter ext = mesiac;
    ext.Ext = "150";
    varianty.push_back({"extension 150", ext});
    CallFilter extSkup = skup;
    extSkup.Ext = "150";
    varianty.push_back({"extension 150, grouped", extSkup});

    std::printf(
        "\none page (100 rows) of October 2025 with totals, median of %d runs, target < 30 ms at 1,000,000 legs a "
        "year, < 50 ms at 10,000,000\n",
        behy);
    std::printf("  %-26s %10s %8s %8s %12s %12s\n", "list", "total", "ms", "p90 ms", "sqlite3 ms", "store/sqlite3");
    for (const auto& v : varianty) {
      std::vector<double> casy;
      StranaHovorov strana;
      for (int i = 0; i < behy + 2; ++i) {
        zac = Hodiny::now();
        strana = s->QueryCalls(v.f);
        double ms = Ms(Hodiny::now() - zac);
        if (strana.chyba) Zlyhaj(strana.chyba->text());
        if (i >= 2) casy.push_back(ms);
      }
      if (static_cast<std::int64_t>(strana.hodnota.hovory.size()) != std::min<std::int64_t>(100, strana.hodnota.spolu))
        Zlyhaj(std::string("strana nema spravny pocet riadkov: ") + v.nazov);
      std::sort(casy.begin(), casy.end());
      double p90 = casy[static_cast<std::size_t>(static_cast<double>(casy.size() - 1) * 0.9)];

      // The reference: the plain SQL of the same page in the sqlite3 shell
      // (a grouped page there is the one-statement grouping).
      Podmienka pod = podmienka(v.f);
      auto sLimitom = pod.argumenty;
      sLimitom.push_back(v.f.Limit);
      sLimitom.push_back(v.f.Offset);
      double ref = bench::VShelli(shell, zaklad, dir / "ref.sql", bench::ObycajnaStrana(v.f), std::min(behy, 11));
      std::printf("  %-26s %10lld %8.2f %8.2f %12.2f %12.2f\n", v.nazov, static_cast<long long>(strana.hodnota.spolu),
                  Median(casy), p90, ref, ref > 0 ? Median(casy) / ref : 0.0);
      const std::string& plan = v.f.Zoskupit ? dotazy::SqlSkenu(v.f, pod) : dotazy::SqlStrany(v.f, pod);
      std::printf("      plan: %s\n", Plan(*s, plan, v.f.Zoskupit ? pod.argumenty : sLimitom).c_str());
    }
  }

  return 0;
}
