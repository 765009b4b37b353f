#pragma once
// What the benchmarks over the generated year share: their command line,
// the folder (a temporary one is removed at the end), the year stored month
// by month (so that ten million legs never sit in memory at once), and the
// plain SQL of a page timed in the machine's own sqlite3 shell.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "meranie.h"
#include "rok_hovorov.h"
#include "store/dotazy.h"
#include "store/store.h"

namespace brevlin::bench {

// "--legs N --dir FOLDER --runs N" and the benchmark's own switches, each
// "--name value".
struct Argumenty {
  std::int64_t nohy = 1000000;
  std::string priecinok;
  int behy = 31;
  std::map<std::string, std::string> dalsie;

  // `vlastne` names the benchmark's own switches and their defaults.
  Argumenty(int argc, char** argv, int predvoleneBehy, std::map<std::string, std::string> vlastne = {})
      : behy(predvoleneBehy), dalsie(std::move(vlastne)) {
    for (int i = 1; i < argc; i += 2) {
      std::string a = argv[i];
      if (i + 1 >= argc) Zlyhaj("prepinac bez hodnoty " + a);
      std::string h = argv[i + 1];
      if (a == "--legs") {
        nohy = std::atoll(h.c_str());
      } else if (a == "--dir") {
        priecinok = h;
      } else if (a == "--runs") {
        behy = std::atoi(h.c_str());
      } else if (a.rfind("--", 0) == 0 && dalsie.count(a.substr(2))) {
        dalsie[a.substr(2)] = h;
      } else {
        Zlyhaj("neznamy prepinac " + a);
      }
    }
  }
  const std::string& operator[](const std::string& k) const { return dalsie.at(k); }
};

// The benchmark's folder: --dir, or a temporary one removed at the end.
class Priecinok {
public:
  explicit Priecinok(const std::string& zadany) : cesta_(zadany) {
    if (cesta_.empty()) {
      char sablona[] = "/tmp/brevlin-bench-XXXXXX";
      if (mkdtemp(sablona) == nullptr) Zlyhaj("docasny priecinok");
      cesta_ = sablona;
      docasny_ = true;
    }
  }
  ~Priecinok() {
    std::error_code ec;
    if (docasny_) std::filesystem::remove_all(cesta_, ec);
  }
  Priecinok(const Priecinok&) = delete;
  Priecinok& operator=(const Priecinok&) = delete;
  const std::filesystem::path& Cesta() const { return cesta_; }
  bool Docasny() const { return docasny_; }

private:
  std::filesystem::path cesta_;
  bool docasny_ = false;
};

// The year from March 2025 to March 2026, generated a month at a time and
// handed to `uloz` month by month, in time order.
inline void GenerujRok(Generator& g, std::int64_t nohy, const std::function<void(std::span<const Call>)>& uloz) {
  for (int m = 0; m < 12; ++m) {
    Datum od{2025 + (2 + m) / 12, (2 + m) % 12 + 1, 1};
    Datum po{2025 + (3 + m) / 12, (3 + m) % 12 + 1, 1};
    std::vector<Call> mesiac = g.Obdobie(od, po, nohy / 12);
    uloz(mesiac);
  }
}

// The directory of the generated extensions 100-299: names, ten
// departments, every tenth extension discreet and every fiftieth hidden.
struct KlapkaRoka {
  std::string ext, meno, uroven, oddelenie;
};
inline std::vector<KlapkaRoka> AdresarRoka() {
  std::vector<KlapkaRoka> v;
  for (int e = 100; e < 300; ++e) {
    v.push_back({std::to_string(e), "Zamestnanec " + std::to_string(e),
                 e % 50 == 0 ? "skryta" : (e % 10 == 0 ? "diskretna" : ""), "Oddelenie " + std::to_string(e % 10)});
  }
  return v;
}
// The directory as the two files the program reads.
inline void ZapisAdresar(const std::filesystem::path& dir) {
  std::ofstream k(dir / "klapky.csv"), s(dir / "skupiny.csv");
  k << "klapka;meno;limit;sukromie\n";
  s << "klapka;skupina\n";
  for (const auto& r : AdresarRoka()) {
    k << r.ext << ";" << r.meno << ";20;" << r.uroven << "\n";
    s << r.ext << ";" << r.oddelenie << "\n";
  }
}
// The directory's classes, as the program hands them to the store.
inline TriedyKlapiek TriedyRoka() {
  TriedyKlapiek t;
  for (const auto& r : AdresarRoka()) t[r.ext] = TriedaKlapky{r.oddelenie, r.uroven == "skryta"};
  return t;
}

// Stores the year in `db` through the import path, batches of 10,000, with
// the directory's classes set as the program sets them at start; returns
// the milliseconds the inserts took.
inline double UlozRok(const std::filesystem::path& db, std::int64_t nohy, Generator& g) {
  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  if (auto r = (*s)->NastavTriedyKlapiek(TriedyRoka()); !r) Zlyhaj(r.error().text());
  double ms = 0;
  std::size_t spolu = 0;
  GenerujRok(g, nohy, [&](std::span<const Call> mesiac) {
    auto zac = Hodiny::now();
    for (std::size_t i = 0; i < mesiac.size(); i += 10000) {
      auto v = (*s)->InsertCalls(mesiac.subspan(i, std::min<std::size_t>(10000, mesiac.size() - i)));
      if (v.chyba) Zlyhaj(v.chyba->text());
    }
    ms += Ms(Hodiny::now() - zac);
    spolu += mesiac.size();
  });
  if (auto r = (*s)->Close(); !r) Zlyhaj(r.error().text());
  std::printf("stored %zu legs in %.1f s (%.0f legs/s)\n", spolu, ms / 1000, static_cast<double>(spolu) / ms * 1000);
  return ms;
}

inline std::string SqlHodnota(const HodnotaDB& h) {
  if (std::holds_alternative<std::monostate>(h)) return "NULL";
  if (const auto* n = std::get_if<std::int64_t>(&h)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&h)) return fmt::format("{}", *d);
  std::string s = "'";
  for (char c : std::get<std::string>(h)) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}

