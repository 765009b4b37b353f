// The call store on a realistic year: 1,000,000 call legs over 12 months,
// 200 extensions, ring groups and transfers with linked legs, four trunks.
// It measures the import path against a bare prepared INSERT of the same
// rows, and one page of the month's list against the machine's own sqlite3
// running the same SQL, all in one run.
//
//   store_bench [--legs N] [--dir FOLDER] [--sqlite3 PATH] [--runs N] [--list-only 1]
//
// --list-only reuses the store that an earlier run left in --dir and
// measures the list alone.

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

#include "core/dotazy.h"
#include "holy_insert.h"
#include "meranie.h"
#include "rok_hovorov.h"
#include "core/store.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;

using bench::Zlyhaj;

using bench::Generator;
using bench::HolyInsert;

// ---- inserting ---------------------------------------------------------------

void Skopiruj(const fs::path& z, const fs::path& na) {
  std::error_code ec;
  fs::remove(na, ec);
  fs::remove(na.string() + "-wal", ec);
  fs::remove(na.string() + "-shm", ec);
  if (!fs::copy_file(z, na, ec)) Zlyhaj("kopia " + z.string() + ": " + ec.message());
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
  if (v.vlozenych != static_cast<std::int64_t>(hovory.size())) Zlyhaj("import nevlozil vsetky hovory");
  return ms;
}

// ---- the list ------------------------------------------------------------------

std::string SqlHodnota(const HodnotaDB& h) {
  if (std::holds_alternative<std::monostate>(h)) return "NULL";
  if (const auto* n = std::get_if<std::int64_t>(&h)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&h)) return fmt::format("{}", *d);
  std::string s = "'";
  for (char c : std::get<std::string>(h)) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}