using Prikazy = std::vector<std::pair<std::string, std::vector<HodnotaDB>>>;

// The plain SQL of a page: its count and its rows, grouped in the
// one-statement form (GROUP BY with a MAX over the representative's score).
inline Prikazy ObycajnaStrana(const CallFilter& f) {
  Podmienka pod = podmienka(f);
  auto sLimitom = pod.argumenty;
  sLimitom.push_back(f.Limit > 0 ? f.Limit : dotazy::kPredvolenyLimit);
  sLimitom.push_back(f.Offset);
  if (f.Zoskupit) return {{dotazy::SqlPoctuSkupin(f, pod), pod.argumenty}, {dotazy::SqlStranySkupin(f, pod), sLimitom}};
  return {{dotazy::SqlPoctu(f, pod), pod.argumenty}, {dotazy::SqlStrany(f, pod), sLimitom}};
}

// Runs the statements in the sqlite3 shell `beh` times (after two warm-up
// runs) and returns the median of the summed "Run Time: real" per run.
inline double VShelli(const std::string& shell, const std::filesystem::path& db, const std::filesystem::path& skript,
                      const Prikazy& prikazy, int beh) {
  {
    std::ofstream f(skript);
    f << ".output /dev/null\n";
    for (int b = 0; b < beh + 2; ++b) {
      for (const auto& [sql, hodnoty] : prikazy) {
        f << ".parameter clear\n";
        for (std::size_t i = 0; i < hodnoty.size(); ++i) {
          f << ".parameter set ?" << (i + 1) << " " << SqlHodnota(hodnoty[i]) << "\n";
        }
        if (b == 2 && &sql == &prikazy.front().first) f << ".timer on\n";
        f << sql << ";\n";
      }
    }
  }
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
  std::filesystem::remove(skript);
  std::vector<double> naBeh;
  for (std::size_t i = 0; i + prikazy.size() <= casy.size(); i += prikazy.size()) {
    double sucet = 0;
    for (std::size_t j = 0; j < prikazy.size(); ++j) sucet += casy[i + j];
    naBeh.push_back(sucet);
  }
  return Median(naBeh);
}

}  // namespace brevlin::bench