// Runs the statements in the sqlite3 shell `beh` times and returns the
// median of the summed "Run Time: real" figures per run.
double Referencia(const std::string& shell, const fs::path& db, const fs::path& skript,
                  const std::vector<std::pair<std::string, std::vector<HodnotaDB>>>& prikazy, int beh) {
  std::ofstream f(skript);
  f << ".output /dev/null\n";
  for (int b = 0; b < beh + 2; ++b) {
    for (const auto& [sql, hodnoty] : prikazy) {
      f << ".parameter clear\n";
      for (std::size_t i = 0; i < hodnoty.size(); ++i) {
        f << ".parameter set ?" << (i + 1) << " " << SqlHodnota(hodnoty[i]) << "\n";
      }
      if (b == 2 && &sql == &prikazy.front().first) f << ".timer on\n";  // after two warm-up runs
      f << sql << ";\n";
    }
  }
  f.close();
  std::string prikaz = fmt::format("'{}' '{}' < '{}'", shell, db.string(), skript.string());
  FILE* p = popen(prikaz.c_str(), "r");
  if (p == nullptr) Zlyhaj("sqlite3 sa nespustil");
  std::vector<double> casy;
  char riadok[512];
  while (std::fgets(riadok, sizeof riadok, p) != nullptr) {
    double s = 0;
    if (std::sscanf(riadok, "Run Time: real %lf", &s) == 1) casy.push_back(s * 1000);
  }
  if (pclose(p) != 0) Zlyhaj("sqlite3 skoncil s chybou");
  std::vector<double> naBeh;
  for (std::size_t i = 0; i + prikazy.size() <= casy.size(); i += prikazy.size()) {
    double sucet = 0;
    for (std::size_t j = 0; j < prikazy.size(); ++j) sucet += casy[i + j];
    naBeh.push_back(sucet);
  }
  return Median(naBeh);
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
  std::int64_t nohy = 1000000;
  std::string priecinok;
  std::string shell = "/usr/bin/sqlite3";
  int behy = 31;
  bool lenZoznam = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--legs") {
      nohy = std::atoll(argv[i + 1]);
    } else if (a == "--dir") {
      priecinok = argv[i + 1];
    } else if (a == "--sqlite3") {
      shell = argv[i + 1];
    } else if (a == "--list-only") {
      lenZoznam = std::string(argv[i + 1]) == "1";
    } else if (a == "--runs") {
      behy = std::atoi(argv[i + 1]);
    } else {
      Zlyhaj("neznamy prepinac " + a);
    }
  }
  bool docasny = priecinok.empty();
  if (docasny) {
    char sablona[] = "/tmp/brevlin-bench-XXXXXX";
    if (mkdtemp(sablona) == nullptr) Zlyhaj("docasny priecinok");
    priecinok = sablona;
  }
  fs::path dir(priecinok);
  fs::path zaklad = dir / "rok.db";
  std::printf("SQLite %s, %lld call legs, folder %s\n", sqlite3_libversion(), static_cast<long long>(nohy),
              priecinok.c_str());

  if (lenZoznam && (docasny || !fs::exists(zaklad))) Zlyhaj("--list-only potrebuje --dir s rok.db");
  // A year from March to March, and the next month's batch for the import.
  Generator g;
  auto zac = Hodiny::now();
  if (!lenZoznam) {
  std::vector<Call> rok = g.Obdobie({2025, 3, 1}, {2026, 3, 1}, nohy);
  std::vector<Call> dalsi = g.Obdobie({2026, 3, 1}, {2026, 4, 1}, 100000);
  dalsi.resize(std::min<std::size_t>(dalsi.size(), 100000));
  std::printf("generated %zu + %zu legs in %.0f ms\n", rok.size(), dalsi.size(), Ms(Hodiny::now() - zac));

  // The first import of the year through the import path, in batches.
  {
    std::error_code ec;
    fs::remove(zaklad, ec);
    auto s = Otvor(zaklad);
    const std::size_t davka = 10000;
    zac = Hodiny::now();
    for (std::size_t i = 0; i < rok.size(); i += davka) {
      auto v = s->InsertCalls(std::span<const Call>(rok).subspan(i, std::min(davka, rok.size() - i)));
      if (v.chyba) Zlyhaj(v.chyba->text());
    }
    double ms = Ms(Hodiny::now() - zac);
    std::printf("first import: %zu legs in batches of %zu: %.2f s (%.0f legs/s)\n", rok.size(), davka, ms / 1000,
                static_cast<double>(rok.size()) / ms * 1000);
    // A few deleted and private legs, as a store in use has.
    s->Pouzi([](Spojenie& db) {
      return db.Skript(
          "UPDATE calls SET deleted_at = '2025-12-01T00:00:00Z', deleted_by = 'admin' WHERE id % 97 = 0;"
          "UPDATE calls SET private = 1, private_by = 'admin' WHERE id % 89 = 0;");
    });
    if (auto r = s->Close(); !r) Zlyhaj(r.error().text());
  }
  std::printf("store file: %.0f MB\n", static_cast<double>(fs::file_size(zaklad)) / 1e6);

  // One call at a time in autocommit, for contrast (a few hundred only).
  {
    fs::path p = dir / "jeden.db";
    Skopiruj(zaklad, p);
    auto s = Otvor(p);
    const std::size_t n = 300;
    zac = Hodiny::now();
    for (std::size_t i = 0; i < n; ++i) {
      if (!s->InsertCall(dalsi[i])) Zlyhaj("InsertCall");
    }
    double ms = Ms(Hodiny::now() - zac);
    std::printf("one-by-one autocommit InsertCall: %.0f calls/s (for contrast)\n", static_cast<double>(n) / ms * 1000);
    s.reset();
    fs::remove(p);
  }

  // A batch of 100,000 new calls: the store's import path against a bare
  // prepared INSERT, each on a fresh copy of the year, alternating.
  {
    std::vector<double> store, holy;
    fs::path p = dir / "import.db";
    for (int i = 0; i < 3; ++i) {
      Skopiruj(zaklad, p);
      holy.push_back(HolyInsert(p, dalsi));
      Skopiruj(zaklad, p);
      store.push_back(CezStore(p, dalsi));
    }
    fs::remove(p);
    double ms = Median(store), ref = Median(holy);
    double n = static_cast<double>(dalsi.size());
    std::printf("\nbatch of %zu new calls (median of 3, fresh copy of the year each time)\n", dalsi.size());
    std::printf("  store InsertCalls:      %8.0f ms  %9.0f calls/s\n", ms, n / ms * 1000);
    std::printf("  bare prepared INSERT:   %8.0f ms  %9.0f calls/s\n", ref, n / ref * 1000);
    std::printf("  ratio store/bare rate:  %8.2f  (target >= 0.5)\n", ref / ms);
  }

  }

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

    std::printf("\none page (100 rows) of October 2025 with totals, median of %d runs, target < 30 ms\n", behy);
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
      if (static_cast<std::int64_t>(strana.hovory.size()) != std::min<std::int64_t>(100, strana.spolu)) Zlyhaj(std::string("strana nema spravny pocet riadkov: ") + v.nazov);
      std::sort(casy.begin(), casy.end());
      double p90 = casy[static_cast<std::size_t>(static_cast<double>(casy.size() - 1) * 0.9)];

      // The reference: the same SQL in the sqlite3 shell. A grouped list
      // there is the one-statement grouping, the plain SQLite form.
      Podmienka pod = podmienka(v.f);
      auto sLimitom = pod.argumenty;
      sLimitom.push_back(v.f.Limit);
      sLimitom.push_back(v.f.Offset);
      std::vector<std::pair<std::string, std::vector<HodnotaDB>>> prikazy;
      if (v.f.Zoskupit) {
        prikazy = {{dotazy::SqlPoctuSkupin(v.f, pod), pod.argumenty}, {dotazy::SqlStranySkupin(v.f, pod), sLimitom}};
      } else {
        prikazy = {{dotazy::SqlPoctu(v.f, pod), pod.argumenty}, {dotazy::SqlStrany(v.f, pod), sLimitom}};
      }
      double ref = Referencia(shell, zaklad, dir / "ref.sql", prikazy, std::min(behy, 11));
      std::printf("  %-26s %10lld %8.2f %8.2f %12.2f %12.2f\n", v.nazov, static_cast<long long>(strana.spolu),
                  Median(casy), p90, ref, ref > 0 ? Median(casy) / ref : 0.0);
      const std::string& plan = v.f.Zoskupit ? dotazy::SqlSkenu(v.f, pod) : dotazy::SqlStrany(v.f, pod);
      std::printf("      plan: %s\n", Plan(*s, plan, v.f.Zoskupit ? pod.argumenty : sLimitom).c_str());
    }
  }

  if (docasny) fs::remove_all(dir);
  else fs::remove(dir / "ref.sql");
  return 0;
}
